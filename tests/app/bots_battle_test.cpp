#include <gtest/gtest.h>

#include "support/process.hpp"

using testsupport::runProcess;
using testsupport::TempDir;

// From the hub into a battle against a demo rival's building and back, on a device that has made its
// account: won by playing cards until the Don falls, lost by playing none until the clock runs out, and
// given up (recorded as a loss).
TEST(BotsBattle,
     should_win_a_battle_by_playing_cards_lose_one_by_waiting_give_one_up_and_come_back_each_time) {
    TempDir home;
    std::vector<std::pair<std::string, std::string>> env{{"XDG_DATA_HOME", home.path()}};
    auto account = runProcess({WIJK_GAME_EXE, "--headless", "--bot", "new-player", "--profile", "P"}, env);
    ASSERT_EQ(account.exitCode, 0) << account.output;
    auto win = runProcess({WIJK_GAME_EXE, "--headless", "--bot", "battle-win", "--profile", "P"}, env);
    EXPECT_EQ(win.exitCode, 0) << win.output;
    auto loss = runProcess({WIJK_GAME_EXE, "--headless", "--bot", "battle-loss", "--profile", "P"}, env);
    EXPECT_EQ(loss.exitCode, 0) << loss.output;
    auto givenUp = runProcess({WIJK_GAME_EXE, "--headless", "--bot", "give-up", "--profile", "P"}, env);
    EXPECT_EQ(givenUp.exitCode, 0) << givenUp.output;
}
