/*
 * Converts moments to and from a marked tick number and its decimal text, and counters to and from
 * text. Saving goes through fromTime and toText, reading through parse and toTime, which
 * secondsSince chains. Input that cannot be read gives nullopt, so the caller decides what a
 * missing value means.
 */
#include "state/SavedMoment.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace savedmoment {

namespace {

constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kUnixEpochTicks = 621'355'968'000'000'000;  // 1970-01-01 in ticks since 0001-01-01
constexpr std::int64_t kMaxTicks = 3'155'378'975'999'999'999;      // 9999-12-31 23:59:59.9999999
constexpr std::uint64_t kLocalMark = 1ull << 63;
constexpr std::uint64_t kUtcMark = 1ull << 62;
// Bits 0 to 61. kMaxTicks, about 3.16e18, is below 2^62, about 4.61e18, so the mask cuts nothing
// off a valid tick count.
constexpr std::uint64_t kTickBits = kUtcMark - 1;

// Seconds the device's local time is ahead of UTC at the moment t.
std::int64_t localOffsetSeconds(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    return local.tm_gmtoff;
}

}  // namespace

std::int64_t fromTime(Clock::time_point t) {
    auto ticks =
        std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, kTicksPerSecond>>>(
            t.time_since_epoch())
            .count() +
        kUnixEpochTicks;
    // 1970-01-01 00:00 UTC is 621355968000000000 ticks and, with bit 63 set, becomes
    // -8602016068854775808.
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(ticks) & kTickBits) | kLocalMark);
}

std::int64_t now() {
    return fromTime(Clock::now());
}

std::optional<Clock::time_point> toTime(std::int64_t saved) {
    auto bits = static_cast<std::uint64_t>(saved);
    auto ticks = static_cast<std::int64_t>(bits & kTickBits);
    // Only the upper limit needs a test, as the mask has already removed the sign bit.
    if (ticks > kMaxTicks) return std::nullopt;
    std::int64_t unixTicks = ticks - kUnixEpochTicks;
    // The offset says how far local time is ahead, so it is subtracted: at 3600 s, an unmarked
    // 13:00 becomes 12:00 UTC.
    if ((bits & (kLocalMark | kUtcMark)) == 0)  // an unmarked local time
        unixTicks -=
            localOffsetSeconds(static_cast<std::time_t>(unixTicks / kTicksPerSecond)) * kTicksPerSecond;
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, kTicksPerSecond>>;
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(Ticks(unixTicks)));
}

std::string toText(std::int64_t saved) {
    return std::to_string(saved);
}

std::optional<std::int64_t> parse(std::string_view text) {
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars stops at the first character that does not fit, so without the end check "12x"
    // would read as 12.
    if (ec != std::errc() || p != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

std::optional<double> secondsSince(std::string_view savedText) {
    auto saved = parse(savedText);
    if (!saved) return std::nullopt;
    auto then = toTime(*saved);
    if (!then) return std::nullopt;
    return std::chrono::duration<double>(Clock::now() - *then).count();
}

std::string counterText(double seconds) {
    char text[40];
    auto [p, ec] = std::to_chars(text, text + sizeof text, seconds, std::chars_format::general, 15);
    return ec == std::errc() ? std::string(text, p) : std::string("0");
}

std::optional<float> parseCounter(std::string_view text) {
    std::string s(text);
    // from_chars takes only a point as separator, so "12,5" becomes "12.5" first.
    for (char& c : s)
        if (c == ',') c = '.';
    float v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars also accepts "inf" and "nan"; isfinite turns them away.
    if (ec != std::errc() || p != s.data() + s.size() || s.empty() || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace savedmoment
