#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "platform/engine/settings.hpp"
#include "server/lib/server.hpp"
#include "support/process.hpp"

using testsupport::runProcess;
using testsupport::TempDir;

TEST(WijkProgram, should_run_headless_for_the_given_game_seconds_and_exit_zero) {
    TempDir home;
    auto r = runProcess({WIJK_GAME_EXE, "--headless", "--seconds", "2", "--no-demo"},
                        {{"XDG_DATA_HOME", home.path()}});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The embedded cloud guards the players' records with the shipped rules.
    EXPECT_NE(r.output.find("security rules of " + std::string(WIJK_DATA_DIR) + "/rules.json"),
              std::string::npos)
        << r.output;
}

TEST(WijkProgram, should_refuse_a_wrong_option_with_one_line_and_exit_two) {
    TempDir home;
    struct Case {
        std::vector<std::string> args;
        std::string says;  // part of the line
    } cases[] = {{{"--bogus"}, "--bogus"},
                 {{"--dt", "abc"}, "--dt: abc is not a number"},
                 {{"--dt", "5"}, "--dt: must be from 0.0001 to 1, not 5"},
                 {{"--seconds", "-1"}, "--seconds: must be 0 or more, not -1"},
                 {{"--seconds", "nan"}, "nan is not a number"},
                 {{"--at", "1e999"}, "1e999 is not a number"},
                 {{"--width", "600.5"}, "600.5 is not a whole number"},
                 {{"--seed", "-1"}, "-1 is not a whole number"},
                 {{"--profile", "../elsewhere"}, "--profile:"},
                 {{"--log-level", "loud"}, "--log-level:"},
                 {{"--cloud", "ftp://127.0.0.1/"}, "--cloud:"},
                 {{"--cloud", "127.0.0.1:8080"}, "--cloud:"},
                 {{"--cloud", "http://127.0.0.1:8080/?ns=wijk"}, "--cloud:"},
                 {{"--auth", "http:///"}, "--auth:"},
                 {{"--token", "https://h/#x"}, "--token:"},
                 {{"--map", "/no/such/map.osm"}, "--map:"},
                 {{"--position", "48.136"}, "--position:"},
                 {{"--position", "91,10"}, "--position:"}};
    for (auto& c : cases) {
        std::vector<std::string> args{WIJK_GAME_EXE};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = runProcess(args, {{"XDG_DATA_HOME", home.path()}});
        EXPECT_EQ(r.exitCode, 2) << c.args[0];
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_LT(r.output.size(), 120u) << r.output;
    }
}

// A screenshot is either written, and the run says where, or the run says why not and fails.
TEST(WijkProgram, should_say_where_the_screenshot_went_or_that_the_run_ended_before_it) {
    TempDir home;
    std::string shot = home.path() + "/shot.png";
    auto late = runProcess(
        {WIJK_GAME_EXE, "--headless", "--no-demo", "--seconds", "1", "--screenshot", shot, "--at", "3"},
        {{"XDG_DATA_HOME", home.path()}});
    EXPECT_EQ(late.exitCode, 1) << late.output;
    EXPECT_NE(late.output.find("wijk: no screenshot: the run ended at 1.00 s, before --at 3 s"),
              std::string::npos)
        << late.output;
    EXPECT_FALSE(std::filesystem::exists(shot));

    auto inTime = runProcess(
        {WIJK_GAME_EXE, "--headless", "--no-demo", "--seconds", "1", "--screenshot", shot, "--at", "1"},
        {{"XDG_DATA_HOME", home.path()}});
    EXPECT_EQ(inTime.exitCode, 0) << inTime.output;
    EXPECT_NE(inTime.output.find("wijk: screenshot written to " + shot), std::string::npos) << inTime.output;
    EXPECT_TRUE(std::filesystem::exists(shot));

    // The window too; it also keeps the sound library's own lines about a missing sound card off
    // the output (the game says once what it plays into).
    std::filesystem::remove(shot);
    auto window =
        runProcess({WIJK_GAME_EXE, "--no-demo", "--seconds", "1", "--screenshot", shot, "--at", "30"},
                   {{"XDG_DATA_HOME", home.path()}, {"SDL_VIDEODRIVER", "offscreen"}});
    EXPECT_EQ(window.exitCode, 1) << window.output;
    EXPECT_NE(window.output.find("wijk: no screenshot: the run ended at 1."), std::string::npos)
        << window.output;
    EXPECT_EQ(window.output.find("ALSA lib"), std::string::npos) << window.output;
    EXPECT_FALSE(std::filesystem::exists(shot));
}

// Ctrl-C or kill ends the game the way closing its window does: the quit notices run (the chest
// timer keeps its moment), the settings store is written and the embedded cloud closes its store
// (a store closed in order leaves no write-ahead log behind), and the exit code is 0.
TEST(WijkProgram, should_end_in_order_on_sigterm_or_sigint_with_a_window_or_headless) {
    struct Case {
        const char* what;
        bool headless;
        int signal;
    } cases[] = {{"window, SIGTERM", false, SIGTERM},
                 {"window, SIGINT", false, SIGINT},
                 {"headless, SIGTERM", true, SIGTERM}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir home;
        std::vector<std::string> args{WIJK_GAME_EXE, "--no-demo"};
        if (c.headless) args.push_back("--headless");
        // Signalled once the hub has asked for the player's buildings: the hub and its timer are up.
        auto r =
            runProcess(args, {{"XDG_DATA_HOME", home.path()}, {"SDL_VIDEODRIVER", "offscreen"}},
                       std::chrono::seconds(60), testsupport::SignalWhen{c.signal, "/ownedProperties.json"});
        ASSERT_TRUE(r.signalled) << r.output;
        EXPECT_FALSE(r.timedOut) << r.output;
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::filesystem::path data = std::filesystem::path(home.path()) / "wijk";
        for (const auto& f : std::filesystem::recursive_directory_iterator(data))
            EXPECT_NE(f.path().extension(), ".sqlite-wal") << f.path();
        engine::Settings settings(data / "profiles" / "default" / "settings.sqlite");
        EXPECT_FALSE(settings.getString("sysString").empty());
    }
}

TEST(WijkProgram, should_say_why_and_exit_non_zero_when_the_embedded_cloud_cannot_start) {
    TempDir home;
    // The cloud's data folder is a plain file, so the embedded cloud cannot keep its store there.
    ASSERT_EQ(runProcess({"/bin/mkdir", "-p", home.path() + "/wijk"}).exitCode, 0);
    ASSERT_EQ(runProcess({"/usr/bin/touch", home.path() + "/wijk/cloud"}).exitCode, 0);
    auto r = runProcess({WIJK_GAME_EXE, "--headless", "--seconds", "1"}, {{"XDG_DATA_HOME", home.path()}});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("wijk: the embedded cloud could not start"), std::string::npos) << r.output;
}

// The embedded cloud keeps its data under the data home, which one cloud serves at a time: a game
// started while another cloud serves that folder says so and exits 1; one on another data home
// starts beside it. The holder here is the same server the game embeds, run by this test.
TEST(WijkProgram, should_say_the_embedded_cloud_folder_is_in_use_while_another_cloud_serves_it) {
    TempDir home, other;
    cloud::ServerOptions options;
    options.dataDir = home.path() + "/wijk/cloud";
    cloud::Server running(options);
    running.start();
    auto refused = runProcess({WIJK_GAME_EXE, "--headless", "--seconds", "1", "--no-demo"},
                              {{"XDG_DATA_HOME", home.path()}});
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_NE(refused.output.find("wijk: the embedded cloud could not start: data folder " + home.path() +
                                  "/wijk/cloud is in use by another wijk-cloud or wijk (pid " +
                                  std::to_string(getpid()) + ")"),
              std::string::npos)
        << refused.output;
    auto beside = runProcess({WIJK_GAME_EXE, "--headless", "--seconds", "1", "--no-demo"},
                             {{"XDG_DATA_HOME", other.path()}});
    EXPECT_EQ(beside.exitCode, 0) << beside.output;

    // A game with a window shows it in the window (a player never sees standard error): the screen
    // is drawn and written as the screenshot, the run still ends 1, and the terminal gets the line too.
    std::string shot = other.path() + "/in-use.png";
    auto window = runProcess({WIJK_GAME_EXE, "--no-demo", "--seconds", "1", "--screenshot", shot, "--at", "0.5"},
                             {{"XDG_DATA_HOME", home.path()}, {"SDL_VIDEODRIVER", "offscreen"}});
    EXPECT_EQ(window.exitCode, 1) << window.output;
    EXPECT_NE(window.output.find("is in use by another wijk-cloud or wijk"), std::string::npos) << window.output;
    EXPECT_NE(window.output.find("showing in the window: Wijk is already running"), std::string::npos)
        << window.output;
    EXPECT_NE(window.output.find("wijk: screenshot written to " + shot), std::string::npos) << window.output;
    EXPECT_TRUE(std::filesystem::exists(shot));
}

// The embedded cloud's write-ahead log damaged after a kill (4 bytes of its header flipped): the game
// does not start on what is left, says why, and shows it in its window with a "Quit" control;
// --recover-cloud starts it from what the store holds.
TEST(WijkProgram, should_say_the_embedded_clouds_log_is_damaged_and_start_only_when_told_to_recover) {
    TempDir home;
    const std::string folder = home.path() + "/wijk/cloud", wal = folder + "/cloud.sqlite-wal";
    // A cloud on that folder killed as soon as it serves: its first writes are in the log.
    auto killed = runProcess({WIJK_CLOUD_EXE, "--data", folder}, {}, std::chrono::seconds(60),
                             testsupport::SignalWhen{SIGKILL, "listening on"});
    ASSERT_TRUE(killed.signalled) << killed.output;
    ASSERT_GT(std::filesystem::file_size(wal), 32u);
    {
        std::fstream log(wal, std::ios::in | std::ios::out | std::ios::binary);
        log.seekp(16);
        log.write("\xde\xad\xbe\xef", 4);
    }
    const std::vector<std::pair<std::string, std::string>> env{{"XDG_DATA_HOME", home.path()}};
    auto refused = runProcess({WIJK_GAME_EXE, "--headless", "--seconds", "1", "--no-demo"}, env);
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_NE(refused.output.find("wijk: the embedded cloud could not start: the store's write-ahead log " + wal +
                                  " is damaged"),
              std::string::npos)
        << refused.output;
    EXPECT_NE(refused.output.find("wijk --recover-cloud"), std::string::npos) << refused.output;

    std::string shot = home.path() + "/damaged.png";
    auto window = runProcess({WIJK_GAME_EXE, "--no-demo", "--seconds", "1", "--screenshot", shot, "--at", "0.5"},
                             {{"XDG_DATA_HOME", home.path()}, {"SDL_VIDEODRIVER", "offscreen"}});
    EXPECT_EQ(window.exitCode, 1) << window.output;
    EXPECT_NE(window.output.find("showing in the window: Wijk's game data is damaged"), std::string::npos)
        << window.output;
    EXPECT_TRUE(std::filesystem::exists(shot));

    auto recovered =
        runProcess({WIJK_GAME_EXE, "--headless", "--seconds", "1", "--no-demo", "--recover-cloud"}, env);
    EXPECT_EQ(recovered.exitCode, 0) << recovered.output;
    auto again = runProcess({WIJK_GAME_EXE, "--headless", "--seconds", "1", "--no-demo"}, env);
    EXPECT_EQ(again.exitCode, 0) << again.output;
}

// Every journey file registers its bots; the help names each of them and nothing else.
TEST(WijkProgram, should_name_every_registered_bot_in_its_help) {
    std::set<std::string> registered;
    static const std::regex kRegistration(R"re(JourneyRegistration\s+\w+\s*\(\s*"([^"]+)")re");
    for (const auto& file :
         std::filesystem::directory_iterator(std::filesystem::path(WIJK_DATA_DIR) / ".." / "src" / "app")) {
        if (file.path().extension() != ".cpp") continue;
        std::ifstream in(file.path());
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (std::sregex_iterator m(text.begin(), text.end(), kRegistration), end; m != end; ++m)
            registered.insert((*m)[1].str());
    }
    ASSERT_FALSE(registered.empty());

    TempDir home;
    auto help = runProcess({WIJK_GAME_EXE, "--help"}, {{"XDG_DATA_HOME", home.path()}});
    ASSERT_EQ(help.exitCode, 0) << help.output;
    std::smatch line;
    ASSERT_TRUE(std::regex_search(help.output, line, std::regex(R"(--bot[^\n]*\(([^)\n]*)\))")))
        << help.output;
    std::set<std::string> named;
    std::string list = line[1].str();
    for (std::size_t at = 0; at <= list.size();) {
        std::size_t comma = list.find(", ", at);
        named.insert(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        at = comma == std::string::npos ? list.size() + 1 : comma + 2;
    }
    EXPECT_EQ(named, registered) << help.output;

    // And each name it gives is a bot the program knows (it then only asks for --headless).
    for (const auto& name : named) {
        auto r = runProcess({WIJK_GAME_EXE, "--bot", name}, {{"XDG_DATA_HOME", home.path()}});
        EXPECT_NE(r.output.find("--bot runs with --headless"), std::string::npos) << name << ": " << r.output;
    }
}

TEST(WijkProgram, should_say_why_a_map_cannot_be_read_and_exit_one) {
    TempDir home;
    std::string broken = home.path() + "/broken.osm";
    std::ofstream(broken) << "<osm><way id=";
    auto r = runProcess({WIJK_GAME_EXE, "--headless", "--seconds", "1", "--no-demo", "--map", broken},
                        {{"XDG_DATA_HOME", home.path()}});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("cannot read the map " + broken), std::string::npos) << r.output;
    auto other =
        runProcess({WIJK_GAME_EXE, "--headless", "--seconds", "1", "--no-demo", "--map",
                    std::string(WIJK_DATA_DIR) + "/maps/kirchberg.osm", "--position", "48.136,10.07"},
                   {{"XDG_DATA_HOME", home.path()}});
    EXPECT_EQ(other.exitCode, 0) << other.output;
    EXPECT_NE(other.output.find("31 buildings"), std::string::npos) << other.output;
}
