#include <gtest/gtest.h>

#include <clocale>

#include "world/SavedMoment.hpp"

using namespace std::chrono;

// The chest keeps its moment and counter in the settings store's saved-moment format.
// 2000-01-01 00:00:00 UTC is 630822816000000000 ticks after 0001-01-01; with bit 63 set the number is
// negative.
TEST(SavedMoment, should_write_utc_ticks_with_the_local_mark) {
    auto y2k = world::Clock::time_point(seconds(946684800));
    EXPECT_EQ(world::savedMomentText(y2k), "-8592549220854775808");
    EXPECT_EQ(world::parseSavedMoment("-8592549220854775808"), y2k);
    for (const char* text : {"", "abc", "12x", "-", "99999999999999999999", " 5"})
        EXPECT_FALSE(world::parseSavedMoment(text)) << text;
}

TEST(SavedMoment, should_write_the_counter_with_a_point_whatever_the_locale) {
    std::string before = std::setlocale(LC_ALL, nullptr);
    bool comma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    EXPECT_EQ(world::secondsText(3599.9833333333333), "3599.98333333333");
    EXPECT_EQ(world::secondsText(-12.5), "-12.5");
    EXPECT_EQ(world::secondsText(86400), "86400");
    EXPECT_EQ(world::parseSeconds("3599.5"), 3599.5f);
    std::setlocale(LC_ALL, before.c_str());
    if (!comma) GTEST_SKIP() << "de_DE.UTF-8 is not installed; the point was checked in the C locale only";
}
