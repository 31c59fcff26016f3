/*
 * Pins the random generator to exact outputs and checks the bounds of its integer and float draws.
 * The tests seed their generators with fixed numbers, so a failure repeats on the next run. Only
 * the repeatability test touches the shared global generator, and it reseeds that before reading
 * from it.
 */
#include "platform/engine/random.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <vector>

using engine::Random;

TEST(Random, should_give_the_reference_sequence_for_a_seed) {
    // Expected values computed independently from the published xoshiro256** and splitmix64 algorithms.
    Random byDefault;
    EXPECT_EQ(byDefault.next(), 0xef33f17055244b74ull);
    EXPECT_EQ(byDefault.next(), 0xe1f591112fb5051bull);
    EXPECT_EQ(byDefault.next(), 0xd8ab05640214863aull);

    Random r(42);
    std::vector<int> draws;
    for (int i = 0; i < 8; ++i) draws.push_back(r.range(0, 10));
    EXPECT_EQ(draws, (std::vector<int>{0, 3, 6, 9, 9, 7, 7, 8}));
    // Seeding again rewinds the sequence, so these floats line up with the first two draws above:
    // 0.0838 of a span of 10 falls in 0, and 0.3789 of it falls in 3. Shifted by -5, the same two
    // draws give the -5 and -2 below.
    r.seed(42);
    EXPECT_EQ(r.value(), 0.08386296778917313f);
    EXPECT_EQ(r.value(), 0.37898027896881104f);
    r.seed(42);
    EXPECT_EQ(r.range(-5, 5), -5);
    EXPECT_EQ(r.range(-5, 5), -2);
}

TEST(Random, should_repeat_a_sequence_for_the_same_seed_only) {
    Random a(123), b(123), c(124);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        float x = a.range(0.0f, 100.0f);
        EXPECT_EQ(x, b.range(0.0f, 100.0f));
        differs |= x != c.range(0.0f, 100.0f);
    }
    EXPECT_TRUE(differs);
    Random& g = Random::global();
    EXPECT_EQ(&g, &Random::global());
    g.seed(9);
    int first = g.range(0, 1000000);
    g.seed(9);
    EXPECT_EQ(g.range(0, 1000000), first);
}

TEST(Random, should_never_return_the_exclusive_maximum) {
    Random r(1);
    std::set<int> seen;
    for (int i = 0; i < 3000; ++i) {
        int v = r.range(0, 3);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 3);
        seen.insert(v);
    }
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2}));
    EXPECT_EQ(r.range(5, 5), 5);  // empty range gives min
    EXPECT_EQ(r.range(5, 2), 5);
    EXPECT_EQ(r.range(-3, -2), -3);
    // The distance from INT_MIN to INT_MAX is 4294967295, which does not fit in an int, so a width
    // computed as max - min in int would overflow.
    for (int i = 0; i < 1000; ++i) {
        int wide = r.range(INT_MIN, INT_MAX);
        ASSERT_LT(wide, INT_MAX);
    }
}

TEST(Random, should_keep_floats_within_both_ends) {
    Random r(2);
    // Each starts at the opposite end, so the first draw already replaces or equals it.
    float lo = 1, hi = 0;
    for (int i = 0; i < 10000; ++i) {
        float v = r.value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        float f = r.range(2.0f, 3.0f);
        ASSERT_GE(f, 2.0f);
        ASSERT_LE(f, 3.0f);
        float back = r.range(3.0f, 2.0f);  // ends given the other way round
        ASSERT_GE(back, 2.0f);
        ASSERT_LE(back, 3.0f);
    }
    EXPECT_LT(lo, 0.01f);  // spread over the whole interval
    EXPECT_GT(hi, 0.99f);
    EXPECT_EQ(r.range(4.0f, 4.0f), 4.0f);
}
