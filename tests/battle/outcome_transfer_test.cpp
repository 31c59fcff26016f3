// A won battle the device judges itself (opened without a claim, or with no referee's verdict), passing
// the building to the attacker, against a real wijk-cloud: all or nothing, from the owner fought only
// while the global index still names them, tried again behind the loading screen while the cloud does
// not answer, and kept for the referee when the cloud's rules refuse it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <thread>

#include "battle/SpawningDefence.hpp"
#include "battle/UIScript.hpp"
#include "content/BattleOutcome.hpp"
#include "outcome_fixture.hpp"
#include "state/GoogleLoginFigures.hpp"

using namespace outcometest;

namespace {

const char* kRivalNode =
    R"({"buildingID":"b1","buildingName":"Cafe b1","buildingType":"cafe","defenceSet":true,)"
    R"("characterPositions":{"character0":{"positionX":1,"positionZ":2,"characterSet":0}}})";
const char* kRivalIndex =
    R"({"ownerProperty":"rival","buildingName":"Cafe b1","buildingID":"b1","buildingType":"cafe"})";

struct TransferTest : OutcomeFixture {
    RetryingWrite& transfer() { return *win->transfer; }
    void seedRival() {
        put("rival/ownedProperties/b1", kRivalNode);
        put("rival/ownedProperties/b2",
            R"({"buildingID":"b2","buildingName":"Other","buildingType":"shop","defenceSet":false})");
        put("allOwnedProperties/ b1", kRivalIndex);
        GoogleLoginFigures::displayName = "De Aanvaller";  // the index names the new owner by it
    }
    void expectTransferred() {
        EXPECT_EQ(
            stored(G::userName + "/ownedProperties/b1"),
            json::parse(
                R"({"buildingID":"b1","buildingName":"Cafe b1","buildingType":"cafe","defenceSet":false})"));
        EXPECT_EQ(stored("allOwnedProperties/ b1"), (json{{"ownerProperty", G::userName},
                                                          {"buildingName", "Cafe b1"},
                                                          {"buildingID", "b1"},
                                                          {"buildingType", "cafe"},
                                                          {"ownerName", "De Aanvaller"}}));
        EXPECT_TRUE(stored("rival/ownedProperties/b1").is_null());
        EXPECT_EQ(stored("rival/ownedProperties/b2")["buildingName"], "Other");  // only that building goes
    }
};

TEST_F(TransferTest, should_pass_the_building_and_its_index_entry_and_delete_the_former_owners_node) {
    seedRival();
    chooseBuilding("b1", "rival");
    openBattle();
    win->GetData();
    EXPECT_TRUE(loadingPanel->activeSelf());
    EXPECT_FALSE(dataPanel->activeSelf());
    seconds(1);
    expectTransferred();
    EXPECT_EQ(transfer().attempts(), 1);
    EXPECT_TRUE(G::hasCaptured);
    EXPECT_TRUE(hubOpen());

    win->GetData();  // a second press records nothing more
    seconds(0.5f);
    EXPECT_EQ(transfer().attempts(), 1);
}

// The index names another owner than the one fought (nobody, or another player): someone took the
// building meanwhile. Nothing passes and the owner the index names keeps the building and its defence.
TEST_F(TransferTest, should_refuse_a_building_the_index_gives_to_another_than_the_owner_fought) {
    seedRival();
    for (const char* fought : {"No owner yet", "someoneElse"}) {
        SCOPED_TRACE(fought);
        chooseBuilding("b1", fought);
        openBattle();
        win->GetData();
        seconds(0.5f);
        EXPECT_EQ(win->outcome(), "refused");
        EXPECT_EQ(engine->find(OutcomeMessage::kTextName)->getComponent<engine::Text>()->text,
                  "Someone else took this building first");
        EXPECT_FALSE(transfer().isStored());
        EXPECT_FALSE(G::hasCaptured);
    }
    EXPECT_TRUE(stored(G::userName + "/ownedProperties/b1").is_null());
    EXPECT_EQ(stored("allOwnedProperties/ b1"), json::parse(kRivalIndex));
    EXPECT_EQ(stored("rival/ownedProperties/b1"), json::parse(kRivalNode));
    EXPECT_TRUE(stored("allPlayedMatches").is_null());
}

TEST_F(TransferTest, should_leave_other_players_alone_when_the_index_names_no_owner_or_the_attacker) {
    put("someone/ownedProperties/b7",
        R"({"buildingID":"b7","buildingName":"x","buildingType":"y","defenceSet":true})");
    put("allOwnedProperties/ b8",
        R"({"ownerProperty":"attacker","buildingName":"b8","buildingID":"b8","buildingType":"y"})");
    for (const char* id : {"b7", "b8"}) {
        SCOPED_TRACE(id);
        chooseBuilding(id, "someone");
        openBattle();
        win->GetData();
        seconds(1);
        EXPECT_EQ(stored(std::string("attacker/ownedProperties/") + id)["defenceSet"], false);
        EXPECT_EQ(stored(std::string("allOwnedProperties/ ") + id)["ownerProperty"], "attacker");
        EXPECT_TRUE(transfer().isStored());
    }
    EXPECT_EQ(stored("someone/ownedProperties/b7")["buildingName"], "x");
}

// The cloud's rules refuse the device's own transfer: no more attempts, the player reads that the win
// waits for the referee and goes back without the building; nothing is written.
TEST_F(TransferTest, should_stop_at_a_refusal_and_say_the_win_waits_for_the_referee) {
    seedRival();
    restartCloud(/*requireAuth=*/true);  // refuses every request without a token, then judges by the rules
    G::userName = signUp();
    chooseBuilding("b1", "rival");
    openBattle();
    win->GetData();
    seconds(0.5f);
    EXPECT_EQ(win->outcome(), "waits");
    auto* why = engine->find(OutcomeMessage::kTextName);
    ASSERT_TRUE(why && why->activeInHierarchy());
    EXPECT_EQ(why->getComponent<engine::Text>()->text, GetDataWinBuilding::kWaitsForReferee);
    EXPECT_FALSE(errorShown(""));
    EXPECT_TRUE(loadingPanel->activeSelf());
    EXPECT_FALSE(hubOpen());
    seconds(5);
    EXPECT_EQ(transfer().attempts(), 1);  // a refusal is not tried again
    engine->find(OutcomeMessage::kBackName)->getComponent<engine::Button>()->press();
    seconds(1);
    EXPECT_TRUE(hubOpen());
    EXPECT_FALSE(G::hasCaptured);  // nothing was captured
    EXPECT_FALSE(G::InAttack);
    useToken();
    EXPECT_TRUE(stored(G::userName + "/ownedProperties/b1").is_null());
    EXPECT_EQ(stored("allOwnedProperties/ b1"), json::parse(kRivalIndex));
    EXPECT_EQ(stored("rival/ownedProperties/b1"), json::parse(kRivalNode));
    EXPECT_TRUE(stored("allPlayedMatches").is_null());
}

// A cloud out of reach: the transfer is tried again with growing pauses until the player goes back
// without it; then nothing more is sent. (A late answer that is stored: the next test.)
TEST_F(TransferTest, should_retry_an_unreachable_transfer_until_the_player_goes_back_without_it) {
    seedRival();
    chooseBuilding("b1", "rival");
    openBattle();
    const std::string address = G::firebaseLinkToBeUsed;
    G::firebaseLinkToBeUsed = "http://127.0.0.1:1/";  // nothing listens there
    win->GetData();
    G::firebaseLinkToBeUsed = address;
    seconds(0.5f);
    EXPECT_TRUE(errorShown("Taking over the building failed")) << transfer().lastError();
    EXPECT_TRUE(errorShown("Trying again in 1 s."));
    engine::Time::timeScale = 0.5f;  // a decided battle runs slowly; the pauses are real seconds
    seconds(1);
    engine::Time::timeScale = 1;
    EXPECT_EQ(transfer().attempts(), 2);
    seconds(2);
    EXPECT_EQ(transfer().attempts(), 3);
    EXPECT_EQ(transfer().nextPause(), 8);
    EXPECT_FALSE(G::hasCaptured);
    pressBack();
    seconds(1);
    EXPECT_TRUE(hubOpen());
    EXPECT_FALSE(G::hasCaptured);
    EXPECT_FALSE(G::InAttack);
    seconds(20, 0.1f);
    EXPECT_EQ(transfer().attempts(), 3);
    EXPECT_TRUE(stored("attacker/ownedProperties/b1").is_null());
    EXPECT_EQ(stored("allOwnedProperties/ b1"), json::parse(kRivalIndex));
}

TEST_F(TransferTest, should_take_a_late_answer_after_counting_the_attempt_as_unanswered) {
    seedRival();
    chooseBuilding("b1", "rival");
    openBattle();
    client->setLatency(12);  // every answer comes 12 s late; an attempt counts as unanswered at 10 s
    win->GetData();
    seconds(10.5f, 0.1f);
    EXPECT_TRUE(errorShown("no answer from the cloud"));
    EXPECT_FALSE(hubOpen());
    seconds(16, 0.1f);
    EXPECT_TRUE(transfer().isStored());
    EXPECT_TRUE(hubOpen());
    client->setLatency(0);
    expectTransferred();
}

TEST_F(TransferTest, should_refuse_a_building_id_that_is_no_cloud_key_and_touch_nothing) {
    put("attacker/ownedProperties/b3",
        R"({"buildingID":"b3","buildingName":"Mine","buildingType":"y","defenceSet":true})");
    for (const char* id : {"", "a/b"}) {
        SCOPED_TRACE(id);
        chooseBuilding(id, "rival");
        openBattle();
        win->GetData();
        seconds(0.5f);
        EXPECT_TRUE(errorShown("the building ID"));
        EXPECT_FALSE(transfer().isStored());
    }
    EXPECT_EQ(stored("attacker/ownedProperties")["b3"]["buildingName"], "Mine");
    EXPECT_TRUE(stored("allOwnedProperties").is_null());
}

// Waits (bounded) until the wall clock is early in a second, so two records made now share one.
void earlyInASecond() {
    using namespace std::chrono;
    for (int i = 0; i < 20; ++i) {
        auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() % 1000;
        if (ms < 500) return;
        std::this_thread::sleep_for(milliseconds(60));
    }
}

TEST_F(TransferTest, should_record_each_win_under_the_local_time_and_never_over_another) {
    chooseBuilding("b1", "rival");
    openBattle();
    UIScript::timeInSecondsSTATIC = 61.25f;
    SpawningDefence::coltCountSTATIC = 2;
    SpawningDefence::buffBillCountSTATIC = 1;
    SpawningDefence::marlonCountSTATIC = 1;
    // Both wins inside one wall-clock second; on a busy machine a try may straddle two, so try again.
    std::string key;
    for (int attempt = 0; attempt < 5; ++attempt) {
        put("allPlayedMatches", "null");
        G::buildingName = "Cafe b1";
        earlyInASecond();
        key = GetDataWinBuilding::matchKey();
        winPanel->addComponent<GetDataWinBuilding>().GetData();
        seconds(0.2f);  // the first record is stored
        G::buildingName = "Second";
        winPanel->addComponent<GetDataWinBuilding>().GetData();
        bool sameSecond = GetDataWinBuilding::matchKey() == key;
        seconds(1);
        if (sameSecond) break;
    }
    json matches = stored("allPlayedMatches");
    ASSERT_EQ(matches.size(), 2u) << matches.dump();
    EXPECT_TRUE(std::regex_match(key, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
    EXPECT_EQ(matches[key]["buildingName"], "Cafe b1");
    EXPECT_EQ(matches[key + " 2"],
              json::parse(R"({"buildingName":"Second","buildingType":"cafe","attackerName":"attacker",)"
                          R"("defenderName":"rival","outcomeMatch":"Winst","time":61.25,"coltCount":2,)"
                          R"("buffBillCount":1,"marlonCount":1})"));
    UIScript::timeInSecondsSTATIC = 0;
    SpawningDefence::coltCountSTATIC = SpawningDefence::buffBillCountSTATIC =
        SpawningDefence::marlonCountSTATIC = 0;
}

// The shipped battle scene won against a cloud that refuses the transfer or takes it, with the attacked
// building on the map: the map building counts as taken only when the cloud holds the transfer.
struct WonBattle : WriteFixture {
    void SetUp() override {
        WriteFixture::SetUp();
        engine->scenes().add("Mapbox", [](engine::Scene&) { engine::createObject("b1").tag = "Building"; });
        engine->scenes().add("Aanval30", content::buildGameBattleScene);
        engine->scenes().loadNow("Mapbox", engine::LoadMode::Single);
    }
    std::string mapTag() { return engine->find("b1")->tag; }
    // Enters the battle on b1, takes the Don off the field and presses the win panel's control.
    void winAndPress() {
        G::buildingIDattack = "b1", G::buildingName = "Cafe b1", G::buildingType = "cafe";
        G::ownerProperty = "rival";
        engine->scenes().loadNow("Aanval30", engine::LoadMode::Additive);
        untilTheClockRuns();
        engine::destroy(engine::findWithTag("Don"));
        frames(2);
        auto* panel = engine->find("WinPanel");
        ASSERT_TRUE(panel && panel->activeInHierarchy());
        engine->find("WinButton")->getComponent<engine::Button>()->press();
        seconds(0.5f);
    }
};

TEST_F(WonBattle, should_leave_the_map_building_to_attack_when_the_player_goes_back_without_it) {
    put("allOwnedProperties/ b1", kRivalIndex);
    restartCloud(/*requireAuth=*/true);  // no token: the transfer is refused
    G::userName = signUp();
    SpawningDefence::providedLayout = std::vector<CharacterPosition>{};  // nor could the layout be read
    winAndPress();
    ASSERT_EQ(engine->find(OutcomeMessage::kTextName)->getComponent<engine::Text>()->text,
              GetDataWinBuilding::kWaitsForReferee);
    EXPECT_EQ(mapTag(), "Building");
    engine->find(OutcomeMessage::kBackName)->getComponent<engine::Button>()->press();
    seconds(1);
    EXPECT_TRUE(hubOpen());
    EXPECT_EQ(mapTag(), "Building");
}

TEST_F(WonBattle, should_mark_the_map_building_taken_once_the_cloud_holds_the_transfer) {
    G::userName = "attacker";
    winAndPress();
    seconds(0.5f);
    EXPECT_TRUE(hubOpen());
    EXPECT_EQ(stored("allOwnedProperties/ b1")["ownerProperty"], "attacker");
    EXPECT_EQ(mapTag(), "spuitgebouwtje");
}

TEST(MatchKey, should_be_the_local_date_and_time) {
    const char* old = std::getenv("TZ");
    std::string saved = old ? old : "";
    setenv("TZ", "CET-1", 1);  // one hour east of UTC, no summer time
    tzset();
    EXPECT_EQ(GetDataWinBuilding::matchKey(1614776709), "2021-03-03 14:05:09");  // 13:05:09 UTC
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace
