#pragma once
// Tree operations of the realtime database on the store: read a subtree, replace one, apply a
// multi-path update. Paths are checked keys (tree::Path); values are normalized JSON
// (tree::normalize), where an empty value means "remove". Thread-safe.

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "query.hpp"
#include "store.hpp"
#include "tree.hpp"

namespace cloud {

class TreeDb {
public:
    explicit TreeDb(Store& store) : store_(store) {}  // store not owned; outlives this

    std::string get(const tree::Path& path, bool shallow = false);     // answer text; "null" when absent
    bool has(const tree::Path& path);                                  // something is stored at path
    std::string query(const tree::Path& path, const query::Query& q);  // the children q picks, as text

    // Replaces everything at path (children included) by value; an ancestor holding a primitive gives
    // way to it. A null value removes the path. One transaction; throws sql::Error when it fails.
    void set(const tree::Path& path, const nlohmann::json& value);
    void remove(const tree::Path& path) { set(path, nullptr); }

    // Several set()s in one transaction. Throws BadRequest, writing nothing, when one path lies
    // inside another.
    using Change = std::pair<tree::Path, nlohmann::json>;
    void update(const std::vector<Change>& changes);

private:
    Store& store_;
};

}  // namespace cloud
