#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/engine/settings.hpp"
#include "support/process.hpp"
#include "world/SavedMoment.hpp"
#include "world/Wachten.hpp"

using testsupport::runProcess;
using testsupport::TempDir;

namespace {

const std::string kResting = "w394485423";  // "Building 15", beyond the nearby search of the default position

std::filesystem::path settingsOf(const TempDir& home, const std::string& profile) {
    return std::filesystem::path(home.path()) / "wijk" / "profiles" / profile / "settings.sqlite";
}

}  // namespace

// The map with the default extract, a tap on a building, the nearby, all-owners and ranking lists.
TEST(BotsWorld, should_show_the_map_its_panels_and_the_lists) {
    TempDir home;
    std::vector<std::pair<std::string, std::string>> env{{"XDG_DATA_HOME", home.path()}};
    ASSERT_EQ(
        runProcess({WIJK_GAME_EXE, "--headless", "--bot", "new-player", "--profile", "P"}, env).exitCode, 0);
    auto r = runProcess({WIJK_GAME_EXE, "--headless", "--bot", "world", "--profile", "P"}, env);
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

// A building resting after a lost attack keeps resting across restarts: the quit writes what is left,
// the next start resumes it less the time the game was closed, and once it has run out the building is
// back and its keys go at the next quit.
TEST(BotsWorld, should_keep_a_cool_down_across_restarts) {
    TempDir home;
    std::vector<std::pair<std::string, std::string>> env{{"XDG_DATA_HOME", home.path()}};
    ASSERT_EQ(
        runProcess({WIJK_GAME_EXE, "--headless", "--bot", "new-player", "--profile", "P"}, env).exitCode, 0);
    using Clock = world::Clock;
    auto save = [&](Clock::time_point at, const std::string& counter) {
        engine::Settings s(settingsOf(home, "P"));
        s.setString("botCooldownBuilding", kResting);
        s.setString(Wachten::kMomentKey + kResting, world::savedMomentText(at));
        s.setString(Wachten::kCounterKey + kResting, counter);
        s.setString(kResting, kResting);
        s.save();
    };
    save(Clock::now(), "300");

    // Still 300 s to go: the run sees it resting and quits while it rests.
    auto first = runProcess({WIJK_GAME_EXE, "--headless", "--bot", "cooldown", "--profile", "P"}, env);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    std::string counter;
    {
        engine::Settings s(settingsOf(home, "P"));
        counter = s.getString(Wachten::kCounterKey + kResting);
        auto moment = world::parseSavedMoment(s.getString(Wachten::kMomentKey + kResting));
        ASSERT_TRUE(moment) << "no saved moment after a quit while resting";
        EXPECT_LT(std::stoll(s.getString(Wachten::kMomentKey + kResting)), 0) << "the local-time mark";
        EXPECT_LT(std::chrono::abs(*moment - Clock::now()), std::chrono::minutes(1));
        EXPECT_EQ(s.getString(kResting), kResting);
    }
    double left = std::stod(counter);
    EXPECT_GT(left, 200);
    EXPECT_LT(left, 300);

    // The game was closed for all but 20 s of that: the next run resumes with about 20 s, waits them out
    // and the building is back; quitting then removes its keys.
    save(Clock::now() - std::chrono::seconds(static_cast<int>(left) - 20), counter);
    auto second =
        runProcess({WIJK_GAME_EXE, "--headless", "--bot", "cooldown", "--profile", "P", "--dt", "0.05"}, env);
    ASSERT_EQ(second.exitCode, 0) << second.output;
    engine::Settings s(settingsOf(home, "P"));
    EXPECT_FALSE(s.hasKey(Wachten::kMomentKey + kResting));
    EXPECT_FALSE(s.hasKey(Wachten::kCounterKey + kResting));
    EXPECT_FALSE(s.hasKey(kResting));
}
