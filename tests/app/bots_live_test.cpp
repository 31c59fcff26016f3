#include <gtest/gtest.h>

#include "support/process.hpp"

using testsupport::runProcess;
using testsupport::TempDir;

// Two players at once on the embedded cloud: A captures a building and sits on the hub while the
// live bot starts a second game as a rival, which wins that building in a refereed battle. A's hub
// learns it from its streams alone: the notification, the owned list and the map change, and nothing
// is read again.
TEST(LiveBots, should_show_a_rivals_capture_on_the_hub_that_watches) {
    TempDir home;
    std::vector<std::pair<std::string, std::string>> env{{"XDG_DATA_HOME", home.path()}};
    for (const char* bot : {"new-player", "capture", "live"}) {
        auto result = runProcess({WIJK_GAME_EXE, "--headless", "--bot", bot, "--profile", "A"}, env,
                                 std::chrono::seconds(300));
        ASSERT_EQ(result.exitCode, 0) << bot << "\n" << result.output;
    }
}
