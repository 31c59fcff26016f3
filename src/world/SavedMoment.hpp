#pragma once
// The saved-moment format of the device settings store: a local date-time converted to UTC, counted
// in ticks of 100 ns since 0001-01-01 00:00:00 in bits 0 to 61, with bit 63 set and bit 62 clear to
// mark it as a local time, so the number is negative. Written as a signed 64-bit decimal text.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace world {

using Clock = std::chrono::system_clock;

std::int64_t toSavedMoment(Clock::time_point t);
Clock::time_point fromSavedMoment(std::int64_t value);  // the two mark bits cleared
std::string savedMomentText(Clock::time_point t);
std::optional<Clock::time_point> parseSavedMoment(std::string_view text);  // none when not a number

// Seconds as decimal text with "." whatever the locale, up to 15 significant digits.
std::string secondsText(double seconds);
std::optional<float> parseSeconds(std::string_view text);  // read as single precision; "." only

}  // namespace world
