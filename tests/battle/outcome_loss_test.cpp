// A lost battle: its match record in the beta database, the building onto the waiting list and the
// device settings store, against a real wijk-cloud.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "outcome/GetDataLostBuilding.hpp"
#include "battle/UIScript.hpp"
#include "outcome/VERLIES.hpp"
#include "content/BattleOutcome.hpp"
#include "outcome_fixture.hpp"
#include "platform/account/GameServicesAccount.hpp"
#include "world/ListControllerSurrounding.hpp"
#include "world/ListControllerWaiting.hpp"
#include "world/OneLineText.hpp"
#include "world/Wachten.hpp"

using namespace outcometest;
using namespace engine;

namespace {

struct LossTest : WriteFixture {
    ListControllerWaiting* waiting = nullptr;

    void SetUp() override {
        WriteFixture::SetUp();
        G::userName = "attacker";
        G::buildingName = "Cafe Zuid";
        G::ownerProperty = "No owner yet";
        account::GameServicesAccount::setUserName("Speler Een");
        engine->scenes().add("Aanval30", [](Scene&) {});
    }

    // The battle's loss panel: a nearby row describing the building and, hidden, a waiting list.
    GetDataLostBuilding& battle(bool withWaitingList, const std::string& buildingID = "w42",
                                const std::string& name = "Cafe Zuid") {
        engine->scenes().loadNow("Aanval30", LoadMode::Single);
        GameObject& row = createObject("NearbyRow");
        auto& item = row.addComponent<ListItemControllerSurrounding>();
        auto label = [&](const char* called, const std::string& text) {
            auto& t = createObject(called, &row).addComponent<Text>();
            t.text = text;
            return Handle<Text>(&t);
        };
        item.Location = label("Location", name);
        item.BuildingID = label("BuildingID", buildingID);
        item.BuildingType = label("BuildingType", "cafe");
        if (withWaitingList) {
            GameObject& list = createObject("WaitingList");
            list.tag = "WaitingContent";
            waiting = &list.addComponent<ListControllerWaiting>();
            list.setActive(false);
        }
        auto& loss = createObject("LossPanel").addComponent<GetDataLostBuilding>();
        loss.dataPanel = Handle<GameObject>(&row);
        frames(1);
        return loss;
    }
};

TEST_F(LossTest, should_record_the_loss_and_keep_each_lost_building_for_the_waiting_list) {
    GetDataLostBuilding& loss = battle(true);
    loss.GetData();
    frames(2);
    EXPECT_EQ(settings.getInt("numberOfBuildings"), 1);
    EXPECT_EQ(settings.getString("attackedBuilding1"), "Cafe Zuid");
    EXPECT_EQ(settings.getString("attackedBuildingID1"), "w42") << "its ID beside it";
    EXPECT_EQ(settings.getString("attackedBuildingType1"), "cafe") << "and its type";
    EXPECT_EQ(waiting->waitingArray.size(), 1u);
    EXPECT_EQ(engine->find("NearbyRow"), nullptr);  // the row is gone
    json matches = stored("allPlayedMatches");
    ASSERT_EQ(matches.size(), 1u);
    for (const auto& [key, match] : matches.items())
        EXPECT_EQ(match, json::parse(R"({"buildingName":"Cafe Zuid","attackerName":"Speler Een",)"
                                     R"("defenderName":"No owner yet","outcomeMatch":"Verlies"})"));
}

// One saved loss per building, however often it is lost against, in one run or after a restart (the
// settings kept by an earlier run); the building's cool-down starts over.
TEST_F(LossTest, should_keep_one_saved_loss_per_building_and_rest_it_anew_when_lost_against_again) {
    struct Loss {
        const char *id, *name;
    };
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> kept;  // (ID, name) saved by an earlier run
        std::vector<Loss> losses;
        std::vector<std::pair<std::string, std::string>> saved;  // (ID, name) under 1, 2, ... afterwards
    };
    const Case cases[] = {
        {"the same building twice", {}, {{"w42", "Cafe Zuid"}, {"w42", "Cafe Zuid"}}, {{"w42", "Cafe Zuid"}}},
        {"two buildings", {}, {{"w42", "Cafe Zuid"}, {"w7", "Garage"}, {"w42", "Cafe Zuid"}},
         {{"w42", "Cafe Zuid"}, {"w7", "Garage"}}},
        {"two of one name on different maps", {}, {{"w42", "Building 14"}, {"n9", "Building 14"}},
         {{"w42", "Building 14"}, {"n9", "Building 14"}}},
        {"after a restart", {{"w7", "Garage"}, {"w42", "Cafe Zuid"}}, {{"w42", "Cafe Zuid"}},
         {{"w7", "Garage"}, {"w42", "Cafe Zuid"}}},
        {"kept before IDs were", {{"", "Cafe Zuid"}}, {{"w42", "Cafe Zuid"}}, {{"w42", "Cafe Zuid"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings.deleteAll();
        settings.setInt("numberOfBuildings", static_cast<int>(c.kept.size()));
        for (int i = 1; const auto& [id, name] : c.kept) {
            settings.setString("attackedBuilding" + std::to_string(i), name);
            settings.setString("attackedBuildingID" + std::to_string(i++), id);
        }
        for (const Loss& l : c.losses) {
            GetDataLostBuilding& loss = battle(true, l.id, l.name);
            GameObject& mapBuilding = createObject(l.id);  // resting, part way through its cool-down
            mapBuilding.tag = "Wachten";
            auto& rest = mapBuilding.addComponent<Wachten>();
            frames(1);
            rest.counter = 10;
            loss.GetData();
            EXPECT_EQ(rest.counter, Wachten::kInitialCounter) << l.id << " rests the full time again";
            frames(1);
        }
        EXPECT_EQ(settings.getInt("numberOfBuildings"), static_cast<int>(c.saved.size()));
        for (int i = 1; const auto& [id, name] : c.saved) {
            EXPECT_EQ(settings.getString("attackedBuildingID" + std::to_string(i)), id) << i;
            EXPECT_EQ(settings.getString("attackedBuilding" + std::to_string(i++)), name);
        }
    }
}

// A damaged count in the store gives way: the loss is kept as the first saved name, where the waiting
// list reads it.
TEST_F(LossTest, should_count_on_from_the_names_saved_when_the_stored_count_is_damaged) {
    for (int bad : {2000000000, INT_MAX, -3}) {
        SCOPED_TRACE(bad);
        settings.deleteAll();
        settings.setInt("numberOfBuildings", bad);
        battle(true).GetData();
        frames(2);
        EXPECT_EQ(settings.getInt("numberOfBuildings"), 1);
        EXPECT_EQ(settings.getString("attackedBuilding1"), "Cafe Zuid");
    }
}

TEST_F(LossTest, should_record_only_the_match_without_a_waiting_list_and_always_in_the_beta_database) {
    GetDataLostBuilding& loss = battle(false);
    G::firebaseLinkToBeUsed = "http://127.0.0.1:9/";  // not the beta database
    loss.GetData();
    frames(2);
    EXPECT_EQ(stored("allPlayedMatches").size(), 1u);
    EXPECT_FALSE(settings.hasKey("numberOfBuildings"));
    EXPECT_NE(engine->find("NearbyRow"), nullptr);
}

// The loss record is not lost to a cloud that refuses it: it is tried again with growing pauses, the
// hub opening once it is stored; or the player goes back without it and nothing more is sent.
TEST_F(LossTest, should_retry_a_refused_loss_record_and_go_back_once_it_is_stored_or_given_up) {
    for (bool giveUp : {true, false}) {
        SCOPED_TRACE(giveUp ? "given up" : "stored");
        // Refuses every request without a token; a signed-in player records matches itself (where no
        // referee runs; the shipped rules leave match records to the referee).
        restartCloud(/*requireAuth=*/true, R"({"rules": {".read": "auth != null", ".write": "auth != null"}})");
        signUp();
        client->setAuthToken("");
        GetDataLostBuilding& loss = battle(true);
        loss.backToMenu = Handle<BackToMenuAfterLoss>(&loss.gameObject().addComponent<BackToMenuAfterLoss>());
        loss.GetData();
        seconds(0.5f);
        ASSERT_TRUE(loss.record);
        EXPECT_TRUE(errorShown("Recording the match failed: ")) << loss.record->lastError();
        EXPECT_TRUE(errorShown("the cloud did not allow it"));  // the refusal's own text is for the log
        EXPECT_FALSE(errorShown("Permission denied"));
        EXPECT_FALSE(hubOpen());
        EXPECT_EQ(settings.getString("attackedBuilding1"), "Cafe Zuid");  // the waiting list does not wait
        seconds(1.2f);
        EXPECT_EQ(loss.record->attempts(), 2);
        if (giveUp) {
            pressBack();
            useToken();
            seconds(10, 0.1f);
            EXPECT_EQ(loss.record->attempts(), 2);
            EXPECT_TRUE(stored("allPlayedMatches").is_null());
        } else {
            useToken();
            seconds(2.5f);
            EXPECT_TRUE(loss.record->isStored());
            EXPECT_EQ(loss.record->attempts(), 3);
            EXPECT_EQ(stored("allPlayedMatches").size(), 1u);
        }
        EXPECT_TRUE(hubOpen());
        settings.deleteKey("numberOfBuildings");
        settings.deleteKey("attackedBuilding1");
    }
}

}  // namespace

// The shipped battle scene lost against a cloud that refuses the loss record: the loss panel, shown
// in every frame after a loss, says why inside itself and offers the one way back in place of its
// control.
struct LostBattle : WriteFixture {
    void SetUp() override {
        WriteFixture::SetUp();
        engine->scenes().add("Aanval30", content::buildGameBattleScene);
    }
};

TEST_F(LostBattle, should_say_why_a_refused_loss_record_waits_inside_the_loss_panel) {
    restartCloud(/*requireAuth=*/true);  // no token: the record is refused
    G::userName = signUp();
    G::buildingIDattack = "b1", G::buildingName = "Cafe b1", G::ownerProperty = "rival";
    SpawningDefence::providedLayout = std::vector<CharacterPosition>{};  // nor could the layout be read
    engine->scenes().loadNow("Aanval30", LoadMode::Single);
    untilTheClockRuns();
    UIScript::instance->timeInSeconds = 0.05f;  // the clock runs out
    frames(2);
    GameObject* panel = engine->find("LosePanel");
    ASSERT_TRUE(panel && panel->activeInHierarchy());
    engine->find("LossButton")->getComponent<Button>()->press();
    seconds(0.5f);
    ASSERT_TRUE(errorShown("Recording the match failed"));
    EXPECT_FALSE(engine->find("LossButton"));  // pressed once, it records nothing more
    // The reason lies inside the panel, and all its lines fit the reason's rectangle.
    auto* why = engine->find(RetryingWrite::kErrorTextName)->getComponent<Text>();
    Rect inPanel = RectTransform::of(*panel).screenRect(), own = RectTransform::of(why->gameObject()).screenRect();
    EXPECT_TRUE(own.x >= inPanel.x && own.y >= inPanel.y && own.xMax() <= inPanel.xMax() &&
                own.yMax() <= inPanel.yMax());
    float lines = 0;
    std::string rest = why->text;
    for (std::size_t nl; !rest.empty(); rest = nl == std::string::npos ? "" : rest.substr(nl + 1)) {
        nl = rest.find('\n');
        lines += std::ceil(OneLineText::widthOf(rest.substr(0, nl), why->fontSize) / own.width);
    }
    EXPECT_LE(lines * why->fontSize * 1.2f, own.height) << why->text;
    pressBack();
    seconds(1);
    EXPECT_TRUE(hubOpen());
}
