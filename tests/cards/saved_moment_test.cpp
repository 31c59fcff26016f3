#include <gtest/gtest.h>

#include <clocale>

#include "state/SavedMoment.hpp"

using namespace std::chrono;

// 2000-01-01 00:00:00 UTC is 630822816000000000 ticks after 0001-01-01; with bit 63 set the number is
// negative.
TEST(SavedMoment, should_write_utc_ticks_with_the_local_mark) {
    auto y2k = savedmoment::Clock::time_point(seconds(946684800));
    std::int64_t saved = savedmoment::fromTime(y2k);
    EXPECT_EQ(savedmoment::toText(saved), "-8592549220854775808");
    EXPECT_EQ(savedmoment::toTime(saved), y2k);
    // The same ticks with the UTC mark alone read as the same moment.
    EXPECT_EQ(savedmoment::toTime(630822816000000000ll | (1ll << 62)), y2k);
}

TEST(SavedMoment, should_measure_the_time_since_a_saved_moment) {
    auto then = savedmoment::Clock::now() - seconds(1800);
    auto elapsed = savedmoment::secondsSince(savedmoment::toText(savedmoment::fromTime(then)));
    ASSERT_TRUE(elapsed);
    EXPECT_NEAR(*elapsed, 1800, 5);
    // A clock set back: the saved moment lies ahead.
    auto ahead = savedmoment::secondsSince(savedmoment::toText(savedmoment::fromTime(then + seconds(3600))));
    EXPECT_NEAR(*ahead, -1800, 5);
}

TEST(SavedMoment, should_refuse_text_that_is_no_moment) {
    for (const char* text : {"", "abc", "12x", "-", "99999999999999999999", " 5"})
        EXPECT_FALSE(savedmoment::secondsSince(text)) << text;
    EXPECT_FALSE(savedmoment::toTime(0x3FFFFFFFFFFFFFFFll));  // past the year 9999
}

TEST(SavedMoment, should_write_the_counter_with_a_point_and_read_either_separator) {
    std::string before = std::setlocale(LC_ALL, nullptr);
    bool comma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    EXPECT_EQ(savedmoment::counterText(3599.9833333333333), "3599.98333333333");
    EXPECT_EQ(savedmoment::counterText(-12.5), "-12.5");
    EXPECT_EQ(savedmoment::counterText(86400), "86400");
    std::setlocale(LC_ALL, before.c_str());
    EXPECT_EQ(savedmoment::parseCounter("3599.5"), 3599.5f);
    EXPECT_EQ(savedmoment::parseCounter("3599,5"), 3599.5f);  // written by a device with a decimal comma
    EXPECT_EQ(savedmoment::parseCounter("-7"), -7.0f);
    EXPECT_FALSE(savedmoment::parseCounter(""));
    EXPECT_FALSE(savedmoment::parseCounter("1.5s"));
    if (!comma) GTEST_SKIP() << "de_DE.UTF-8 is not installed; the point was checked in the C locale only";
}
