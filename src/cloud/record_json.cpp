#include "cloud/record_json.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace records {

double jsonFloat(float value) {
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
        return true;
    });
}

Json toJson(const InfoMatch& record, InfoMatch::Form form) {
    return detail::writeFields(record, [form](std::string_view name) {
        return form == InfoMatch::Form::Win || name == "buildingName" || name == "attackerName" ||
               name == "defenderName" || name == "outcomeMatch";
    });
}

std::string dump(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json parse(std::string_view text) {
    return Json::parse(text, nullptr, false);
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

bool readValue(const Json& json, int& out) {
    constexpr auto kMin = std::numeric_limits<int>::min();
    constexpr auto kMax = std::numeric_limits<int>::max();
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
    if (!json.is_boolean()) return false;
    out = json.get<bool>();
    return true;
}

bool readValue(const Json& json, std::string& out) {
    if (!json.is_string()) return false;
    out = json.get<std::string>();
    return true;
}

}  // namespace detail

}  // namespace records
