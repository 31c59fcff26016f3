#include <gtest/gtest.h>

#include "support/process.hpp"

using testsupport::runProcess;
using testsupport::TempDir;

// A building changing hands between two devices on the embedded cloud, whose referee judges every
// battle and whose rules judge every write: B captures an unowned building and lays out its defence,
// A conquers it on a slow network (every answer 4 s late, the stored layout included, so the battle
// must wait for it) and then loses against another building. Each bot checks the screen, the cloud
// and its device's settings store itself.
TEST(OutcomeBots, should_capture_defend_conquer_and_lose_on_one_refereed_cloud) {
    TempDir home;
    std::vector<std::pair<std::string, std::string>> env{{"XDG_DATA_HOME", home.path()}};
    struct Run {
        const char* bot;
        const char* profile;
        const char* dt;
        const char* latency;
    };
    // The loss waits for the battle clock: a longer frame there, the units' fights at the normal one.
    // A third player's won building (no defence stored) is not the one the conquest goes for.
    for (Run r : {Run{"new-player", "B", "0.0166667", "0"}, Run{"new-player", "A", "0.0166667", "0"},
                  Run{"new-player", "C", "0.0166667", "0"}, Run{"battle-win", "C", "0.0166667", "0"},
                  Run{"capture", "B", "0.0166667", "0"}, Run{"defend", "B", "0.0166667", "0"},
                  Run{"conquer", "A", "0.0166667", "4"}, Run{"lose", "A", "0.05", "0"}}) {
        auto result = runProcess({WIJK_GAME_EXE, "--headless", "--bot", r.bot, "--profile", r.profile, "--dt",
                                  r.dt, "--net-latency", r.latency},
                                 env, std::chrono::seconds(300));
        ASSERT_EQ(result.exitCode, 0) << r.bot << "\n" << result.output;
    }
}
