#pragma once
// Seedable random numbers with the same sequence on every platform and standard library
// (xoshiro256** seeded through splitmix64; no std:: distributions). Not thread-safe.

#include <cstdint>

namespace engine {

class Random {
public:
    explicit Random(std::uint64_t seed = 0x5eed) { this->seed(seed); }
    void seed(std::uint64_t seed);  // restarts the sequence

    int range(int minInclusive, int maxExclusive);        // uniform, unbiased; minInclusive when max <= min
    float range(float minInclusive, float maxInclusive);  // uniform between the two (either order)
    float value();                                        // uniform in [0, 1], both ends included
    std::uint64_t next();                                 // the raw 64-bit output

    static Random& global();  // the one generator of the process, seeded by --seed;
                              // main thread
private:
    std::uint64_t s_[4] = {};
};

}  // namespace engine
