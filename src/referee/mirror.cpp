/*
 * Applies put and patch events to a JSON tree held in memory and collects the two-level keys they
 * concern. apply() reads the event and hands each path with its value to set(), which notes the
 * keys under both the old and the new value before it changes the tree. What at() and root()
 * return refers into that tree, so it is to be used before the next event is applied.
 */
#include "referee/mirror.hpp"

#include <vector>

namespace referee {

namespace {

// Empty parts vanish: "/u1//c1/" gives u1 and c1, and "/" gives no parts, which stands for the
// root.
std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '/') {
            if (!part.empty()) parts.push_back(std::move(part));
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(std::move(part));
    return parts;
}

// Every <uid>/<id> below value, whose own path is parts (fewer than two levels).
void touchBelow(const std::vector<std::string>& parts, const nlohmann::json& value, std::set<Key>& touched) {
    // A change below the second level counts for its entry: /u1/c1/replay touches u1/c1, while an
    // object at /u1 touches one key for each of its children.
    if (parts.size() >= 2) {
        touched.emplace(parts[0], parts[1]);
        return;
    }
    if (!value.is_object()) return;
    for (const auto& [k, v] : value.items()) {
        std::vector<std::string> deeper = parts;
        deeper.push_back(k);
        touchBelow(deeper, v, touched);
    }
}

// Removes empty objects along parts, from the deepest up: the tree holds no empty nodes.
void prune(nlohmann::json& node, const std::vector<std::string>& parts, std::size_t i) {
    if (i >= parts.size() || !node.is_object()) return;
    auto it = node.find(parts[i]);
    if (it == node.end()) return;
    // Children first, so that a parent emptied by their removal goes too.
    prune(*it, parts, i + 1);
    if (it->is_null() || (it->is_object() && it->empty())) node.erase(it);
}

}  // namespace

bool Mirror::apply(const std::string& name, const std::string& data, std::set<Key>& touched) {
    nlohmann::json event = nlohmann::json::parse(data, nullptr, false);
    if (event.is_discarded() || !event.is_object() || !event.contains("path") || !event["path"].is_string())
        return false;
    const std::string path = event["path"].get<std::string>();
    nlohmann::json value = event.contains("data") ? event["data"] : nlohmann::json(nullptr);
    if (name == "put") {
        set(path, std::move(value), touched);
        return true;
    }
    if (name == "patch") {
        if (!value.is_object()) return false;
        // A patch at /u1 with the key c1 sets /u1/c1, and the other children of u1 stay. A key
        // with slashes in it reaches deeper, as set() splits the joined path.
        std::string base = path.empty() || path.back() != '/' ? path + "/" : path;
        for (auto& [k, v] : value.items()) set(base + k, v, touched);
        return true;
    }
    return false;
}

void Mirror::set(const std::string& path, nlohmann::json value, std::set<Key>& touched) {
    std::vector<std::string> parts = split(path);
    // What was there is touched as much as what comes.
    nlohmann::json* old = &root_;
    for (const auto& p : parts) {
        if (!old->is_object() || !old->contains(p)) {
            old = nullptr;
            break;
        }
        old = &(*old)[p];
    }
    // Has to run before the tree changes: a put of null at /u1 names no entry itself, and those it
    // removes are found only here.
    if (old) touchBelow(parts, *old, touched);
    touchBelow(parts, value, touched);

    if (parts.empty()) {
        root_ = std::move(value);
        if (root_.is_object() && root_.empty()) root_ = nullptr;
        return;
    }
    nlohmann::json* node = &root_;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (!node->is_object()) {
            if (value.is_null()) return;  // nothing there to remove
            *node = nlohmann::json::object();
        }
        node = &(*node)[parts[i]];
    }
    if (!node->is_object()) {
        if (value.is_null()) return;
        *node = nlohmann::json::object();
    }
    (*node)[parts.back()] = std::move(value);
    prune(root_, parts, 0);
    if (root_.is_object() && root_.empty()) root_ = nullptr;
}

const nlohmann::json& Mirror::at(const Key& key) const {
    // Static, so the reference returned for a missing entry stays valid after the call.
    static const nlohmann::json none = nullptr;
    if (!root_.is_object()) return none;
    auto u = root_.find(key.first);
    if (u == root_.end() || !u->is_object()) return none;
    auto c = u->find(key.second);
    return c == u->end() ? none : *c;
}

}  // namespace referee
