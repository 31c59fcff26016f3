#pragma once
// The saved-moment format of the device settings store, shared by the attack cool-down and the
// earnings chest: a moment as a signed 64-bit number in decimal text. The moment is counted in UTC, in
// ticks of 100 ns since 0001-01-01 00:00:00, in bits 0 to 61; bit 63 set and bit 62 clear mark it as
// a local time, so the number written is negative. Also the text form of a saved counter, which uses
// "." as the decimal separator whatever the locale.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace savedmoment {

using Clock = std::chrono::system_clock;

std::int64_t fromTime(Clock::time_point t);  // the marked number of a moment
std::int64_t now();                          // fromTime(Clock::now())

// The UTC moment of a saved number. A number with the local mark or the UTC mark (bit 62 alone) is
// read as UTC ticks; an unmarked one as ticks of the device's local time. None for ticks outside
// 0001-01-01 to 9999-12-31.
std::optional<Clock::time_point> toTime(std::int64_t saved);

std::string toText(std::int64_t saved);                    // decimal, "-" for the negative numbers
std::optional<std::int64_t> parse(std::string_view text);  // the whole text a decimal int64, else none

// Seconds from the saved moment to now, with fractions; negative when the clock was set back.
std::optional<double> secondsSince(std::string_view savedText);

// A counter in seconds as text: up to 15 significant digits, "." as the separator ("3599.98333333333").
std::string counterText(double seconds);
// A saved counter read back as a single-precision number. A "," separator, as a device with a decimal
// comma wrote it before the separator was fixed, reads the same. None when the text is not a number.
std::optional<float> parseCounter(std::string_view text);

}  // namespace savedmoment
