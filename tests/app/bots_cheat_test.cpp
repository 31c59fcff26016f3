#include <gtest/gtest.h>

#include "server/lib/server.hpp"
#include "support/process.hpp"

using testsupport::runProcess;
using testsupport::TempDir;

namespace {

// A dishonest client on the embedded cloud, under the shipped rules: every forgery is refused and
// nothing changes hands.
TEST(CheatBots, should_get_nothing_by_forging_writes_on_the_shipped_cloud) {
    TempDir home;
    std::vector<std::pair<std::string, std::string>> env{{"XDG_DATA_HOME", home.path()}};
    auto made = runProcess({WIJK_GAME_EXE, "--headless", "--bot", "new-player", "--profile", "P"}, env);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    auto cheat = runProcess({WIJK_GAME_EXE, "--headless", "--bot", "cheat", "--profile", "P"}, env);
    EXPECT_EQ(cheat.exitCode, 0) << cheat.output;
}

// On a cloud without rules the first forgery goes through, and the bot says so.
TEST(CheatBots, should_fail_where_the_cloud_lets_a_forged_transfer_through) {
    TempDir home, data;
    cloud::ServerOptions so;
    so.dataDir = data.path();
    so.demo = true;
    cloud::Server open(so);
    open.start();
    std::vector<std::pair<std::string, std::string>> env{{"XDG_DATA_HOME", home.path()}};
    std::vector<std::string> args{WIJK_GAME_EXE, "--headless", "--profile", "P", "--cloud", open.baseUrl(), "--bot"};
    auto withBot = [&](const char* bot) {
        auto a = args;
        a.push_back(bot);
        return runProcess(a, env);
    };
    auto made = withBot("new-player");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    auto cheat = withBot("cheat");
    EXPECT_NE(cheat.exitCode, 0) << cheat.output;
    EXPECT_NE(cheat.output.find("step failed: the cloud refuses the transfer"), std::string::npos) << cheat.output;
}

}  // namespace
