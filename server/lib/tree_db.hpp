#pragma once
// Tree operations of the realtime database on the store: read a subtree, replace one, apply a
// multi-path update. Paths are checked keys (tree::Path); values are normalized JSON
// (tree::normalize), where an empty value means "remove". Thread-safe.

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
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

    // The answer to a GET of path written in pieces, each child read when its turn comes, all from
    // one state of the store; the text is the same get() would give.
    class Stream {
    public:
        bool next(std::string& out);  // appends the next piece (about 64 KB); false after the last

    private:
        friend class TreeDb;
        Stream(Store& store, std::string key) : snapshot_(store), key_(std::move(key)) {}
        bool integersNext(std::string& out);  // one child with an integer key; false when none is left
        bool othersNext(std::string& out);    // one child with another key; false when none is left
        void separate(std::string& out);

        Store::Snapshot snapshot_;
        std::string key_;  // storage key of the path
        // Integer keys come first in numeric order, which is not the stored order: each is read
        // alone. The other keys come in stored order: one pass of a cursor.
        std::vector<std::pair<std::int64_t, std::string>> integers_;
        std::size_t nextInteger_ = 0;
        std::unique_ptr<Store::Snapshot::Cursor> cursor_;
        tree::Row row_;     // the cursor's row not yet used
        bool haveRow_ = false;
        bool array_ = false;
        bool started_ = false;
        std::size_t written_ = 0;     // members or elements written
        std::int64_t nextIndex_ = 0;  // next array index
    };
    // A stream for the value at path when it is an object of at least minChildren children; none
    // (read it with get()) when it is smaller, a primitive or absent.
    std::unique_ptr<Stream> stream(const tree::Path& path, std::size_t minChildren);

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
