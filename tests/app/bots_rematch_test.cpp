#include <gtest/gtest.h>

#include "server/lib/server.hpp"
#include <filesystem>

#include "referee_beside.hpp"
#include "support/process.hpp"

using testsupport::runProcess;
using testsupport::TempDir;

// Two battles in one run, the first started from a map building's floating panel, the second from the
// all-owners list, with the defence editor between them: each battle begins with its own units only,
// nothing of a battle is left on the map, in the editor or in the next battle, and a card let go
// after the win places nothing. The cloud judges every write by the shipped rules, its referee every
// battle.
TEST(RematchBots, should_leave_no_unit_of_a_battle_behind_whichever_way_it_was_entered) {
    TempDir home, data;
    cloud::ServerOptions o;
    o.dataDir = data.path();
    o.demo = true;
    o.rulesFile = cloud::kDefaultRulesFile;
    cloud::Server server(o);
    server.start();
    auto referee = apptest::refereeBeside(server);
    std::vector<std::pair<std::string, std::string>> env{{"XDG_DATA_HOME", home.path()}};
    for (const char* bot : {"new-player", "rematch"}) {
        auto r = runProcess(
            {WIJK_GAME_EXE, "--headless", "--bot", bot, "--profile", "P", "--cloud", server.baseUrl()}, env,
            std::chrono::seconds(300));
        ASSERT_EQ(r.exitCode, 0) << bot << "\n" << r.output;
        // A unit outliving its battle stands where no field is when the battle goes.
        EXPECT_EQ(r.output.find("no navigation surface under it"), std::string::npos) << r.output;
    }
}
