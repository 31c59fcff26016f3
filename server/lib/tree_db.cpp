#include "tree_db.hpp"

#include <algorithm>

namespace cloud {

namespace {

void replace(Store::Batch& batch, const tree::Path& path, const nlohmann::json& value) {
    std::string key = tree::storageKey(path);
    batch.removeSubtree(key);
    std::vector<tree::Row> rows = tree::flatten(value);
    if (rows.empty()) return;
    std::string ancestor;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        ancestor += '\x01';
        ancestor += path[i];
        batch.removeLeaf(ancestor);
    }
    for (const tree::Row& row : rows) batch.insertLeaf(key + row.key, row.value);
}

}  // namespace

std::string TreeDb::get(const tree::Path& path, bool shallow) {
    return tree::render(store_.readSubtree(tree::storageKey(path)), shallow);
}

bool TreeDb::has(const tree::Path& path) { return store_.hasSubtree(tree::storageKey(path)); }

void TreeDb::set(const tree::Path& path, const nlohmann::json& value) {
    store_.write([&](Store::Batch& batch) { replace(batch, path, value); });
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
    store_.write([&](Store::Batch& batch) {
        for (const Change& c : changes) replace(batch, c.first, c.second);
    });
}

}  // namespace cloud
