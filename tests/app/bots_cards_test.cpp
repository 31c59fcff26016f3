#include <gtest/gtest.h>

#include "support/process.hpp"

using testsupport::runProcess;
using testsupport::TempDir;

// The deck: a swap is kept through a pause, the game ends, and the next start shows it again.
TEST(CardBots, should_keep_a_swapped_deck_across_a_restart) {
    TempDir home;
    std::vector<std::pair<std::string, std::string>> env{{"XDG_DATA_HOME", home.path()}};
    ASSERT_EQ(
        runProcess({WIJK_GAME_EXE, "--headless", "--bot", "new-player", "--profile", "P"}, env).exitCode, 0);
    auto swap = runProcess({WIJK_GAME_EXE, "--headless", "--bot", "deck", "--profile", "P"}, env);
    ASSERT_EQ(swap.exitCode, 0) << swap.output;
    auto again = runProcess({WIJK_GAME_EXE, "--headless", "--bot", "deck-restored", "--profile", "P"}, env);
    EXPECT_EQ(again.exitCode, 0) << again.output;
}

// A chest opened card by card raises the progress the hub's card info shows.
TEST(CardBots, should_open_a_chest_and_show_the_raised_progress) {
    TempDir home;
    std::vector<std::pair<std::string, std::string>> env{{"XDG_DATA_HOME", home.path()}};
    ASSERT_EQ(
        runProcess({WIJK_GAME_EXE, "--headless", "--bot", "new-player", "--profile", "P"}, env).exitCode, 0);
    auto r = runProcess({WIJK_GAME_EXE, "--headless", "--bot", "chest", "--profile", "P"}, env);
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

// A won attack's reward reaches the counters and the cloud, with the name kept, in a bounded number
// of postings.
TEST(CardBots, should_post_a_capture_reward_a_bounded_number_of_times) {
    TempDir home;
    std::vector<std::pair<std::string, std::string>> env{{"XDG_DATA_HOME", home.path()}};
    ASSERT_EQ(
        runProcess({WIJK_GAME_EXE, "--headless", "--bot", "new-player", "--profile", "P"}, env).exitCode, 0);
    auto r = runProcess({WIJK_GAME_EXE, "--headless", "--bot", "capture-reward", "--profile", "P"}, env);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::size_t postings = 0;
    for (std::size_t at = r.output.find("PUT /"); at != std::string::npos;
         at = r.output.find("PUT /", at + 1))
        if (r.output.substr(at, r.output.find('\n', at) - at).find("/playerData.json") != std::string::npos)
            ++postings;
    EXPECT_GE(postings, 1u);
    EXPECT_LE(postings, 20u) << r.output;
}
