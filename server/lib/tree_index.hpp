#pragma once
// The indexes of the tree, kept by the writer in the same transaction as each write:
//
// - the children index (Store::kChildrenIndex, kept by Store::Batch itself): one entry per node,
//   under its parent, sorted by the node's key in the order "$key" queries and answers use (32-bit
//   integer keys first, numerically, then the other keys in byte order). Shallow reads and "$key"
//   queries read it.
// - one value index per IndexDef (an .indexOn of a rules document): for every parent matching
//   its location, one entry per child, sorted by the child's value at the indexed child path (the
//   child's own value for ".value") in the hosted order (null, false, true, numbers, strings,
//   objects), ties by key.
//
// Sort texts compare as bytes in those orders, so SQLite's index on them answers a range.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store.hpp"
#include "tree.hpp"

namespace cloud::tree_index {

std::string keyOrder(std::string_view key);          // a key's sort text
std::string keyFromOrder(std::string_view order);    // the key back from its sort text
std::string valueOrder(const nlohmann::json& value);  // a primitive's sort text
std::string valueOrderOfLeaf(std::string_view json);  // the same from a stored leaf's JSON text
inline const std::string kNullOrder = std::string(1, '\x00');
inline const std::string kObjectOrder = std::string(1, '\x05');
inline const std::string kLowest;                        // below every sort text
inline const std::string kHighest = std::string(1, '\xff');  // above every sort text

// A value index entry also holds the rows of its child (keys relative to the child), when they are
// few, so that a query reads them with the entry instead of looking each child up among the
// leaves: its cost per answer row then stays the same however long the list is. Encoded as
// (length, key, length, value) for each row, lengths 4 bytes little-endian.
inline constexpr std::size_t kMaxCoverBytes = 1024;
void appendCover(std::string& cover, std::string_view key, std::string_view value);
// The rows of a cover, keys prefixed by prefix, onto rows; false (and nothing added) when it is
// not a whole cover.
bool readCover(std::string_view cover, std::string_view prefix, std::vector<tree::Row>& rows);

// The value index that answers a query at path ordered by child (empty: by the value itself), if any.
std::optional<IndexDef> find(const std::vector<IndexDef>& indexes, const tree::Path& path,
                             const tree::Path& child);

// One replacement of a write, as the tree store applies it: everything in the subtree at key (a
// storage key) gives way to rows (full storage keys, in key order; none for a removal). Call
// before() ahead of changing the rows and after() once they are changed: they keep the value indexes.
class Upkeep {
public:
    Upkeep(Store::Batch& batch, std::string key, const std::vector<tree::Row>& rows);
    void before();
    void after();

private:
    struct Entry {  // a child whose entry in a value index is worked out again after the change
        const IndexDef* index;
        std::string parent, child;
        std::optional<std::string> old;
    };
    std::optional<std::string> entry(const IndexDef& index, const std::string& parent, const std::string& child);

    Store::Batch& batch_;
    std::string key_;
    tree::Path path_;
    const std::vector<tree::Row>& rows_;
    std::vector<Entry> entries_;
    std::vector<const IndexDef*> rebuilt_;  // value indexes with parents inside the subtree
};

// Adds the entries of the value indexes given to the rows of a subtree at key (full storage keys,
// in key order), for the parents at or below key, as a write that put them there would.
void addEntries(Store::Batch& batch, std::string_view key, const std::vector<tree::Row>& rows,
                const std::vector<const IndexDef*>& indexes);

// Builds a newly defined value index from the data already stored.
void build(Store::Batch& batch, const IndexDef& index);

}  // namespace cloud::tree_index
