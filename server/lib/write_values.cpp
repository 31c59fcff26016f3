/*
 * Rewrites the special forms a write body may hold into plain JSON values, and lays out JSON text
 * for reading. The priority and increment passes share one recursive walk, whose callback may
 * replace a node and returns false to keep the walk out of it. Increments take two steps: one pass
 * lists them by full path, the caller fills in each stored text, and a second pass puts the
 * results in place.
 */
#include "write_values.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>

namespace cloud {

namespace {

using json = nlohmann::json;

// The increment's amount when value is {".sv": {"increment": n}}, else null.
const json* incrementOf(const json& value) {
    if (!value.is_object() || value.size() != 1) return nullptr;
    auto sv = value.find(".sv");
    if (sv == value.end() || !sv->is_object() || sv->size() != 1) return nullptr;
    auto by = sv->find("increment");
    if (by == sv->end()) return nullptr;
    if (!by->is_number()) throw BadRequest("Invalid data: the increment of {\".sv\": {\"increment\": n}} must be a number");
    return &*by;
}

// Calls f(node, path) for every node of value, parents before children (the path of a list's
// element is keyed by its index, as the list is stored).
void walk(json& value, tree::Path& at, const std::function<bool(json&, const tree::Path&)>& f) {
    // The test of value's type comes after f, so children are those left once f has changed the
    // node.
    if (!f(value, at)) return;
    if (value.is_object()) {
        for (auto& [key, child] : value.items()) {
            at.push_back(key);
            walk(child, at, f);
            at.pop_back();
        }
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            at.push_back(std::to_string(i));
            walk(value[i], at, f);
            at.pop_back();
        }
    }
}

// A stored 5 with an amount of 2 gives 7; a stored null or string gives 2.
json sum(const json& stored, const json& by) {
    if (!stored.is_number()) return by;
    if (stored.is_number_integer() && by.is_number_integer()) {
        std::int64_t a = stored.get<std::int64_t>(), b = by.get<std::int64_t>(), out = 0;
        if (!__builtin_add_overflow(a, b, &out)) return out;
    }
    return stored.get<double>() + by.get<double>();
}

}  // namespace

void dropPriorities(json& value) {
    tree::Path at;
    walk(value, at, [](json& node, const tree::Path&) {
        if (!node.is_object()) return true;
        if (auto v = node.find(".value"); v != node.end()) {
            for (auto& [key, _] : node.items())
                if (key != ".value" && key != ".priority")
                    throw BadRequest("Invalid data: \".value\" may have only \".priority\" beside it");
            // v points into node, so its content is moved out before node is overwritten.
            json inner = std::move(*v);
            node = std::move(inner);
            // The walk does not enter this node again, so wrappers inside the unwrapped value are
            // handled here: {".value": {".value": 5}} ends as 5.
            dropPriorities(node);
            return false;
        }
        // An object that was already empty passes, since erase then returns 0.
        if (node.erase(".priority") && node.empty())
            throw BadRequest("Invalid data: a priority alone sets no value (priorities are not kept)");
        return true;
    });
}

std::vector<Increment> findIncrements(const json& value, const tree::Path& at) {
    std::vector<Increment> found;
    tree::Path path = at;
    walk(const_cast<json&>(value), path, [&found](json& node, const tree::Path& p) {
        if (const json* by = incrementOf(node)) {
            found.push_back({p, *by});
            return false;
        }
        return true;
    });
    return found;
}

void applyIncrements(json& value, const tree::Path& at, const std::vector<Increment>& increments) {
    tree::Path path = at;
    walk(value, path, [&](json& node, const tree::Path& p) {
        const json* by = incrementOf(node);
        if (!by) return true;
        // Paths are compared whole, so at must be the one findIncrements was given; without a
        // match the amount itself is written.
        auto it = std::find_if(increments.begin(), increments.end(), [&p](const Increment& i) { return i.path == p; });
        json result = sum(it == increments.end() ? json() : json::parse(it->stored), *by);
        node = std::move(result);
        return false;
    });
}

std::string prettyJson(std::string_view text) {
    return nlohmann::ordered_json::parse(text).dump(2);
}

}  // namespace cloud
