// A battle opened with a claim, finished: the replay goes under the claim and the cloud's verdict is
// waited for; the win, the refusal and the loss each end as the verdict says. Where no verdict comes,
// the device judges the win itself if the cloud lets it. Against a real wijk-cloud; the tests write
// the verdicts as the referee would.

#include <gtest/gtest.h>

#include "battle/BattleRecorder.hpp"
#include "cards/RoyalCollectingController.hpp"
#include "outcome/BattleVerdict.hpp"
#include "outcome/GetDataLostBuilding.hpp"
#include "outcome_fixture.hpp"
#include "platform/engine/ui_controls.hpp"
#include "startup/CloudClaim.hpp"

using namespace outcometest;

namespace {

using R = RoyalCollectingController;

const json kReplay =
    json::parse(R"({"v":"wijk-battle 1","claim":"c1","building":"b1","opened":1799999999999,)"
                R"("gameStats":"0123456789abcdef","layout":"0123456789abcdef",)"
                R"("cards":[[120,2,1.25,-3.5]],"end":5400})");

struct VerdictTest : OutcomeFixture {
    void SetUp() override {
        OutcomeFixture::SetUp();
        BattleRecorder::claimIdSTATIC = "c1";
        BattleRecorder::openedSTATIC = 1799999999999;
        BattleRecorder::finishedSTATIC = kReplay;
        put("claims/attacker/c1",
            R"({"building":"b1","buildingName":"Cafe b1","buildingType":"cafe","opened":1})");
        put("allOwnedProperties/ b1",
            R"({"ownerProperty":"rival","buildingName":"Cafe b1","buildingID":"b1","buildingType":"cafe"})");
        put("rival/ownedProperties/b1",
            R"({"buildingID":"b1","buildingName":"Cafe b1","buildingType":"cafe","defenceSet":false})");
        chooseBuilding("b1", "rival");
    }
    void TearDown() override {
        BattleRecorder::claimIdSTATIC.clear();
        BattleRecorder::openedSTATIC = 0;
        BattleRecorder::finishedSTATIC.reset();
        OutcomeFixture::TearDown();
    }
    // Frames until done() holds, for at most a few seconds of the wall clock (the waits are real time).
    template <class F>
    bool until(F done, double wallSeconds = 15) {
        double end = startup::realSeconds() + wallSeconds;
        while (!done() && startup::realSeconds() < end) frames(1);
        return done();
    }
    std::string message() {
        auto* t = engine->find(OutcomeMessage::kTextName);
        return t && t->activeInHierarchy() ? t->getComponent<engine::Text>()->text : "";
    }
    void pressOutcomeBack() {
        engine->find(OutcomeMessage::kBackName)->getComponent<engine::Button>()->press();
    }
};

// Each verdict: the replay is stored under the claim first, the claim is removed once the verdict has
// been read, and the player sees what the verdict says.
TEST_F(VerdictTest, should_send_the_replay_and_end_as_the_verdict_says) {
    struct Case {
        const char* verdict;
        const char* outcome;
        const char* shown;  // "" for a win, which goes to the hub at once
    };
    for (Case c :
         {Case{R"({"result":"won","reason":"","hats":30,"coins":100,"totals":{"hats":70,"coins":300},)"
               R"("matchKey":"k","judgedAt":5,"by":"referee"})",
               "won", ""},
          Case{R"({"result":"refused","reason":"Someone else took this building first","by":"referee"})",
               "refused", "Someone else took this building first"},
          Case{R"({"result":"refused","reason":"","by":"referee"})", "refused",
               GetDataWinBuilding::kNotAccepted}}) {
        SCOPED_TRACE(c.verdict);
        settings.deleteAll();
        G::hasCaptured = false;
        put("claims/attacker/c1", R"({"building":"b1","opened":1})");
        put("verdicts/attacker/c1", "null");
        openBattle();
        win->GetData();
        ASSERT_TRUE(until([&] { return stored("claims/attacker/c1/replay") == kReplay; }));
        EXPECT_EQ(message(), OutcomeMessage::kWaitText);
        EXPECT_FALSE(hubOpen());
        put("verdicts/attacker/c1", c.verdict);  // the referee's judgement
        ASSERT_TRUE(until([&] { return !win->outcome().empty(); }));
        EXPECT_EQ(win->outcome(), c.outcome);
        ASSERT_TRUE(until([&] { return stored("claims/attacker/c1").is_null(); }));
        EXPECT_FALSE(stored("verdicts/attacker/c1").is_null());  // the verdict stays
        if (std::string(c.outcome) == "won") {
            frames(3);
            EXPECT_TRUE(hubOpen());
            EXPECT_TRUE(G::hasCaptured);
            EXPECT_EQ(settings.getInt(R::kGrantedHats), 70);
            EXPECT_EQ(settings.getInt(R::kGrantedCoins), 300);
        } else {
            EXPECT_EQ(message(), c.shown);
            EXPECT_FALSE(hubOpen());
            pressOutcomeBack();
            frames(3);
            EXPECT_TRUE(hubOpen());
            EXPECT_FALSE(G::hasCaptured);
            EXPECT_FALSE(settings.hasKey(R::kGrantedHats));
        }
        // The device wrote no transfer of its own.
        EXPECT_EQ(stored("allOwnedProperties/ b1")["ownerProperty"], "rival");
        EXPECT_TRUE(stored("allPlayedMatches").is_null());
    }
}

// On a slow network the verdict asked for before the wait ran out still counts when it comes.
TEST_F(VerdictTest, should_take_a_verdict_whose_answer_comes_after_the_wait_ran_out) {
    put("verdicts/attacker/c1",
        R"({"result":"won","reason":"","hats":30,"coins":100,"totals":{"hats":70,"coins":300},"by":"referee"})");
    openBattle();
    win->verdictSeconds = 0;  // over at once: only the first ask's answer can bring the verdict
    client->setLatency(2);    // game seconds
    win->GetData();
    ASSERT_TRUE(until([&] { return !win->outcome().empty(); }));
    client->setLatency(0);
    EXPECT_EQ(win->outcome(), "won");
    EXPECT_EQ(stored("allOwnedProperties/ b1")["ownerProperty"], "rival");  // no transfer of its own
}

// No referee answers and the cloud lets the device write: the transfer and the device's own verdict in
// one update, so a referee that starts later sees the claim judged; then the match record.
TEST_F(VerdictTest, should_judge_the_win_itself_when_no_verdict_comes_and_the_cloud_lets_it) {
    openBattle();
    win->verdictSeconds = 0.3;
    win->GetData();
    ASSERT_TRUE(until([&] { return hubOpen(); }));
    EXPECT_EQ(win->outcome(), "won");
    EXPECT_TRUE(G::hasCaptured);
    EXPECT_EQ(stored("allOwnedProperties/ b1")["ownerProperty"], "attacker");
    EXPECT_TRUE(stored("rival/ownedProperties/b1").is_null());
    json verdict = stored("verdicts/attacker/c1");
    EXPECT_EQ(verdict["result"], "won");
    EXPECT_EQ(verdict["by"], "client");
    EXPECT_TRUE(verdict["judgedAt"].is_number()) << verdict.dump();
    EXPECT_FALSE(settings.hasKey(R::kGrantedHats));  // the hub posts the reward itself
    ASSERT_TRUE(until([&] { return stored("allPlayedMatches").is_object(); }));
    EXPECT_EQ(stored("allPlayedMatches").begin().value()["outcomeMatch"], "Winst");
}

// The shipped rules keep the transfer for the referee: the device says so and goes back without it.
TEST_F(VerdictTest, should_say_the_win_waits_for_the_referee_when_the_rules_refuse_the_devices_transfer) {
    restartCloud(/*requireAuth=*/true);  // the shipped rules
    G::userName = signUp();
    useToken();
    BattleRecorder::claimIdSTATIC = "c2";
    put("claims/" + G::userName + "/c2",
        R"({"building":"b1","buildingName":"Cafe b1","buildingType":"cafe","opened":{".sv":"timestamp"}})");
    openBattle();
    win->verdictSeconds = 0.3;
    win->GetData();
    ASSERT_TRUE(until([&] { return !win->outcome().empty(); }));
    EXPECT_EQ(win->outcome(), "waits");
    EXPECT_EQ(message(), GetDataWinBuilding::kWaitsForReferee);
    EXPECT_FALSE(hubOpen());
    EXPECT_FALSE(stored("claims/" + G::userName + "/c2/replay").is_null());  // kept for the referee
    pressOutcomeBack();
    frames(3);
    EXPECT_TRUE(hubOpen());
    EXPECT_FALSE(G::hasCaptured);
    EXPECT_EQ(stored("allOwnedProperties/ b1")["ownerProperty"], "rival");
    EXPECT_TRUE(stored(G::userName + "/ownedProperties").is_null());
    EXPECT_TRUE(stored("verdicts").is_null());
}

// A lost battle: the device's bookkeeping at once, then the replay, the verdict and the way back; with
// no verdict, the device's own verdict and record.
TEST_F(VerdictTest, should_finish_a_lost_battle_under_its_claim_and_go_back_after_the_verdict) {
    for (bool referee : {true, false}) {
        SCOPED_TRACE(referee ? "with a verdict" : "without one");
        put("verdicts", "null");
        put("allPlayedMatches", "null");
        put("claims/attacker/c1", R"({"building":"b1","opened":1})");
        openBattle();
        auto& loss = engine::createObject("LossPanel").addComponent<GetDataLostBuilding>();
        loss.backToMenu =
            engine::Handle<BackToMenuAfterLoss>(&loss.gameObject().addComponent<BackToMenuAfterLoss>());
        loss.verdictSeconds = referee ? 15 : 0.3;
        frames(1);
        loss.GetData();
        ASSERT_TRUE(until([&] { return stored("claims/attacker/c1/replay") == kReplay; }));
        if (referee) {
            EXPECT_FALSE(hubOpen());
            put("verdicts/attacker/c1", R"({"result":"lost","reason":"","by":"referee"})");
        }
        ASSERT_TRUE(until([&] { return hubOpen(); }));
        EXPECT_EQ(loss.verdict(), referee ? "lost" : "none");
        if (referee) {
            EXPECT_TRUE(until([&] { return stored("claims/attacker/c1").is_null(); }));
            EXPECT_TRUE(stored("allPlayedMatches").is_null());  // the referee's to write
        } else {
            EXPECT_EQ(stored("verdicts/attacker/c1")["by"], "client");
            ASSERT_TRUE(until([&] { return stored("allPlayedMatches").is_object(); }));
            EXPECT_EQ(stored("allPlayedMatches").begin().value()["outcomeMatch"], "Verlies");
        }
    }
}

// Records made in one second never replace one another: each takes the next free key of the second.
TEST(MatchRecordKeys, should_number_the_records_of_one_second_from_two_on) {
    struct Case {
        int n;
        const char* key;
    };
    for (Case c :
         {Case{0, "2027-01-04 09:00:00"}, Case{1, "2027-01-04 09:00:00"}, Case{2, "2027-01-04 09:00:00 2"},
          Case{3, "2027-01-04 09:00:00 3"}, Case{12, "2027-01-04 09:00:00 12"}})
        EXPECT_EQ(outcome::matchKeyWithSuffix("2027-01-04 09:00:00", c.n), c.key) << c.n;
}

TEST_F(VerdictTest, should_write_a_match_record_under_the_first_free_key_and_leave_the_others) {
    const std::string stamp = "2027-01-04 09:00:00";
    put("allPlayedMatches/" + stamp, R"({"outcomeMatch":"Winst","attackerName":"first"})");
    put("allPlayedMatches/" + stamp + " 2", R"({"outcomeMatch":"Verlies","attackerName":"second"})");
    // Two devices writing at once both find " 3" free: the second write there is refused by its
    // version and goes on to " 4".
    std::vector<std::string> keys;
    for (const char* who : {"third", "fourth"})
        outcome::writeMatchRecord(
            G::firebaseLinkToBeUsed, stamp, json{{"outcomeMatch", "Winst"}, {"attackerName", who}},
            [&](const std::string& key) { keys.push_back(key); },
            [](const std::string& e) { ADD_FAILURE() << e; });
    ASSERT_TRUE(until([&] { return keys.size() == 2; }));
    json all = stored("allPlayedMatches");
    EXPECT_EQ(all.size(), 4u) << all.dump();
    EXPECT_EQ(all[stamp]["attackerName"], "first");
    EXPECT_EQ(all[stamp + " 2"]["attackerName"], "second");
    EXPECT_TRUE(all.contains(stamp + " 3") && all.contains(stamp + " 4")) << all.dump();
}

TEST(Verdicts, should_read_only_what_is_a_verdict) {
    EXPECT_FALSE(outcome::parseVerdict(json()).has_value());
    EXPECT_FALSE(outcome::parseVerdict(json::parse(R"({"result":"maybe"})")).has_value());
    EXPECT_FALSE(outcome::parseVerdict(json::parse(R"("won")")).has_value());
    auto v = outcome::parseVerdict(json::parse(R"({"result":"won","totals":{"hats":31,"coins":"x"}})"));
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->won());
    EXPECT_EQ(v->totalHats, 31);
    EXPECT_FALSE(v->totalCoins.has_value());  // a grant without both totals is no grant of figures
}

}  // namespace
