/*
 * Converts clock times and second counts to text and back for the settings store. toSavedMoment
 * and fromSavedMoment are inverses down to the 100 ns tick, and the two parsers accept a text only
 * if all of it is a number.
 */
#include "world/SavedMoment.hpp"

#include <fmt/format.h>

#include <charconv>

namespace world {

namespace {
constexpr std::int64_t kTicksTo1970 = 621355968000000000;  // 100 ns ticks from 0001-01-01 to 1970-01-01
constexpr std::uint64_t kTicksMask = (std::uint64_t{1} << 62) - 1;
constexpr std::uint64_t kLocalMark = std::uint64_t{1} << 63;
using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
}  // namespace

std::int64_t toSavedMoment(Clock::time_point t) {
    std::int64_t ticks = std::chrono::duration_cast<Ticks>(t.time_since_epoch()).count() + kTicksTo1970;
    // The work is done unsigned because bit 63 is the sign bit. For 1970-01-01 the ticks are
    // 621355968000000000 and the result is -8602016068854775808.
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(ticks) & kTicksMask) | kLocalMark);
}

Clock::time_point fromSavedMoment(std::int64_t value) {
    // Masking drops both mark bits before the offset is taken away, so the example above gives 0
    // ticks since 1970 again.
    auto ticks = static_cast<std::int64_t>(static_cast<std::uint64_t>(value) & kTicksMask) - kTicksTo1970;
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(Ticks(ticks)));
}

std::string savedMomentText(Clock::time_point t) {
    return std::to_string(toSavedMoment(t));
}

std::optional<Clock::time_point> parseSavedMoment(std::string_view text) {
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Comparing end with the end of the text rejects trailing characters such as "12x"; a number
    // too large for 64 bits sets ec.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return fromSavedMoment(v);
}

std::string secondsText(double seconds) {
    // Trailing zeros are not written: 3600.0 becomes "3600" and 0.5 stays "0.5".
    return fmt::format("{:.15g}", seconds);  // fmt ignores the locale unless asked
}

std::optional<float> parseSeconds(std::string_view text) {
    float v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

}  // namespace world
