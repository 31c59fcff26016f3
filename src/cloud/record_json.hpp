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
// array: index keys, null items skipped); one undecodable entry makes the whole map undecodable.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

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

template <class R>
std::optional<RecordMap<R>> mapFromJson(const Json& json);  // none when null or not decodable

Json parse(std::string_view text);  // a discarded value (is_discarded()) when text is not JSON

template <class R>
std::optional<R> decode(std::string_view text) {
    return fromJson<R>(parse(text));
}

template <class R>
std::optional<RecordMap<R>> decodeMap(std::string_view text) {
    return mapFromJson<R>(parse(text));
}

namespace detail {

Json writeValue(int value);
Json writeValue(float value);
Json writeValue(bool value);
Json writeValue(const std::string& value);

bool readValue(const Json& json, int& out);    // an integer in range (5 or 5.0), nothing else
bool readValue(const Json& json, float& out);  // any number that fits a float
bool readValue(const Json& json, bool& out);
bool readValue(const Json& json, std::string& out);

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
std::optional<RecordMap<R>> mapFromJson(const Json& json) {
    RecordMap<R> map;
    if (json.is_object()) {
        for (auto it = json.begin(); it != json.end(); ++it) {
            if (it->is_null()) continue;
            auto record = fromJson<R>(*it);
            if (!record) return std::nullopt;
            map.emplace_back(it.key(), std::move(*record));
        }
        return map;
    }
    if (json.is_array()) {
        for (std::size_t i = 0; i < json.size(); ++i) {
            if (json[i].is_null()) continue;
            auto record = fromJson<R>(json[i]);
            if (!record) return std::nullopt;
            map.emplace_back(std::to_string(i), std::move(*record));
        }
        return map;
    }
    return std::nullopt;
}

}  // namespace records
