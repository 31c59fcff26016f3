#include <gtest/gtest.h>

#include "server/lib/server.hpp"
#include "support/process.hpp"

using testsupport::runProcess;
using testsupport::TempDir;

// A building changing hands between two devices on one cloud that judges every write by its security
// rules: B captures an unowned building and lays out its defence, A conquers it and then loses against
// another building. Each bot checks the screen, the cloud and its device's settings store itself.
TEST(OutcomeBots, should_capture_defend_conquer_and_lose_on_one_cloud) {
    TempDir home, data;
    cloud::ServerOptions o;
    o.dataDir = data.path();
    o.requireAuth = true;
    o.demo = true;
    cloud::Server server(o);
    server.start();
    std::vector<std::pair<std::string, std::string>> env{{"XDG_DATA_HOME", home.path()}};
    struct Run {
        const char* bot;
        const char* profile;
        const char* dt;
    };
    // The loss waits for the battle clock: a longer frame there, the units' fights at the normal one.
    // A third player's won building (no defence stored) is not the one the conquest goes for.
    for (Run r : {Run{"new-player", "B", "0.0166667"}, Run{"new-player", "A", "0.0166667"},
                  Run{"new-player", "C", "0.0166667"}, Run{"battle-win", "C", "0.0166667"},
                  Run{"capture", "B", "0.0166667"}, Run{"defend", "B", "0.0166667"},
                  Run{"conquer", "A", "0.0166667"}, Run{"lose", "A", "0.05"}}) {
        auto result = runProcess({WIJK_GAME_EXE, "--headless", "--bot", r.bot, "--profile", r.profile, "--dt",
                                  r.dt, "--cloud", server.baseUrl()},
                                 env, std::chrono::seconds(300));
        ASSERT_EQ(result.exitCode, 0) << r.bot << "\n" << result.output;
    }
}
