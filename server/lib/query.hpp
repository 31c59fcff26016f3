#pragma once
// The hosted service's query parameters on a GET: orderBy ("$key", "$value" or a child path),
// limitToFirst, limitToLast, startAt, endAt, equalTo. They pick children of the value at the path.
//
// Ordering: by "$key", integer keys (32-bit) first in numeric order, then the other keys in byte
// order; by "$value" or a child path, children whose value there is absent (null) first, then false,
// true, numbers ascending, strings in byte order, objects; equal values in key order. startAt,
// endAt and equalTo bound the ordered values (across types by the same order); the limits then take
// the first or last children of what is left. The answer holds the chosen children whole.

#include <httplib.h>

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "tree.hpp"

namespace cloud::query {

struct Query {
    enum class Order { key, value, child };
    Order order = Order::key;
    tree::Path child;                              // the child path for Order::child
    std::optional<nlohmann::json> startAt, endAt;  // primitives (strings for Order::key)
    std::optional<std::size_t> limitToFirst, limitToLast;
    // shallow=true with orderBy="$key": each chosen child as true (an object) or its primitive, so a
    // node of any size can be listed a page of keys at a time.
    bool shallow = false;
};

// The query of a request; none when it names no query parameter. Throws BadRequest with the hosted
// error text when the parameters are malformed, contradict each other or ask for what is not
// supported ($priority, shallow with any order but "$key").
std::optional<Query> parse(const httplib::Request& req);

// The rows of the chosen children, from the rows of the whole subtree (keys relative to it, in
// storage order), ready for tree::render. Rows of a primitive are returned as they are.
std::vector<tree::Row> select(const Query& query, std::vector<tree::Row> rows);

}  // namespace cloud::query
