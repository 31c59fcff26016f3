#include "tree_db.hpp"

#include <algorithm>
#include <cstdint>

namespace cloud {

namespace {

// The rows of one replacement, worked out before the write lock is taken.
struct Replacement {
    std::string key;                 // storage key of the path
    std::vector<std::string> above;  // storage keys of its ancestors, the root ("") included
    std::vector<tree::Row> rows;     // leaves, keys relative to key
};

Replacement prepare(const tree::Path& path, const nlohmann::json& value) {
    Replacement r{tree::storageKey(path), {}, tree::flatten(value)};
    if (r.rows.empty()) return r;
    std::string ancestor;
    // The root is a node like any other: a primitive stored there gives way as well.
    if (!path.empty()) r.above.push_back(ancestor);
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        ancestor += '\x01';
        ancestor += path[i];
        r.above.push_back(ancestor);
    }
    for (tree::Row& row : r.rows) row.key = r.key + row.key;
    return r;
}

// An ancestor holding a primitive gives way to the object now written below it.
void apply(Store::Batch& batch, const Replacement& r) {
    batch.removeSubtree(r.key);
    for (const std::string& key : r.above) batch.removeLeaf(key);
    for (const tree::Row& row : r.rows) batch.insertLeaf(row.key, row.value);
}

}  // namespace

std::string TreeDb::get(const tree::Path& path, bool shallow) {
    std::string key = tree::storageKey(path);
    return shallow ? tree::render(store_.readChildren(key), true) : tree::render(store_.readSubtree(key));
}

std::string TreeDb::query(const tree::Path& path, const query::Query& q) {
    return tree::render(query::select(q, store_.readSubtree(tree::storageKey(path))));
}

std::unique_ptr<TreeDb::Stream> TreeDb::stream(const tree::Path& path, std::size_t minChildren) {
    std::unique_ptr<Stream> s(new Stream(store_, tree::storageKey(path)));
    std::vector<tree::Row> children = s->snapshot_.readChildren(s->key_);
    if (children.size() < std::max<std::size_t>(minChildren, 1) || children[0].key.empty()) return nullptr;
    for (tree::Row& c : children) {
        std::string key = c.key.substr(1);
        auto index = tree::integerKey(key);
        s->children_.push_back({std::move(key), index});
    }
    // The order and the array rule of tree::render.
    std::stable_sort(s->children_.begin(), s->children_.end(),
                     [](const Stream::Child& a, const Stream::Child& b) {
                         if (a.index && b.index) return *a.index < *b.index;
                         if (a.index || b.index) return a.index.has_value();
                         return a.key < b.key;
                     });
    const auto& all = s->children_;
    s->array_ = std::all_of(all.begin(), all.end(),
                            [](const Stream::Child& c) { return c.index && *c.index >= 0; }) &&
                static_cast<std::int64_t>(all.size()) * 2 > *all.back().index + 1;
    return s;
}

bool TreeDb::Stream::next(std::string& out) {
    constexpr std::size_t kPiece = 64 * 1024;
    std::size_t start = out.size();
    if (!started_) {
        out += array_ ? '[' : '{';
        started_ = true;
    }
    while (at_ < children_.size() && out.size() - start < kPiece) {
        const Child& c = children_[at_];
        if (array_) {
            for (; nextIndex_ < *c.index; ++nextIndex_) out += nextIndex_ > 0 ? ",null" : "null";
            if (nextIndex_ > 0) out += ',';
            ++nextIndex_;
        } else {
            if (at_ > 0) out += ',';
            tree::appendKey(out, c.key);
            out += ':';
        }
        out += tree::render(snapshot_.readSubtree(key_ + '\x01' + c.key));
        ++at_;
    }
    if (at_ < children_.size()) return true;
    out += array_ ? ']' : '}';
    return false;
}

bool TreeDb::has(const tree::Path& path) {
    return store_.hasSubtree(tree::storageKey(path));
}

void TreeDb::set(const tree::Path& path, const nlohmann::json& value) {
    Replacement r = prepare(path, value);
    store_.write([&](Store::Batch& batch) { apply(batch, r); });
}

void TreeDb::update(const std::vector<Change>& changes) {
    // In key order a path is directly followed by the paths inside it, so neighbours tell overlaps.
    std::vector<std::string> keys;
    for (const Change& c : changes) keys.push_back(tree::storageKey(c.first));
    std::sort(keys.begin(), keys.end());
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        const std::string& a = keys[i];
        const std::string& b = keys[i + 1];
        if (b == a || (b.size() > a.size() && b.compare(0, a.size(), a) == 0 && b[a.size()] == '\x01'))
            throw BadRequest("Invalid data: an update may not name a path inside another of its paths");
    }
    std::vector<Replacement> all;
    for (const Change& c : changes) all.push_back(prepare(c.first, c.second));
    store_.write([&](Store::Batch& batch) {
        for (const Replacement& r : all) apply(batch, r);
    });
}

}  // namespace cloud
