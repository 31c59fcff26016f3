#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "platform/engine/settings.hpp"
#include "platform/http/client.hpp"
#include "server/lib/server.hpp"
#include "support/process.hpp"

using testsupport::runProcess;
using testsupport::TempDir;

namespace {

std::string userIdIn(const std::string& output) {
    std::smatch m;
    static const std::regex kLine("bot: user id ([A-Za-z0-9]+)");
    return std::regex_search(output, m, kLine) ? m[1].str() : std::string();
}

}  // namespace

// A new player makes an account on a fresh device; the same device comes back to it and goes through
// the scene flow.
TEST(Bots, should_create_a_new_player_and_bring_the_same_player_back) {
    TempDir home;
    std::vector<std::pair<std::string, std::string>> env{{"XDG_DATA_HOME", home.path()}};
    auto first = runProcess({WIJK_GAME_EXE, "--headless", "--bot", "new-player", "--profile", "P"}, env);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    auto again = runProcess({WIJK_GAME_EXE, "--headless", "--bot", "returning", "--profile", "P"}, env);
    ASSERT_EQ(again.exitCode, 0) << again.output;
    auto tour = runProcess({WIJK_GAME_EXE, "--headless", "--bot", "tour", "--profile", "P"}, env);
    EXPECT_EQ(tour.exitCode, 0) << tour.output;
    std::string uid = userIdIn(first.output);
    EXPECT_FALSE(uid.empty()) << first.output;
    EXPECT_EQ(userIdIn(again.output), uid);

    // Playing on another cloud for a while does not cost the account on this one.
    TempDir otherData;
    cloud::ServerOptions so;
    so.dataDir = otherData.path();
    so.rulesFile = cloud::kDefaultRulesFile;
    cloud::Server other(so);
    other.start();
    auto elsewhere = runProcess(
        {WIJK_GAME_EXE, "--headless", "--bot", "new-player", "--profile", "P", "--cloud", other.baseUrl()},
        env);
    EXPECT_EQ(elsewhere.exitCode, 0) << elsewhere.output;
    EXPECT_NE(userIdIn(elsewhere.output), uid);
    auto back = runProcess({WIJK_GAME_EXE, "--headless", "--bot", "returning", "--profile", "P"}, env);
    EXPECT_EQ(back.exitCode, 0) << back.output;
    EXPECT_EQ(userIdIn(back.output), uid);
}

// A name as long as the field takes, of the widest letters, stays inside the field as it is typed and on
// its line in the hub's bar and greeting; the cloud holds it whole.
TEST(Bots, should_keep_a_long_player_name_inside_the_field_and_the_hub_bar) {
    TempDir home;
    {
        std::filesystem::path dir = std::filesystem::path(home.path()) / "wijk" / "profiles" / "P";
        std::filesystem::create_directories(dir);
        engine::Settings s(dir / "settings.sqlite");
        s.setString("botPlayerName", std::string(24, 'W'));
        s.save();
    }
    auto r = runProcess({WIJK_GAME_EXE, "--headless", "--bot", "new-player", "--profile", "P"},
                        {{"XDG_DATA_HOME", home.path()}});
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST(Bots, should_name_the_failed_step_and_exit_non_zero) {
    TempDir home;
    // A returning player that never made an account: the stored record is missing.
    auto r = runProcess({WIJK_GAME_EXE, "--headless", "--bot", "returning", "--profile", "Q"},
                        {{"XDG_DATA_HOME", home.path()}});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.output.find("step failed:"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("this profile has no account yet: run --bot new-player first"), std::string::npos)
        << r.output;
}

// A player whose settings file was lost sees the first-run popup again though the account is there:
// the failing bot says so instead of sending the reader to make a new account.
TEST(Bots, should_tell_a_lost_settings_store_from_a_missing_account) {
    TempDir home;
    std::vector<std::pair<std::string, std::string>> env{{"XDG_DATA_HOME", home.path()}};
    ASSERT_EQ(
        runProcess({WIJK_GAME_EXE, "--headless", "--bot", "new-player", "--profile", "P"}, env).exitCode, 0);
    {
        std::ofstream spoilt(std::filesystem::path(home.path()) / "wijk" / "profiles" / "P" / "settings.sqlite",
                             std::ios::binary | std::ios::trunc);
        spoilt << std::string(100, '\x5a');
    }
    auto r = runProcess({WIJK_GAME_EXE, "--headless", "--bot", "returning", "--profile", "P"}, env);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("the first-run popup showed again although the cloud holds this player's record"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("no account yet"), std::string::npos) << r.output;
    // The popup marked the device as played: the next run is the returning player as before.
    auto again = runProcess({WIJK_GAME_EXE, "--headless", "--bot", "returning", "--profile", "P"}, env);
    EXPECT_EQ(again.exitCode, 0) << again.output;
}

// Several devices on one cloud that runs on its own: each wijk gets its address.
TEST(Bots, should_play_against_a_cloud_given_by_address) {
    TempDir home, data;
    cloud::ServerOptions o;
    o.dataDir = data.path();
    o.requireAuth = true;  // every request of the game carries its ID token
    cloud::Server server(o);
    server.start();
    std::vector<std::pair<std::string, std::string>> env{{"XDG_DATA_HOME", home.path()}};
    auto a = runProcess({WIJK_GAME_EXE, "--headless", "--bot", "new-player", "--profile", "phoneA", "--cloud",
                         server.baseUrl()},
                        env);
    ASSERT_EQ(a.exitCode, 0) << a.output;
    auto b = runProcess({WIJK_GAME_EXE, "--headless", "--bot", "new-player", "--profile", "phoneB", "--cloud",
                         server.baseUrl()},
                        env);
    ASSERT_EQ(b.exitCode, 0) << b.output;
    EXPECT_NE(userIdIn(a.output), userIdIn(b.output));  // two devices, two players
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::path(home.path()) / "wijk" / "cloud"));  // nothing embedded
}

// An entry the game cannot read (written from outside the game: the rules let no player write it);
// a returning player still comes back to the hub with no new-player panel (the account check reads
// only the player's own entry).
TEST(Bots, should_bring_a_returning_player_back_past_an_unreadable_user_entry) {
    TempDir home, data;
    {
        cloud::ServerOptions open;
        open.dataDir = data.path();
        cloud::Server unguarded(open);
        unguarded.start();
        http::Client client;
        bool stored = false;
        client.put(unguarded.baseUrl() + "allUsers/zz.json", R"({"userName":5})",
                   [&](const http::Response&) { stored = true; }, {});
        ASSERT_TRUE(client.waitForAnswers(std::chrono::seconds(10)));
        client.deliver(0);
        ASSERT_TRUE(stored);
    }
    cloud::ServerOptions o;
    o.dataDir = data.path();
    o.rulesFile = cloud::kDefaultRulesFile;
    cloud::Server server(o);
    server.start();
    std::vector<std::pair<std::string, std::string>> env{{"XDG_DATA_HOME", home.path()}};
    auto first = runProcess(
        {WIJK_GAME_EXE, "--headless", "--bot", "new-player", "--profile", "P", "--cloud", server.baseUrl()},
        env);
    ASSERT_EQ(first.exitCode, 0) << first.output;

    auto again = runProcess({WIJK_GAME_EXE, "--headless", "--bot", "returning", "--profile", "P", "--cloud",
                             server.baseUrl(), "--log-level", "debug"},
                            env);
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(userIdIn(again.output), userIdIn(first.output));
}

// The window, on SDL's offscreen driver, runs in real time and writes its screenshot.
TEST(Window, should_show_the_hub_of_a_returning_player_and_write_the_screenshot) {
    TempDir home;
    std::vector<std::pair<std::string, std::string>> env{{"XDG_DATA_HOME", home.path()}};
    ASSERT_EQ(runProcess({WIJK_GAME_EXE, "--headless", "--bot", "new-player"}, env).exitCode, 0);
    env.push_back({"SDL_VIDEODRIVER", "offscreen"});
    std::string shot = home.path() + "/shot.png";
    auto r = runProcess({WIJK_GAME_EXE, "--screenshot", shot, "--at", "8", "--seconds", "9"}, env);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::ifstream png(shot, std::ios::binary);
    char header[24] = {};
    png.read(header, sizeof header);
    ASSERT_TRUE(png) << "no screenshot";
    EXPECT_EQ(std::string(header + 1, 3), "PNG");
    auto be32 = [&](int at) {
        auto b = reinterpret_cast<unsigned char*>(header + at);
        return (b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    };
    EXPECT_EQ(be32(16), 540);  // the window's size
    EXPECT_EQ(be32(20), 960);
    EXPECT_NE(r.output.find("/playerData.json 200"), std::string::npos) << "the hub read the player's record";
}
