/*
 * Turns the query parameters of a request into a Query and applies it to the rows of a subtree.
 * parse() throws BadRequest at the first parameter it cannot accept. select() groups rows into
 * children, sorts them by value and key, cuts by range and then by limit, and puts the rest back
 * in storage order. Grouping compares neighbours only, so the rows of one child must arrive next
 * to each other.
 */
#include "query.hpp"

#include <algorithm>
#include <charconv>

namespace cloud::query {

namespace {

// Stands before each segment of a row's key: field "b" of child "a" has the key \x01a\x01b.
constexpr char kSeparator = '\x01';

// A value's place in the ordering: its type first, then the value within the type.
struct SortValue {
    int type = 0;  // 0 null, 1 false, 2 true, 3 number, 4 string, 5 object
    double number = 0;
    std::string text;
};

// False and true get types of their own, so compare() needs no case for booleans. Whatever is not
// a primitive gets type 5.
SortValue sortValueOf(const nlohmann::json& v) {
    if (v.is_null()) return {0, 0, {}};
    if (v.is_boolean()) return {v.get<bool>() ? 2 : 1, 0, {}};
    if (v.is_number()) return {3, v.get<double>(), {}};
    if (v.is_string()) return {4, 0, v.get<std::string>()};
    return {5, 0, {}};
}

// The type decides first, so the number 99 comes before the string "1". Two objects compare as
// equal, which leaves their order to the key.
int compare(const SortValue& a, const SortValue& b) {
    if (a.type != b.type) return a.type < b.type ? -1 : 1;
    if (a.type == 3) return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
    if (a.type == 4) return a.text.compare(b.text) < 0 ? -1 : a.text == b.text ? 0 : 1;
    return 0;
}

// Integer keys compare as numbers, so "2" comes before "10", and both come before "a".
int compareKeys(std::string_view a, std::string_view b) {
    auto ia = tree::integerKey(a), ib = tree::integerKey(b);
    if (ia && ib) return *ia < *ib ? -1 : *ia > *ib ? 1 : 0;
    if (ia || ib) return ia ? -1 : 1;
    return a < b ? -1 : a == b ? 0 : 1;
}

// key is a view into the rows, so the rows must stay unmoved while it is in use. The run includes
// begin and excludes end.
struct Child {
    std::string_view key;
    std::size_t begin, end;  // its rows
    SortValue value;
};

// The value of one child for the ordering, from its rows (keys relative to the subtree).
SortValue childValue(const Query& q, const std::vector<tree::Row>& rows, const Child& c) {
    // Ordering child "bob" by "age" looks for \x01bob\x01age. A row with exactly that key holds a
    // primitive. A row that goes on with a separator after it means an object there, whereas
    // \x01bob\x01agent doesn't count. With neither, the value is null.
    std::string at = std::string(1, kSeparator) + std::string(c.key);
    if (q.order == Query::Order::child)
        for (const std::string& k : q.child) at += kSeparator + k;
    for (std::size_t i = c.begin; i < c.end; ++i) {
        const std::string& k = rows[i].key;
        if (k == at) return sortValueOf(nlohmann::json::parse(rows[i].value));
        if (k.size() > at.size() && k.compare(0, at.size(), at) == 0 && k[at.size()] == kSeparator)
            return {5, 0, {}};
    }
    return {0, 0, {}};
}

// A missing parameter gives nullopt, while the JSON text null is a real bound that sorts lowest.
// Strings need their JSON quotes: a bare abc fails to parse and is refused, a bare 5 is a number.
std::optional<nlohmann::json> argument(const httplib::Request& req, const char* name, bool keyOrder) {
    if (!req.has_param(name)) return std::nullopt;
    auto v = nlohmann::json::parse(req.get_param_value(name), nullptr, false);
    if (v.is_discarded() || v.is_structured())
        throw BadRequest("Constraint index field must be a JSON primitive");
    if (keyOrder && !v.is_string())
        throw BadRequest(std::string(name) + " must be a string when orderBy is \"$key\"");
    return v;
}

std::optional<std::size_t> limit(const httplib::Request& req, const char* name) {
    if (!req.has_param(name)) return std::nullopt;
    std::string text = req.get_param_value(name);
    std::size_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, so the end is compared too: "10"
    // passes, while "10x", "0", "-1" and an empty text are refused.
    if (ec != std::errc() || end != text.data() + text.size() || value == 0 || text[0] == '+')
        throw BadRequest(std::string(name) + " must be a positive integer");
    return value;
}

}  // namespace

std::optional<Query> parse(const httplib::Request& req) {
    // shallow is not in this list, so a request with shallow alone yields no Query and no error.
    static const char* kFilters[] = {"limitToFirst", "limitToLast", "startAt", "endAt", "equalTo"};
    bool filtered = std::any_of(std::begin(kFilters), std::end(kFilters),
                                [&](const char* p) { return req.has_param(p); });
    if (!req.has_param("orderBy")) {
        if (filtered) throw BadRequest("orderBy must be defined when other query parameters are defined");
        return std::nullopt;
    }
    // Parsing without exceptions gives a discarded value for bad JSON, which is_string() rejects
    // together with numbers and the like. $key without its quotes is refused this way.
    auto order = nlohmann::json::parse(req.get_param_value("orderBy"), nullptr, false);
    if (!order.is_string()) throw BadRequest("orderBy must be a valid JSON encoded path");
    Query q;
    std::string by = order.get<std::string>();
    if (by == "$key") {
        q.order = Query::Order::key;
    } else if (by == "$value") {
        q.order = Query::Order::value;
    } else if (by == "$priority") {
        throw BadRequest("orderBy \"$priority\" is not supported: values here have no priorities");
    } else {
        q.order = Query::Order::child;
        try {
            q.child = tree::splitPath(by);
        } catch (const BadRequest&) {
            throw BadRequest("orderBy must be a valid JSON encoded path");
        }
        if (q.child.empty()) throw BadRequest("orderBy must be a valid JSON encoded path");
    }
    bool keyOrder = q.order == Query::Order::key;
    // A page of keys (the console's tree lists a node this way); the hosted service has no such
    // query, and any other order with shallow is refused as it refuses them all.
    q.shallow = req.get_param_value("shallow") == "true";
    if (q.shallow && !keyOrder) throw BadRequest("Mixing shallow and query parameters is not supported");
    auto equalTo = argument(req, "equalTo", keyOrder);
    q.startAt = argument(req, "startAt", keyOrder);
    q.endAt = argument(req, "endAt", keyOrder);
    if (equalTo) {
        if (q.startAt || q.endAt) throw BadRequest("equalTo cannot be combined with startAt or endAt");
        // Equality becomes a range whose two ends are the same, so select() needs no case of its
        // own for it.
        q.startAt = q.endAt = equalTo;
    }
    q.limitToFirst = limit(req, "limitToFirst");
    q.limitToLast = limit(req, "limitToLast");
    if (q.limitToFirst && q.limitToLast)
        throw BadRequest("limitToFirst and limitToLast cannot both be given");
    return q;
}

std::vector<tree::Row> select(const Query& q, std::vector<tree::Row> rows) {
    // No rows, or a single row with an empty key (a primitive), have no children to pick from.
    if (rows.empty() || (rows.size() == 1 && rows[0].key.empty())) return rows;
    // Children in storage order: each child's rows are one run, its key the first segment.
    std::vector<Child> children;
    for (std::size_t i = 0; i < rows.size();) {
        const std::string& k = rows[i].key;
        if (k.empty()) {  // a leaf beside children cannot be written; skip one should it exist
            ++i;
            continue;
        }
        // The search starts at 1 to pass the leading separator. Without a second one the child is
        // itself a primitive and the rest of the key is its name.
        std::size_t end = k.find(kSeparator, 1);
        std::string_view key =
            std::string_view(k).substr(1, end == std::string::npos ? std::string::npos : end - 1);
        // A row belongs to the run if its first segment is this key in full: after the name it
        // must end or go on with a separator. Otherwise "ab" would be taken into the run of "a".
        std::size_t j = i + 1;
        while (j < rows.size() && rows[j].key.size() > key.size() &&
               std::string_view(rows[j].key).substr(1, key.size()) == key &&
               (rows[j].key.size() == key.size() + 1 || rows[j].key[key.size() + 1] == kSeparator))
            ++j;
        children.push_back({key, i, j, {}});
        i = j;
    }
    const bool byKey = q.order == Query::Order::key;
    for (Child& c : children)
        if (!byKey) c.value = childValue(q, rows, c);
    // Equal values fall back to the key. std::sort doesn't keep the order of equal elements, so
    // without this the limits could pick different children among ties.
    std::sort(children.begin(), children.end(), [&](const Child& a, const Child& b) {
        if (!byKey)
            if (int v = compare(a.value, b.value)) return v < 0;
        return compareKeys(a.key, b.key) < 0;
    });
    // Both ends are inclusive. A bound reaches across types: startAt=3 without endAt also keeps
    // strings and objects, which rank above numbers.
    auto inRange = [&](const Child& c) {
        if (byKey) {
            if (q.startAt && compareKeys(c.key, q.startAt->get<std::string>()) < 0) return false;
            if (q.endAt && compareKeys(c.key, q.endAt->get<std::string>()) > 0) return false;
            return true;
        }
        if (q.startAt && compare(c.value, sortValueOf(*q.startAt)) < 0) return false;
        if (q.endAt && compare(c.value, sortValueOf(*q.endAt)) > 0) return false;
        return true;
    };
    children.erase(
        std::remove_if(children.begin(), children.end(), [&](const Child& c) { return !inRange(c); }),
        children.end());
    // The limits count what the range left, still in query order: limitToLast=2 on a, b, c, d
    // keeps c and d.
    if (q.limitToFirst && children.size() > *q.limitToFirst) children.resize(*q.limitToFirst);
    if (q.limitToLast && children.size() > *q.limitToLast)
        children.erase(children.begin(), children.end() - static_cast<std::ptrdiff_t>(*q.limitToLast));
    // Back to storage order, as tree::render expects.
    std::sort(children.begin(), children.end(),
              [](const Child& a, const Child& b) { return a.begin < b.begin; });
    std::vector<tree::Row> chosen;
    // Moving the rows out may invalidate the children's key views, so only begin and end are used
    // from here on.
    for (const Child& c : children)
        for (std::size_t i = c.begin; i < c.end; ++i) chosen.push_back(std::move(rows[i]));
    return chosen;
}

}  // namespace cloud::query
