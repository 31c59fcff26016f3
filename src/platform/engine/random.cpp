#include "platform/engine/random.hpp"

// xoshiro256** (Blackman and Vigna), its state filled by splitmix64 from the 64-bit seed as its
// authors recommend. Everything is integer arithmetic, so every platform gives the same sequence.

namespace engine {

namespace {

std::uint64_t splitmix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

constexpr std::uint64_t rotl(std::uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

}  // namespace

void Random::seed(std::uint64_t seed) {
    for (std::uint64_t& s : s_) s = splitmix64(seed);
}

std::uint64_t Random::next() {
    const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
}

int Random::range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // Lemire's multiply-and-reject on the top 32 bits: unbiased for every span up to 2^32 - 1.
    const std::uint64_t span =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - minInclusive);
    std::uint64_t m = (next() >> 32) * span;
    std::uint64_t low = m & 0xffffffffull;
    if (low < span) {
        const std::uint64_t threshold = (0x100000000ull - span) % span;
        while (low < threshold) {
            m = (next() >> 32) * span;
            low = m & 0xffffffffull;
        }
    }
    return static_cast<int>(static_cast<std::int64_t>(minInclusive) + static_cast<std::int64_t>(m >> 32));
}

float Random::value() {
    // 24 random bits over 2^24 - 1: every result is an exact float and both 0 and 1 can occur.
    return static_cast<float>(next() >> 40) * (1.0f / 16777215.0f);
}

float Random::range(float minInclusive, float maxInclusive) {
    float r = minInclusive + (maxInclusive - minInclusive) * value();
    // Rounding must not step outside the two ends.
    float lo = minInclusive < maxInclusive ? minInclusive : maxInclusive;
    float hi = minInclusive < maxInclusive ? maxInclusive : minInclusive;
    return r < lo ? lo : (r > hi ? hi : r);
}

Random& Random::global() {
    static Random instance;
    return instance;
}

}  // namespace engine
