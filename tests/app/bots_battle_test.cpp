#include <gtest/gtest.h>

#include "support/process.hpp"

using testsupport::runProcess;
using testsupport::TempDir;

// From the hub into a battle against a demo rival's building and back: won by playing cards until the
// Don falls, lost by playing none until the clock runs out.
TEST(BotsBattle, should_win_a_battle_by_playing_cards_and_come_back_to_the_hub) {
    TempDir home;
    auto r = runProcess({WIJK_GAME_EXE, "--headless", "--bot", "battle-win", "--profile", "P"},
                        {{"XDG_DATA_HOME", home.path()}});
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST(BotsBattle, should_lose_a_battle_when_the_clock_runs_out_and_come_back_to_the_hub) {
    TempDir home;
    auto r = runProcess({WIJK_GAME_EXE, "--headless", "--bot", "battle-loss", "--profile", "P"},
                        {{"XDG_DATA_HOME", home.path()}});
    EXPECT_EQ(r.exitCode, 0) << r.output;
}
