// Push ids sort in creation order, also within one millisecond and when the clock steps back.

#include "server/lib/push_id.hpp"

#include <gtest/gtest.h>

namespace {

// Feeds one PushIds a hand-made clock and checks that its ids grow as plain strings even when time
// stands still or goes back, and that the first eight characters encode the millisecond.
TEST(CloudPushIds,
     should_keep_increasing_within_a_millisecond_across_milliseconds_and_when_the_clock_steps_back) {
    cloud::PushIds ids;
    std::string previous = ids.nextAt(1'700'000'000'000);
    const std::int64_t clock[] = {1'700'000'000'000, 1'700'000'000'000, 1'699'999'999'000,
                                  1'700'000'000'001, 1'700'000'000'001, 1'800'000'000'000};
    for (std::int64_t ms : clock) {
        for (int i = 0; i < 300; ++i) {
            std::string id = ids.nextAt(ms);
            ASSERT_EQ(id.size(), 20u);
            ASSERT_LT(previous, id) << ms;
            previous = id;
        }
    }
}

TEST(CloudPushIds, should_start_with_eight_characters_of_the_millisecond_clock) {
    cloud::PushIds ids;
    EXPECT_EQ(ids.nextAt(0).substr(0, 8), "--------");
    // The digits are base 64, highest first, with - as 0 and z as 63, so 64 carries into the
    // seventh character and gives 0-.
    EXPECT_EQ(ids.nextAt(63).substr(0, 8), "-------z");
    EXPECT_EQ(ids.nextAt(64).substr(0, 8), "------0-");
    std::string a = ids.nextAt(5'000), b = ids.nextAt(5'000);
    EXPECT_EQ(a.substr(0, 8), b.substr(0, 8));
    EXPECT_NE(a.substr(8), b.substr(8));
}

}  // namespace
