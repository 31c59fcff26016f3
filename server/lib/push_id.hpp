#pragma once
// Push ids for POST: 20 characters that sort in creation order, as the hosted service makes them:
// 8 characters of the millisecond clock, then 12 random characters, in the 64-character alphabet
// "-0-9A-Z_a-z" (ASCII order). Within one millisecond, and when the clock steps back, the random part
// of the previous id is increased by one, so ids keep increasing. Thread-safe.

#include <array>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>

namespace cloud {

class PushIds {
public:
    PushIds();
    std::string next();                      // on the system clock
    std::string nextAt(std::int64_t nowMs);  // on a given clock, milliseconds since 1970

private:
    std::mutex mutex_;
    std::mt19937_64 random_;
    std::int64_t lastMs_ = -1;
    std::array<int, 12> lastRandom_{};  // digits 0..63 of the previous id's random part
};

}  // namespace cloud
