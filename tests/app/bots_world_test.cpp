#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>

#include "platform/engine/settings.hpp"
#include "support/process.hpp"
#include "world/SavedMoment.hpp"
#include "world/Wachten.hpp"

using testsupport::runProcess;
using testsupport::TempDir;

namespace {

std::filesystem::path settingsOf(const TempDir& home, const std::string& profile) {
    return std::filesystem::path(home.path()) / "wijk" / "profiles" / profile / "settings.sqlite";
}

}  // namespace

// The map with the default extract, a tap on a building, the camera gestures, the nearby, all-owners
// and ranking lists; also on a slow network, where the buildings round the player are still open to
// taps when the gestures begin.
TEST(BotsWorld, should_show_the_map_its_panels_and_the_lists) {
    for (const char* latency : {"0", "1"}) {
        TempDir home;
        std::vector<std::pair<std::string, std::string>> env{{"XDG_DATA_HOME", home.path()}};
        ASSERT_EQ(runProcess({WIJK_GAME_EXE, "--headless", "--net-latency", latency, "--bot", "new-player",
                              "--profile", "P"},
                             env)
                      .exitCode,
                  0)
            << latency;
        auto r = runProcess(
            {WIJK_GAME_EXE, "--headless", "--net-latency", latency, "--bot", "world", "--profile", "P"}, env);
        EXPECT_EQ(r.exitCode, 0) << "latency " << latency << ": " << r.output;
    }
}

// A device far from the map data: the map says so, and its control brings the device to the map's
// centre, which the profile keeps: the next start without a position opens there.
TEST(BotsWorld, should_say_when_the_device_is_off_the_map_and_offer_its_centre) {
    TempDir home;
    std::vector<std::pair<std::string, std::string>> env{{"XDG_DATA_HOME", home.path()}};
    ASSERT_EQ(runProcess({WIJK_GAME_EXE, "--headless", "--bot", "new-player", "--profile", "P"}, env).exitCode, 0);
    auto off = runProcess(
        {WIJK_GAME_EXE, "--headless", "--bot", "off-map", "--profile", "P", "--position", "48.0,2.0"}, env);
    EXPECT_EQ(off.exitCode, 0) << off.output;
    auto back = runProcess({WIJK_GAME_EXE, "--headless", "--bot", "world", "--profile", "P"}, env);
    EXPECT_EQ(back.exitCode, 0) << back.output;
    EXPECT_EQ(back.output.find("outside the map data"), std::string::npos) << "the profile kept the centre";
}

// After the building next to the player has been captured, on one cloud: its captor's nearby list
// refuses it, and a rival's shows it as the nearby list saw it before the owners came.
TEST(BotsWorld, should_show_the_lists_after_the_nearby_building_was_captured) {
    TempDir home;
    std::vector<std::pair<std::string, std::string>> env{{"XDG_DATA_HOME", home.path()}};
    auto run = [&](const char* bot, const char* profile) {
        return runProcess({WIJK_GAME_EXE, "--headless", "--bot", bot, "--profile", profile}, env);
    };
    ASSERT_EQ(run("new-player", "B").exitCode, 0);
    ASSERT_EQ(run("capture", "B").exitCode, 0);
    auto captor = run("world", "B");
    EXPECT_EQ(captor.exitCode, 0) << captor.output;
    EXPECT_NE(captor.output.find("bot: the nearby list refused"), std::string::npos) << captor.output;
    ASSERT_EQ(run("new-player", "A").exitCode, 0);
    auto rival = run("world", "A");
    EXPECT_EQ(rival.exitCode, 0) << rival.output;
    EXPECT_NE(rival.output.find("bot: the nearby list shows"), std::string::npos) << rival.output;
}

// An attack from a rival building's floating panel meets the owner's stored defence and names the owner
// in the match record; after a restart the won building's panel says it is the player's, with no attack.
// A screenshot changes nothing: taken before the bot looks for the building or while it waits on the
// open panel, the run takes the same steps at the same moments as the run without one.
TEST(BotsWorld, should_attack_from_a_building_panel_as_from_a_list_and_not_offer_the_players_own) {
    TempDir home;
    auto run = [](const TempDir& data, const char* bot, std::vector<std::string> more = {}) {
        std::vector<std::string> args{WIJK_GAME_EXE, "--headless", "--bot", bot,
                                      "--profile",   "P",          "--dt",  "0.05"};
        args.insert(args.end(), more.begin(), more.end());
        return runProcess(args, {{"XDG_DATA_HOME", data.path()}});
    };
    ASSERT_EQ(run(home, "new-player").exitCode, 0);
    auto attack = run(home, "panel-attack");
    ASSERT_EQ(attack.exitCode, 0) << attack.output;
    EXPECT_EQ(attack.output.find("Owner%20building:"), std::string::npos) << attack.output;

    // The bot's steps with the game time of each, without the log's wall-clock prefix.
    auto steps = [](const std::string& output) {
        std::string out;
        const std::regex step("bot own-panel at [^\n]*");
        for (auto it = std::sregex_iterator(output.begin(), output.end(), step); it != std::sregex_iterator();
             ++it)
            out += it->str() + "\n";
        return out;
    };
    std::string plain;
    for (const char* at : {"", "1", "3"}) {
        TempDir copy;  // each run starts from the profile as the attack left it
        std::filesystem::copy(home.path(), copy.path(), std::filesystem::copy_options::recursive);
        std::vector<std::string> shot;
        if (*at) shot = {"--screenshot", copy.path() + "/shot.png", "--at", at};
        auto own = run(copy, "own-panel", shot);
        EXPECT_EQ(own.exitCode, 0) << "--at " << at << ": " << own.output;
        if (!*at)
            plain = steps(own.output);
        else
            EXPECT_EQ(steps(own.output), plain) << "--at " << at;
    }
    EXPECT_NE(plain.find("every step held"), std::string::npos) << plain;
}

// A bot other than new-player on a profile without an account says why it cannot go on.
TEST(BotsWorld, should_say_that_a_profile_without_an_account_needs_new_player_first) {
    TempDir home;
    auto r = runProcess({WIJK_GAME_EXE, "--headless", "--bot", "world", "--profile", "NEW"},
                        {{"XDG_DATA_HOME", home.path()}});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("this profile has no account yet: run --bot new-player first"), std::string::npos)
        << r.output;
}

// A building lost against rests across restarts: the quit writes what is left, the next start resumes
// it less the time the game was closed, and once it has run out the building is back and its keys go
// at the next quit.
TEST(BotsWorld, should_keep_a_cool_down_across_restarts) {
    TempDir home;
    std::vector<std::pair<std::string, std::string>> env{{"XDG_DATA_HOME", home.path()}};
    ASSERT_EQ(
        runProcess({WIJK_GAME_EXE, "--headless", "--bot", "new-player", "--profile", "P"}, env).exitCode, 0);
    auto lost =
        runProcess({WIJK_GAME_EXE, "--headless", "--bot", "lose", "--profile", "P", "--dt", "0.05"}, env);
    ASSERT_EQ(lost.exitCode, 0) << lost.output;

    // The restart finds it still resting, with less than its full time.
    auto again = runProcess({WIJK_GAME_EXE, "--headless", "--bot", "cooldown", "--profile", "P"}, env);
    ASSERT_EQ(again.exitCode, 0) << again.output;
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(again.output, m, std::regex("cool-down of (\\w+): Wachten, ([0-9.]+) s left")))
        << again.output;
    const std::string id = m[1].str();
    EXPECT_LT(std::stod(m[2].str()), Wachten::kInitialCounter);
    double left = 0;
    {
        engine::Settings s(settingsOf(home, "P"));
        left = std::stod(s.getString(Wachten::kCounterKey + id));  // written again at that run's quit
        EXPECT_GT(left, 800);
        EXPECT_LT(left, Wachten::kInitialCounter);
        EXPECT_LT(std::stoll(s.getString(Wachten::kMomentKey + id)), 0) << "the local-time mark";
        EXPECT_EQ(s.getString(id), id);
        // The game stays closed for all but 20 s of what is left.
        auto saved = world::parseSavedMoment(s.getString(Wachten::kMomentKey + id));
        ASSERT_TRUE(saved);
        s.setString(Wachten::kMomentKey + id,
                    world::savedMomentText(*saved - std::chrono::seconds(static_cast<int>(left) - 20)));
        s.setString("botCooldownBuilding", id);
        s.save();
    }
    auto back =
        runProcess({WIJK_GAME_EXE, "--headless", "--bot", "cooldown", "--profile", "P", "--dt", "0.05"}, env);
    ASSERT_EQ(back.exitCode, 0) << back.output;
    EXPECT_NE(back.output.find(id + " is back on the map"), std::string::npos) << back.output;
    engine::Settings s(settingsOf(home, "P"));
    EXPECT_FALSE(s.hasKey(Wachten::kMomentKey + id));
    EXPECT_FALSE(s.hasKey(Wachten::kCounterKey + id));
    EXPECT_FALSE(s.hasKey(id));
}
