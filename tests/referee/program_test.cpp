// wijk-referee as a program: real replays judged by referee processes against a real cloud, each
// claim once however many referees look at it, and the credential never in what they print.

#include <thread>

#include "referee_fixture.hpp"
#include "replays.hpp"

namespace refereetest {
namespace {

// The same two positions the fixture stores for w1, so a battle recorded against them matches the
// copy a referee takes.
const std::vector<CharacterPosition> kStored = {{1.5f, -2.0f, 0}, {-1.0f, 3.0f, 2}};  // owner1's defence

// Runs the referee executable against the fixture's cloud, so the tests see only its exit code,
// its output and what it leaves in the tree.
class RefereeProgram : public RefereeCloud {
protected:
    // The credential is passed as a file path, not as a value on the command line. Debug logging
    // gives the search for the token in twice() the fullest output to look through.
    testsupport::ProcessResult once(const std::string& name = "R1") {
        return testsupport::runProcess({WIJK_REFEREE_EXE, "--cloud", server->baseUrl(), "--admin-token-file",
                                        server->adminTokenFile().string(), "--once", "--name", name,
                                        "--log-level", "debug"},
                                       {}, std::chrono::seconds(120));
    }
    // Two referee processes at once.
    void twice() {
        // Each run fills its own element and the join comes before the reading, so the array needs
        // no lock.
        testsupport::ProcessResult results[2];
        std::thread other([&] { results[1] = once("R2"); });
        results[0] = once("R1");
        other.join();
        for (auto& r : results) {
            EXPECT_EQ(r.exitCode, 0) << r.output;
            EXPECT_EQ(r.output.find(token), std::string::npos) << "the credential is printed";
        }
    }
};

TEST_F(RefereeProgram, should_transfer_a_really_won_building_and_grant_the_win_once) {
    // Taken from the cloud so that the battles are recorded with the same statistics the referee
    // will judge them by.
    json stats = get("GameStats");
    put("claims/att/c1", claim(false));
    ASSERT_EQ(once().exitCode, 0);  // the battle opens: R1 takes its copy
    EXPECT_EQ(get("refereeCopies/att/c1/owner"), "owner1");
    EXPECT_EQ(get("refereeCopies/att/c1/referee"), "R1");

    put("claims/att/c1/replay", replay::toJson(wonReplay("c1", "w1", kOpened, stats, kStored)));
    // Finished before any referee saw it open: whichever referee takes the copy first judges it.
    json c2{{"building", "w2"}, {"buildingName", "Kiosk"}, {"buildingType", "kiosk"}, {"opened", kOpened}};
    // No defence is stored for w2, so its battle is recorded against an empty layout and its match
    // record names no defender.
    c2["replay"] = replay::toJson(wonReplay("c2", "w2", kOpened, stats, {}));
    put("claims/att/c2", c2);
    twice();
    twice();  // judged already: nothing more
    EXPECT_EQ(get("verdicts/att/c1/result"), "won");
    EXPECT_EQ(get("verdicts/att/c2/result"), "won");
    EXPECT_EQ(get("allOwnedProperties/ w1/ownerProperty"), "att");
    EXPECT_EQ(get("allOwnedProperties/ w2/ownerProperty"), "att");
    EXPECT_TRUE(get("owner1/ownedProperties/w1").is_null());
    // Two wins at 30 hats and 100 coins each, on top of the 7 and 5 the fixture gave. The repeated
    // runs would show up here as higher figures if a win were granted again. The ledger below
    // holds the granted part alone, without the starting figures.
    EXPECT_EQ(get("att/playerData/numberOfHats"), 7 + 60);
    EXPECT_EQ(get("att/playerData/amountCoins"), 5 + 200);
    EXPECT_EQ(get("ledgers/att"), (json{{"hats", 60}, {"coins", 200}}));
    auto matches = matchesOf("att");
    ASSERT_EQ(matches.size(), 2u);
    for (const json& m : matches) {
        EXPECT_EQ(m["outcomeMatch"], "Winst");
        EXPECT_GT(m["time"].get<double>(), 0);
        // Only w1 is called Bakery; the Kiosk had no owner, so the counts are checked for the
        // defended building alone.
        const bool defended = m["buildingName"] == "Bakery";
        EXPECT_EQ(m["defenderName"], defended ? "owner1" : "");
        if (defended) {
            EXPECT_EQ(m["coltCount"], 1);
            EXPECT_EQ(m["marlonCount"], 1);
        }
    }
    // Both copies are removed with their verdicts, which leaves the whole node empty.
    EXPECT_TRUE(get("refereeCopies").is_null());
}

TEST_F(RefereeProgram, should_answer_a_gold_claim_and_refuse_a_win_over_a_made_up_layout) {
    json stats = get("GameStats");
    // One owned building makes the collection worth 3 gold. It is written straight into the
    // player's node, without an entry in the index of owners.
    put("att/ownedProperties/w7", {{"buildingID", "w7"}});
    put("goldClaims/att/g1", {{"opened", kOpened}});
    put("claims/att/c1", claim(false));
    ASSERT_EQ(once().exitCode, 0);
    EXPECT_EQ(get("refereeCopies/att/c1/referee"), "R1");
    // Fought against a layout of the player's own choosing instead of owner1's stored one.
    put("claims/att/c1/replay", replay::toJson(wonReplay("c1", "w1", kOpened, stats, {{0.0f, 4.0f, 0}})));
    testsupport::ProcessResult r = once();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The next collection counts from the claim's opening time, not from the moment of judging,
    // which makes the value exact here.
    EXPECT_EQ(get("goldVerdicts/att/g1"), (json{{"gold", 3}, {"next", kOpened + referee::kCollectionPeriodMs}, {"result", "granted"}}));
    EXPECT_EQ(get("ledgers/att/gold"), 3);
    EXPECT_EQ(get("verdicts/att/c1/result"), "refused");
    EXPECT_EQ(get("verdicts/att/c1/reason"), referee::kNotAccepted);
    EXPECT_EQ(get("allOwnedProperties/ w1/ownerProperty"), "owner1");
}

TEST_F(RefereeProgram, should_stop_with_a_clear_message_without_a_usable_credential) {
    testsupport::TempDir other;
    // Both streams are closed by the end of their statement, so the files are complete on disk
    // before a referee reads them.
    std::ofstream(other.path() + "/empty").close();
    std::ofstream(other.path() + "/wrong") << "not-the-token\n";
    // The three files fail in different ways: one does not exist, one has no content, and one can
    // be read but holds a token the cloud did not issue. The text in says only has to occur
    // somewhere in the output.
    struct Case {
        std::string file;
        const char* says;
    };
    for (const Case& c : {Case{other.path() + "/missing", "cannot read the admin token file"},
                          Case{other.path() + "/empty", "is empty"}, Case{other.path() + "/wrong", "claims"}}) {
        testsupport::ProcessResult r = testsupport::runProcess(
            {WIJK_REFEREE_EXE, "--cloud", server->baseUrl(), "--admin-token-file", c.file, "--once"}, {},
            std::chrono::seconds(60));
        // The program has to end by itself with code 1 and not keep trying with a credential that
        // cannot work.
        EXPECT_EQ(r.exitCode, 1) << c.file << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
}

}  // namespace
}  // namespace refereetest
