#include "tree_db.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "tree_index.hpp"

namespace cloud {

namespace {

using Replacement = TreeDb::Prepared::Replacement;

Replacement replacement(const tree::Path& path, std::vector<tree::Row> rows) {
    Replacement r{path, tree::storageKey(path), {}, std::move(rows)};
    if (r.rows.empty()) return r;
    std::string ancestor;
    // The root is a node like any other: a primitive stored there gives way as well.
    if (!path.empty()) r.above.push_back(ancestor);
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        ancestor += '\x01';
        ancestor += path[i];
        r.above.push_back(ancestor);
    }
    for (tree::Row& row : r.rows) row.key.insert(0, r.key);
    return r;
}

Replacement replacement(const tree::Path& path, const nlohmann::json& value) {
    return replacement(path, tree::flatten(value));
}

// An ancestor holding a primitive gives way to the object now written below it.
// The indexes change with the rows, in the same transaction.
void apply(Store::Batch& batch, const Replacement& r) {
    tree_index::Upkeep upkeep(batch, r.key, r.rows);
    upkeep.before();
    batch.removeSubtree(r.key);
    for (const std::string& key : r.above) batch.removeLeaf(key);
    for (const tree::Row& row : r.rows) batch.insertLeaf(row.key, row.value);
    upkeep.after();
}

// The whole update, its condition checked first (in the same transaction, so no write comes between).
void apply(Store::Batch& batch, const TreeDb::Prepared& update) {
    if (update.condition && !update.all.empty()) {
        std::string current = tree::render(batch.readSubtree(update.all.front().key));
        if (!update.condition(current)) throw ConditionFailed(std::move(current));
    }
    if (update.check && !update.check([&batch](const std::string& key) { return tree::render(batch.readSubtree(key)); }))
        throw ConditionFailed("null");
    for (const Replacement& r : update.all) apply(batch, r);
}

}  // namespace

namespace {

// One member of a shallow answer, from the child's sort text, after a comma unless it is the first.
void appendShallow(std::string& out, std::string_view sort, bool first) {
    if (!first) out += ',';
    if (!sort.empty() && sort[0] == '\x01') {
        tree::appendKey(out, sort.substr(1));
    } else {
        tree::appendKey(out, tree_index::keyFromOrder(sort));
    }
    out += ":true";
}

// A shallow answer in pieces: the children come in the answer's order, integer keys first (a
// shallow answer is never an array).
class ShallowStream : public TreeDb::Pieces {
public:
    ShallowStream(std::unique_ptr<Store::Scan> scan, std::string first)
        : scan_(std::move(scan)), first_(std::move(first)) {}
    bool next(std::string& out) override {
        constexpr std::size_t kPiece = 256 * 1024;  // small members: larger pieces, fewer writes
        const std::size_t start = out.size();
        out.reserve(start + kPiece + 1024);
        if (!first_.empty()) out += std::exchange(first_, {});
        const bool more = scan_->nextWhile([&](std::string_view sort, std::string_view) {
            appendShallow(out, sort, false);
            return out.size() - start < kPiece;
        });
        if (!more) out += '}';
        return more;
    }

private:
    std::unique_ptr<Store::Scan> scan_;
    std::string first_;  // "{" and the members read before the answer was known to be large
};

}  // namespace

std::string TreeDb::get(const tree::Path& path, bool shallow) {
    std::string key = tree::storageKey(path);
    if (!shallow) return tree::render(store_.readSubtree(key));
    std::string out = "{";
    out.reserve(1 << 16);
    auto leaf =
        store_.readChildren(key, [&](std::string_view sort) { appendShallow(out, sort, out.size() == 1); });
    if (leaf) return *leaf;
    if (out.size() == 1) return "null";
    return out + '}';
}

std::string TreeDb::query(const tree::Path& path, const query::Query& q) {
    const std::string key = tree::storageKey(path);
    Store::IndexRange range;
    if (q.order == query::Query::Order::key) {
        if (q.startAt) range.low = tree_index::keyOrder(q.startAt->get<std::string>());
        if (q.endAt) range.high = tree_index::keyOrder(q.endAt->get<std::string>());
    } else {
        auto index = tree_index::find(store_.indexes(), path,
                                      q.order == query::Query::Order::child ? q.child : tree::Path{});
        if (!index) return tree::render(query::select(q, store_.readSubtree(key)));  // a scan
        range.index = index->id;
        if (q.startAt) range.low = tree_index::valueOrder(*q.startAt);
        if (q.endAt) range.high = tree_index::valueOrder(*q.endAt);
    }
    range.limit = q.limitToFirst ? q.limitToFirst : q.limitToLast;
    range.fromEnd = q.limitToLast.has_value();
    range.shallow = q.shallow;
    return tree::render(store_.readIndexed(key, range));
}

void TreeDb::setIndexes(const std::vector<std::pair<tree::Path, tree::Path>>& wanted) {
    store_.write([&](Store::Batch& batch) {
        const std::vector<IndexDef> have = batch.indexes();
        for (const IndexDef& d : have)
            if (std::find(wanted.begin(), wanted.end(), std::make_pair(d.location, d.child)) == wanted.end())
                batch.dropIndex(d.id);
        for (const auto& [location, child] : wanted) {
            if (std::any_of(have.begin(), have.end(),
                            [&](const IndexDef& d) { return d.location == location && d.child == child; }))
                continue;
            tree_index::build(batch, batch.defineIndex(location, child));
        }
    });
}

TreeDb::Answer TreeDb::read(const tree::Path& path, std::size_t minChildren, bool shallow) {
    minChildren = std::max<std::size_t>(minChildren, 1);
    std::string key = tree::storageKey(path);
    if (shallow) {
        auto scan = std::make_unique<Store::Scan>(store_, key, Store::Scan::Kind::children);
        if (auto leaf = scan->leaf(key)) return {std::move(*leaf), nullptr};
        std::string out = "{";
        tree::Row row;
        for (std::size_t children = 0; children < minChildren; ++children) {
            if (!scan->next(row)) return {children == 0 ? "null" : std::move(out) + '}', nullptr};
            appendShallow(out, row.key, children == 0);
        }
        scan->hold();
        return {"", std::make_unique<ShallowStream>(std::move(scan), std::move(out))};
    }
    auto scan = std::make_unique<Store::Scan>(store_, key);
    // Rows come in key order, so the rows of one child follow each other: count the children as
    // they come, and stop reading whole once there are enough of them.
    std::vector<tree::Row> rows;
    std::size_t children = 0;
    std::string lastChild;
    tree::Row row;
    while (scan->next(row)) {
        if (!row.key.empty()) {  // not a primitive stored at path itself
            std::string_view child = std::string_view(row.key).substr(1, row.key.find('\x01', 1) - 1);
            if (children == 0 || child != lastChild) {
                ++children;
                lastChild.assign(child);
            }
        }
        rows.push_back(std::move(row));
        if (children >= minChildren) return {"", stream(std::move(scan), std::move(key), std::move(rows))};
    }
    return {tree::render(rows), nullptr};
}

std::unique_ptr<TreeDb::Stream> TreeDb::stream(std::unique_ptr<Store::Scan> scan, std::string key,
                                               std::vector<tree::Row> read) {
    scan->hold();
    std::unique_ptr<Stream> s(new Stream(std::move(scan), std::move(key), std::move(read)));
    Store::Scan& snap = *s->scan_;
    // Keys hold no byte below 0x20; integer keys start with '-' or a digit, a run of first bytes
    // that holds no other key start ('.' and '/' are not allowed in keys).
    std::size_t otherKeys = 0;
    for (std::string& k : snap.childKeys(s->key_, '-', ':', SIZE_MAX)) {
        if (auto index = tree::integerKey(k))
            s->integers_.emplace_back(*index, std::move(k));
        else
            ++otherKeys;
    }
    std::sort(s->integers_.begin(), s->integers_.end());
    // The array rule of tree::render: only integer keys, none negative, more than half of 0..max.
    const auto& ints = s->integers_;
    s->array_ = !ints.empty() && otherKeys == 0 && ints.front().first >= 0 &&
                snap.childKeys(s->key_, ' ', '-', 1).empty() && snap.childKeys(s->key_, ':', '\xff', 1).empty() &&
                static_cast<std::int64_t>(ints.size()) * 2 > ints.back().first + 1;
    return s;
}

void TreeDb::Stream::separate(std::string& out) {
    if (written_++ > 0) out += ',';
}

bool TreeDb::Stream::integersNext(std::string& out) {
    if (nextInteger_ == integers_.size()) return false;
    const auto& [index, key] = integers_[nextInteger_++];
    if (array_) {
        for (; nextIndex_ < index; ++nextIndex_) {
            separate(out);
            out += "null";
        }
        ++nextIndex_;
        separate(out);
    } else {
        separate(out);
        tree::appendKey(out, key);
        out += ':';
    }
    out += tree::render(scan_->readSubtree(key_ + '\x01' + key));
    return true;
}

bool TreeDb::Stream::nextRow() {
    if (nextRead_ < read_.size()) {
        row_ = std::move(read_[nextRead_++]);
        if (nextRead_ == read_.size()) read_ = {};
        return true;
    }
    return scan_->next(row_);
}

bool TreeDb::Stream::othersNext(std::string& out) {
    for (;;) {
        if (!haveRow_ && !(haveRow_ = nextRow())) return false;
        if (row_.key.empty()) {  // a leaf beside children cannot be written; skip one should it exist
            haveRow_ = false;
            continue;
        }
        std::size_t end = row_.key.find('\x01', 1);
        std::string child = row_.key.substr(1, end == std::string::npos ? std::string::npos : end - 1);
        const std::size_t prefix = child.size() + 1;
        std::vector<tree::Row> rows;
        do {
            rows.push_back({row_.key.substr(prefix), std::move(row_.value)});
            haveRow_ = nextRow();
        } while (haveRow_ && row_.key.size() >= prefix && row_.key.compare(1, child.size(), child) == 0 &&
                 (row_.key.size() == prefix || row_.key[prefix] == '\x01'));
        if (tree::integerKey(child)) continue;  // written before the others
        separate(out);
        tree::appendKey(out, child);
        out += ':';
        out += tree::render(rows);
        return true;
    }
}

bool TreeDb::Stream::next(std::string& out) {
    constexpr std::size_t kPiece = 64 * 1024;
    const std::size_t start = out.size();
    if (!started_) {
        out += array_ ? '[' : '{';
        started_ = true;
    }
    bool more = true;
    while (more && out.size() - start < kPiece) more = integersNext(out) || (!array_ && othersNext(out));
    if (more) return true;
    out += array_ ? ']' : '}';
    return false;
}

bool TreeDb::has(const tree::Path& path) {
    return store_.hasSubtree(tree::storageKey(path));
}

void TreeDb::set(const tree::Path& path, const nlohmann::json& value) {
    update(prepare(path, tree::flatten(value)));
}

namespace {

// The replacements of an update, after its check: refused (BadRequest) when one path lies inside another.
std::vector<Replacement> prepareUpdate(const std::vector<TreeDb::Change>& changes) {
    // In key order a path is directly followed by the paths inside it, so neighbours tell overlaps.
    std::vector<std::string> keys;
    for (const TreeDb::Change& c : changes) keys.push_back(tree::storageKey(c.first));
    std::sort(keys.begin(), keys.end());
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        const std::string& a = keys[i];
        const std::string& b = keys[i + 1];
        if (b == a || (b.size() > a.size() && b.compare(0, a.size(), a) == 0 && b[a.size()] == '\x01'))
            throw BadRequest("Invalid data: an update may not name a path inside another of its paths");
    }
    std::vector<Replacement> all;
    for (const TreeDb::Change& c : changes) all.push_back(replacement(c.first, c.second));
    return all;
}

}  // namespace

std::shared_ptr<TreeDb::Prepared> TreeDb::prepare(const std::vector<Change>& changes, bool multiPath) {
    auto p = std::make_shared<Prepared>();
    p->all = prepareUpdate(changes);
    p->multiPath = multiPath;
    return p;
}

std::shared_ptr<TreeDb::Prepared> TreeDb::prepare(const tree::Path& path, std::vector<tree::Row> rows) {
    auto p = std::make_shared<Prepared>();
    p->all.push_back(replacement(path, std::move(rows)));
    return p;
}

void TreeDb::update(const std::vector<Change>& changes) {
    update(prepare(changes));
}

void TreeDb::update(std::shared_ptr<const Prepared> update) {
    // The note is shared: what landed() is told may be kept after the write has returned.
    store_.write([&](Store::Batch& batch) { apply(batch, *update); }, update);
}

void TreeDb::updateThen(const std::vector<Change>& changes, std::function<void(std::exception_ptr)> done) {
    updateThen(prepare(changes), std::move(done));
}

void TreeDb::updateThen(std::shared_ptr<const Prepared> update, std::function<void(std::exception_ptr)> done) {
    std::shared_ptr<const WriteNote> note = update;
    store_.writeThen([update = std::move(update)](Store::Batch& batch) { apply(batch, *update); },
                     std::move(done), std::move(note));
}

}  // namespace cloud
