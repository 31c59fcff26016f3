#pragma once
// JSON encoding of the cloud records (records.hpp).
//
// Writing: one object with every field of the record (or of the chosen form), member names exactly as
// the field names, in declaration order; int as an integer, float as the shortest decimal that reads
// back as the same float (0.56f is written 0.56), bool as true/false, string as a string ("" when
// unset).
// Reading: by member name, in any order; members the record lacks are ignored; a field without a
// member (or with a null member) keeps its starting value. A member of the wrong type makes the whole
// record undecodable. A map is read from an object (each member is one entry, keys exact, answer
// order) or from an array (the hosted database answers a collection with small integer keys as an
// array: index keys, null items skipped), entry by entry as the text is parsed, in time linear in
// its length: an entry that cannot be read as a record is left out (its key is reported), the rest
// of the map stands. Text that is not JSON, or JSON that is neither object nor array, is no map.

#include <ctime>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/record_fields.hpp"
#include "cloud/records.hpp"

namespace records {

using Json = nlohmann::ordered_json;  // keeps member order on write and on read

double jsonFloat(float value);  // the float as the double with its shortest decimal (0.56f → 0.56)

// Every field, in declaration order.
template <class R>
Json toJson(const R& record);
Json toJson(const PlayerData& record, PlayerData::Form form);
Json toJson(const PlayerRanking& record, PlayerRanking::Form form);
Json toJson(const InfoMatch& record, InfoMatch::Form form);
// The key of a match record at allPlayedMatches: when in local time, "yyyy-MM-dd HH:mm:ss".
std::string matchKey(std::time_t when);

std::string dump(const Json& json);  // compact text; invalid UTF-8 in strings is replaced, never throws

// The request body of a PUT: dump(toJson(record[, form])).
template <class R, class... Form>
std::string encode(const R& record, Form... form) {
    return dump(toJson(record, form...));
}

// Overwrites the fields of record whose members object holds; false when object is not an object or
// a member has the wrong type (record may then be partly overwritten).
template <class R>
bool readInto(const Json& object, R& record);

template <class R>
std::optional<R> fromJson(const Json& json);  // a new R read from json; none when not decodable

Json parse(std::string_view text);  // a discarded value (is_discarded()) when text is not JSON

// One record read from text, in time linear in its length (only the record's own members are kept);
// none when text is not JSON, is null or is not such a record.
template <class R>
std::optional<R> decode(std::string_view text);

bool isNull(std::string_view text);  // text is the JSON literal null (blanks around it allowed)

// A collection answer as a map of R; none when text is null, not JSON or neither object nor array.
// unreadable [opt] is set to the keys of the entries that could not be read, in answer order. Safe on any
// thread as long as a new R does not start from shared state (collection records do not).
template <class R>
std::optional<RecordMap<R>> decodeMap(std::string_view text, std::vector<std::string>* unreadable = nullptr);

namespace detail {

Json writeValue(int value);
Json writeValue(float value);
Json writeValue(bool value);
Json writeValue(const std::string& value);

bool readValue(const Json& json, int& out);    // an integer in range (5 or 5.0), nothing else
bool readValue(const Json& json, float& out);  // any number that fits a float
bool readValue(const Json& json, bool& out);
bool readValue(const Json& json, std::string& out);

// Parses text and calls visit(key, value) for each non-null entry of the collection it holds, in
// answer order, while it parses. Only the members of an entry that wanted(name) accepts are kept in
// value, and a member holding an object or array is kept empty: records read plain members only.
// False when text is not JSON or holds no object or array (entries already visited then count for
// nothing).
using EntryVisit = std::function<void(std::string& key, const Json& value)>;
using MemberWanted = std::function<bool(std::string_view name)>;
bool forEachEntry(std::string_view text, const MemberWanted& wanted, const EntryVisit& visit);
// The same for text holding one record: visit once with an empty key, unless the text is not JSON
// (then false).
bool readRecordText(std::string_view text, const MemberWanted& wanted, const EntryVisit& visit);

template <class R>
std::vector<std::string> memberNames() {  // R's fields' member names, in declaration order
    std::vector<std::string> names;
    R probe{};
    forEachField(probe, [&](const char* name, const auto&) { names.emplace_back(name); });
    return names;
}

inline bool contains(const std::vector<std::string>& names, std::string_view name) {
    for (const auto& n : names)
        if (n == name) return true;
    return false;
}

template <class R, class Keep>
Json writeFields(const R& record, Keep keep) {
    Json object = Json::object();
    forEachField(record, [&](const char* name, const auto& field) {
        if (keep(std::string_view(name))) object[name] = writeValue(field);
    });
    return object;
}

}  // namespace detail

template <class R>
Json toJson(const R& record) {
    return detail::writeFields(record, [](std::string_view) { return true; });
}

template <class R>
bool readInto(const Json& object, R& record) {
    if (!object.is_object()) return false;
    bool ok = true;
    detail::forEachField(record, [&](const char* name, auto& field) {
        if (!ok) return;
        auto it = object.find(name);
        if (it == object.end() || it->is_null()) return;
        ok = detail::readValue(*it, field);
    });
    return ok;
}

template <class R>
std::optional<R> fromJson(const Json& json) {
    R record;  // starting values: for some records the current shared figures
    if (!readInto(json, record)) return std::nullopt;
    return record;
}

template <class R>
std::optional<R> decode(std::string_view text) {
    const std::vector<std::string> names = detail::memberNames<R>();
    std::optional<R> record;
    bool parsed = detail::readRecordText(
        text, [&names](std::string_view name) { return detail::contains(names, name); },
        [&record](std::string&, const Json& value) { record = fromJson<R>(value); });
    if (!parsed) return std::nullopt;
    return record;
}

template <class R>
std::optional<RecordMap<R>> decodeMap(std::string_view text, std::vector<std::string>* unreadable) {
    const std::vector<std::string> names = detail::memberNames<R>();
    auto wanted = [&names](std::string_view name) { return detail::contains(names, name); };
    RecordMap<R> map;
    std::vector<std::string> left;
    bool ok = detail::forEachEntry(text, wanted, [&](std::string& key, const Json& value) {
        if (auto record = fromJson<R>(value)) {
            map.emplace_back(std::move(key), std::move(*record));
        } else {
            left.push_back(std::move(key));
        }
    });
    if (unreadable) *unreadable = ok ? std::move(left) : std::vector<std::string>{};
    if (!ok) return std::nullopt;
    return map;
}

}  // namespace records
