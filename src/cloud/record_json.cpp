/*
 * Turns records into JSON text and back, reading answers as a stream instead of building a tree of
 * the whole text. Writing walks the fields through writeFields, where a form is just a filter on
 * member names, and dump makes the text. For reading, the parser drives EntryReader, which gathers
 * one small object per record and hands it to a visitor. The decode templates then fill a record
 * from that object, with the readValue overloads checking type and range. Malformed text and wrong
 * types come back as return values, not exceptions.
 */
#include "cloud/record_json.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace records {

// Plain widening would turn 0.56f into about 0.56000002, and those digits would be written. Going
// through the shortest text gives the double nearest to 0.56.
double jsonFloat(float value) {
    // Infinity and NaN have no decimal form to read back, so they pass through unchanged.
    if (!std::isfinite(value)) return value;
    char text[32];
    auto written = std::to_chars(text, text + sizeof text, value);  // shortest form that reads back
    double out = value;
    std::from_chars(text, written.ptr, out);
    return out;
}

Json toJson(const PlayerData& record, PlayerData::Form form) {
    return detail::writeFields(record, [form](std::string_view name) {
        return form == PlayerData::Form::Full || name != "displayName";
    });
}

Json toJson(const PlayerRanking& record, PlayerRanking::Form form) {
    return detail::writeFields(record, [form](std::string_view name) {
        switch (form) {
            case PlayerRanking::Form::Full:
                return true;
            case PlayerRanking::Form::Short:
                return name != "displayName";
            case PlayerRanking::Form::Name:
                return name == "userName";
        }
        // Reached only by a value outside the enumerators; it then writes every field, as Full
        // does.
        return true;
    });
}

Json toJson(const InfoMatch& record, InfoMatch::Form form) {
    return detail::writeFields(record, [form](std::string_view name) {
        return form == InfoMatch::Form::Win || name == "buildingName" || name == "attackerName" ||
               name == "defenderName" || name == "outcomeMatch";
    });
}

std::string matchKey(std::time_t when) {
    std::tm local{};
    // Fills the local struct, where localtime would use a buffer shared between threads.
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string dump(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json parse(std::string_view text) {
    return Json::parse(text, nullptr, false);
}

bool isNull(std::string_view text) {
    // These four are the blanks JSON allows. The comparison stays case-sensitive, and empty text
    // is not null.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text == "null";
}

namespace detail {

Json writeValue(int value) {
    return value;
}
Json writeValue(float value) {
    return jsonFloat(value);
}
Json writeValue(bool value) {
    return value;
}
Json writeValue(const std::string& value) {
    return value;
}

// Each failing path leaves out untouched, so the field keeps its earlier value.
bool readValue(const Json& json, int& out) {
    constexpr auto kMin = std::numeric_limits<int>::min();
    constexpr auto kMax = std::numeric_limits<int>::max();
    // Unsigned has to be tested first, because is_number_integer is true for unsigned values as
    // well. Read as signed, 18446744073709551615 would become -1 and pass the range check.
    if (json.is_number_unsigned()) {
        auto v = json.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(kMax)) return false;
        out = static_cast<int>(v);
        return true;
    }
    if (json.is_number_integer()) {
        auto v = json.get<std::int64_t>();
        if (v < kMin || v > kMax) return false;
        out = static_cast<int>(v);
        return true;
    }
    if (json.is_number_float()) {
        double v = json.get<double>();
        // The negated range test also refuses NaN, and it runs before the cast, which is undefined
        // for values outside int. So 5.0 gives 5, while 5.5 and 3e9 are refused.
        if (!(v >= kMin && v <= kMax) || std::trunc(v) != v) return false;
        out = static_cast<int>(v);
        return true;
    }
    return false;
}

bool readValue(const Json& json, float& out) {
    if (!json.is_number()) return false;
    double v = json.get<double>();
    constexpr double kMax = std::numeric_limits<float>::max();
    // NaN fails this comparison and the next one, so it ends in the refusal below.
    if (std::fabs(v) <= kMax) {
        out = static_cast<float>(v);
        return true;
    }
    // Above the largest float but below the point halfway to the next power: rounds to it (the
    // shortest text of the largest float, 3.4028235e+38, reads as such a double).
    if (std::fabs(v) < std::ldexp(1.0, 128) - std::ldexp(1.0, 103)) {
        out = static_cast<float>(std::copysign(kMax, v));
        return true;
    }
    return false;
}

bool readValue(const Json& json, bool& out) {
    // Numbers are not converted: 0 and 1 are refused as flags.
    if (!json.is_boolean()) return false;
    out = json.get<bool>();
    return true;
}

bool readValue(const Json& json, std::string& out) {
    if (!json.is_string()) return false;
    out = json.get<std::string>();
    return true;
}

namespace {

// The parser's events, turned into one small value per record. In a collection the depth of the
// containers open is 1 inside the collection, 2 inside an entry; read alone, the record is the top
// value (depth 1 inside it). Below a record's members nothing is kept.
class EntryReader {
public:
    // Only references to the two callbacks are kept, so both must outlive the parse.
    EntryReader(bool collection, const MemberWanted& wanted, const EntryVisit& visit)
        : record_(collection ? 1 : 0), wanted_(wanted), visit_(visit) {}

    bool collection() const { return collection_; }

    bool null() { return scalar(nullptr); }
    bool boolean(bool v) { return scalar(v); }
    bool number_integer(Json::number_integer_t v) { return scalar(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return scalar(v); }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return scalar(v); }
    bool string(Json::string_t& v) { return scalar(std::move(v)); }
    bool binary(Json::binary_t&) { return scalar(nullptr); }  // not in JSON text
    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(Json::string_t& k) {
        // At most one of these two conditions holds for a given event, so k is moved from once.
        if (record_ == 1 && depth_ == 1) key_ = std::move(k);
        if (depth_ == record_ + 1) member_ = std::move(k);
        return true;
    }
    // Returning false makes sax_parse stop and report failure instead of throwing.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    bool scalar(Json v) {
        // A plain value stands where a record belongs. It is still visited, so that decoding fails
        // and decodeMap can report its key.
        if (depth_ == record_ && (record_ == 0 || collection_)) {
            // Counted before the null test, so skipped nulls still use up an index: in [null, {}]
            // the object gets key 1.
            nextIndex();
            if (!v.is_null() || record_ == 0) visit_(key_, v);
        } else if (depth_ == record_ + 1 && keep()) {
            entry_[member_] = std::move(v);
        }
        return true;  // a single value where a collection belongs, or below a record's members
    }
    // The depth is raised first, so the tests below see the level inside the new container. For
    // {"a":{"userName":"x"}} read as a collection, the outer brace gives 1 and the inner one 2,
    // which starts an entry.
    bool open(Json empty) {
        ++depth_;
        if (record_ == 1 && depth_ == 1) {
            collection_ = true;
            indexKeys_ = empty.is_array();
        } else if (depth_ == record_ + 1) {
            nextIndex();
            // Replaces the previous entry, so no member carries over from one record to the next.
            entry_ = std::move(empty);
        } else if (depth_ == record_ + 2 && keep()) {
            entry_[member_] = std::move(empty);  // where a record wants a plain value: unreadable
        }
        return true;
    }
    bool close() {
        // Must run before the depth drops, while it still marks the end of a record rather than of
        // something nested in it.
        if (depth_ == record_ + 1) visit_(key_, entry_);
        --depth_;
        return true;
    }
    // An entry that is an array has no member names, and member_ may still hold an older one, so
    // the object test comes first.
    bool keep() const { return entry_.is_object() && wanted_(member_); }
    void nextIndex() {
        if (indexKeys_) key_ = std::to_string(index_++);
    }

    const int record_;  // depth of the containers around a record: 1 in a collection, 0 alone
    const MemberWanted& wanted_;
    const EntryVisit& visit_;
    int depth_ = 0;
    bool collection_ = false;
    bool indexKeys_ = false;  // the collection is an array: keys are the indices
    std::size_t index_ = 0;
    std::string key_, member_;
    Json entry_;
};

}  // namespace

bool readRecordText(std::string_view text, const MemberWanted& wanted, const EntryVisit& visit) {
    EntryReader reader(false, wanted, visit);
    // Text that is just null still visits once; fromJson then refuses the value and decode returns
    // none.
    return Json::sax_parse(text, &reader);
}

bool forEachEntry(std::string_view text, const MemberWanted& wanted, const EntryVisit& visit) {
    EntryReader reader(true, wanted, visit);
    bool parsed = Json::sax_parse(text, &reader);
    // A lone value such as 5 parses well but opens no container, so success needs both conditions.
    return parsed && reader.collection();
}

}  // namespace detail

}  // namespace records
