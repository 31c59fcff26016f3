/*
 * Turns keys and values into byte strings that sort in the database's order, and keeps the value
 * indexes in step with the stored rows. Entries come about in two ways: an adder passes once over
 * rows in key order and writes one entry per child, while Upkeep looks up the one child a deeper
 * write touches. Upkeep::before() has to run while the batch still holds the old rows, because
 * after() needs the old sort texts to remove stale entries. build() finds the parents in stored
 * data and feeds their rows to the same adder.
 */
#include "tree_index.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

namespace cloud::tree_index {

namespace {

constexpr char kSeparator = '\x01';

// Most significant byte first, so that comparing the bytes gives the same result as comparing the
// numbers.
void appendBigEndian(std::string& out, std::uint64_t v) {
    for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

std::uint64_t readBigEndian(std::string_view in) {
    std::uint64_t v = 0;
    for (char c : in.substr(0, 8)) v = (v << 8) | static_cast<unsigned char>(c);
    return v;
}

std::string numberOrder(double d) {
    if (d == 0) d = 0;  // -0 orders as 0
    auto bits = std::bit_cast<std::uint64_t>(d);
    // Positive numbers get the top bit set and so sort above negative ones, whose bits are all
    // inverted so that a larger magnitude sorts lower: the first byte is 3F for -2, 40 for -1 and
    // BF for 1.
    bits = (bits >> 63) ? ~bits : bits | (std::uint64_t{1} << 63);
    std::string out(1, '\x03');
    appendBigEndian(out, bits);
    return out;
}

// The keys of a storage key ("\x01a\x01b" gives a, b).
std::vector<std::string_view> segments(std::string_view key) {
    // The views point into the text of key and must not outlive it; the root's empty key gives
    // none.
    std::vector<std::string_view> out;
    for (std::size_t at = 0; at < key.size();) {
        std::size_t end = key.find(kSeparator, at + 1);
        if (end == std::string_view::npos) end = key.size();
        out.push_back(key.substr(at + 1, end - at - 1));
        at = end;
    }
    return out;
}

bool matches(const tree::Path& location, const std::vector<std::string_view>& keys, std::size_t from,
             std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
        if (location[i] != "$" && location[i] != keys[i]) return false;
    return true;
}

// Adds the entries of rows in key order, one at a time (see addEntries).
class Adder {
public:
    // Locations are compared only from depth_ on, so the indexes passed must already match key up
    // to there.
    Adder(Store::Batch& batch, std::string_view key, const std::vector<const IndexDef*>& indexes)
        : batch_(batch), depth_(segments(key).size()) {
        for (const IndexDef* d : indexes) groups_.push_back({d, {}, {}, {}, false, {}, true});
    }

    void add(std::string_view rowKey, std::string_view value) {
        if (groups_.empty()) return;
        std::vector<std::string_view> keys = segments(rowKey);
        for (Group& g : groups_) addValue(g, rowKey, keys, value);
    }

    void finish() {
        for (Group& g : groups_) flush(g);
    }

private:
    struct Group {  // the child of one value index whose entry is being worked out
        const IndexDef* index;
        std::string parent, child, sort;
        bool open;
        std::string cover;    // the child's rows so far (see appendCover)
        bool covered = true;  // they are few enough
    };

    void addValue(Group& g, std::string_view rowKey, const std::vector<std::string_view>& keys,
                  std::string_view value) {
        const tree::Path& location = g.index->location;
        const std::size_t m = location.size();
        // A row at the parent or above it (a primitive there) has no child.
        if (keys.size() <= m || !matches(location, keys, depth_, m)) return;
        std::size_t parentBytes = 0;
        for (std::size_t i = 0; i < m; ++i) parentBytes += keys[i].size() + 1;
        std::string_view parent = rowKey.substr(0, parentBytes);
        std::string_view child = keys[m];
        // A child's rows are adjacent in key order, so a new parent or child means the previous
        // entry is complete. Both names are copied, since the views need last only for this call.
        if (!g.open || g.parent != parent || g.child != child) {
            flush(g);
            g.parent.assign(parent);
            g.child.assign(child);
            // With an indexed path, null stands until a row at or below that path turns up, so a
            // child without it still gets an entry.
            g.sort = g.index->child.empty() ? kObjectOrder : kNullOrder;
            g.open = true;
            g.cover.clear();
            g.covered = true;
        }
        if (g.covered) {
            appendCover(g.cover, rowKey.substr(parentBytes + 1 + child.size()), value);
            // Past the limit the cover stops growing and flush() stores an empty one, which
            // readCover() refuses.
            g.covered = g.cover.size() <= kMaxCoverBytes;
        }
        const tree::Path& at = g.index->child;
        // With location rooms and child path age, the row rooms/bob/age has m = 1 and rest = 1, so
        // its own value gives the sort text; a row one key deeper has rest = 2 and makes it an
        // object.
        const std::size_t rest = keys.size() - m - 1;
        if (rest < at.size()) return;
        for (std::size_t i = 0; i < at.size(); ++i)
            if (keys[m + 1 + i] != at[i]) return;
        g.sort = rest == at.size() ? valueOrderOfLeaf(value) : kObjectOrder;
    }

    void flush(Group& g) {
        if (!g.open) return;
        batch_.putEntry(g.index->id, g.parent, g.sort, keyOrder(g.child),
                        g.covered ? g.cover : std::string());
        g.open = false;
    }

    Store::Batch& batch_;
    std::size_t depth_;
    std::vector<Group> groups_;
};

}  // namespace

// A key of 2 bytes with a value of 1 byte takes 4 + 2 + 4 + 1 = 11 bytes.
void appendCover(std::string& cover, std::string_view key, std::string_view value) {
    for (std::string_view part : {key, value}) {
        auto n = static_cast<std::uint32_t>(part.size());
        for (int i = 0; i < 4; ++i) cover += static_cast<char>((n >> (8 * i)) & 0xFF);
        cover += part;
    }
}

bool readCover(std::string_view cover, std::string_view prefix, std::vector<tree::Row>& rows) {
    if (cover.empty()) return false;
    const std::size_t before = rows.size();
    auto part = [&cover](std::string_view& out) {
        if (cover.size() < 4) return false;
        std::uint32_t n = 0;
        for (int i = 0; i < 4; ++i)
            n |= static_cast<std::uint32_t>(static_cast<unsigned char>(cover[i])) << (8 * i);
        // At least 4 bytes are left here, so the subtraction cannot wrap; a length running past
        // the end fails.
        if (cover.size() - 4 < n) return false;
        out = cover.substr(4, n);
        cover.remove_prefix(4 + n);
        return true;
    };
    while (!cover.empty()) {
        std::string_view key, value;
        if (!part(key) || !part(value)) {
            rows.resize(before);
            return false;
        }
        rows.push_back({std::string(prefix) + std::string(key), std::string(value)});
    }
    return true;
}

std::string keyOrder(std::string_view key) {
    std::string out;
    if (auto n = tree::integerKey(key)) {
        // The leading 0 byte puts integer keys before the others, which start with 1. Flipping the
        // sign bit makes negatives sort first as unsigned numbers: -1 starts with 7F, 0 with 80.
        out += '\x00';
        appendBigEndian(out, static_cast<std::uint64_t>(*n) ^ (std::uint64_t{1} << 63));
    } else {
        out.reserve(key.size() + 1);
        out += '\x01';
        out += key;
    }
    return out;
}

// Undoes keyOrder(). The order must not be empty: substr(1) would throw std::out_of_range.
std::string keyFromOrder(std::string_view order) {
    if (!order.empty() && order[0] == '\x00')
        return std::to_string(static_cast<std::int64_t>(readBigEndian(order.substr(1)) ^ (std::uint64_t{1} << 63)));
    return std::string(order.substr(1));
}

// The first byte ranks the type and the bytes after it order values within the type. Arrays and
// objects share one text, so only their keys order them.
std::string valueOrder(const nlohmann::json& v) {
    if (v.is_null()) return kNullOrder;
    if (v.is_boolean()) return std::string(1, v.get<bool>() ? '\x02' : '\x01');
    if (v.is_number()) return numberOrder(v.get<double>());
    if (v.is_string()) return '\x04' + v.get<std::string>();
    return kObjectOrder;
}

std::string valueOrderOfLeaf(std::string_view json) {
    if (json == "true") return std::string(1, '\x02');
    if (json == "false") return std::string(1, '\x01');
    return valueOrder(nlohmann::json::parse(json));
}

std::optional<IndexDef> find(const std::vector<IndexDef>& indexes, const tree::Path& path,
                             const tree::Path& child) {
    // The first match wins, so the order of the definitions decides between a "$" location and a
    // literal one.
    for (const IndexDef& d : indexes) {
        if (d.child != child || d.location.size() != path.size()) continue;
        bool all = true;
        for (std::size_t i = 0; i < path.size() && all; ++i) all = d.location[i] == "$" || d.location[i] == path[i];
        if (all) return d;
    }
    return std::nullopt;
}

void addEntries(Store::Batch& batch, std::string_view key, const std::vector<tree::Row>& rows,
                const std::vector<const IndexDef*>& indexes) {
    if (indexes.empty()) return;
    Adder adder(batch, key, indexes);
    for (const tree::Row& row : rows) adder.add(row.key, row.value);
    // The last child of each index has no later row to trigger its flush.
    adder.finish();
}

// rows is kept by reference and must live until after() returns.
Upkeep::Upkeep(Store::Batch& batch, std::string key, const std::vector<tree::Row>& rows)
    : batch_(batch), key_(std::move(key)), rows_(rows) {
    for (std::string_view k : segments(key_)) path_.emplace_back(k);
}

// Reads the batch as it stands, so the same call gives the old sort text in before() and the new
// one in after(); nullopt means the child has no entry.
std::optional<std::string> Upkeep::entry(const IndexDef& index, const std::string& parent, const std::string& child) {
    const std::string childKey = parent + kSeparator + child;
    if (index.child.empty()) {
        if (auto v = batch_.leaf(childKey)) return valueOrderOfLeaf(*v);
        if (batch_.hasSubtree(childKey)) return kObjectOrder;
        return std::nullopt;
    }
    if (!batch_.hasSubtree(childKey)) return std::nullopt;
    const std::string at = childKey + tree::storageKey(index.child);
    if (auto v = batch_.leaf(at)) return valueOrderOfLeaf(*v);
    if (batch_.hasSubtree(at)) return kObjectOrder;
    return kNullOrder;
}

void Upkeep::before() {
    std::vector<std::string_view> keys(path_.begin(), path_.end());
    for (const IndexDef& d : batch_.indexes()) {
        const std::size_t m = d.location.size();
        // With location rooms, a write at rooms (1 <= 1) can change every child, so its entries
        // are rebuilt; a write at rooms/bob/age (3 > 1) affects bob's entry alone. Pointers to the
        // definitions are kept until after(), so these must stay in place.
        if (keys.size() <= m) {
            if (matches(d.location, keys, 0, keys.size())) rebuilt_.push_back(&d);
        } else if (matches(d.location, keys, 0, m)) {
            std::string parent = tree::storageKey(tree::Path(path_.begin(), path_.begin() + static_cast<std::ptrdiff_t>(m)));
            std::optional<std::string> old = entry(d, parent, path_[m]);
            entries_.push_back({&d, std::move(parent), path_[m], std::move(old)});
        }
    }
}

void Upkeep::after() {
    // Old entries go first, so that children missing from the new rows leave none behind.
    for (const IndexDef* d : rebuilt_) batch_.removeEntriesBelow(d->id, key_);
    addEntries(batch_, key_, rows_, rebuilt_);
    for (const Entry& e : entries_) {
        // The entry's rows change with any row of the child, its place only with the indexed value.
        std::optional<std::string> now = entry(*e.index, e.parent, e.child);
        const std::string child = keyOrder(e.child);
        // An entry is found by its sort text: when an indexed value goes from 7 to 9, the one
        // under 7 has to be removed. A child that is gone has no new text, so it is removed and
        // not put back.
        if (e.old && e.old != now) batch_.removeEntry(e.index->id, e.parent, *e.old, child);
        if (now)
            batch_.putEntry(e.index->id, e.parent, *now, child,
                            batch_.cover(e.parent + kSeparator + e.child));
    }
}

void build(Store::Batch& batch, const IndexDef& index) {
    std::vector<std::string> parents{""};
    for (const std::string& k : index.location) {
        std::vector<std::string> next;
        // Each key of the location takes the parents one level down: for rooms/$, the root gives
        // rooms, then each child of rooms. A literal key with nothing stored there ends that
        // branch.
        for (const std::string& p : parents) {
            if (k == "$") {
                for (const std::string& sort : batch.childSorts(p)) next.push_back(p + kSeparator + keyFromOrder(sort));
            } else if (std::string at = p + kSeparator + k; batch.hasSubtree(at)) {
                next.push_back(std::move(at));
            }
        }
        parents = std::move(next);
    }
    const std::vector<const IndexDef*> one{&index};
    for (const std::string& p : parents) {
        Adder adder(batch, p, one);
        batch.scanSubtree(p, [&](std::string_view key, std::string_view value) { adder.add(key, value); });
        adder.finish();
    }
}

}  // namespace cloud::tree_index
