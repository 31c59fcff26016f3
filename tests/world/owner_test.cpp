// Who owns a building, as the nearby rows and the map's floating panel show it and as their attack
// controls hand it to the battle: the index's owner, else a root-level record's, else nobody. Against a
// real wijk-cloud, with the hub's lists and the map's building template as the game builds them.
#include <gtest/gtest.h>

#include <algorithm>

#include "content/MapScene.hpp"
#include "hub_fixture.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/ui_controls.hpp"
#include "startup/ToAanval30.hpp"
#include "world/BuildingPanelOwner.hpp"
#include "world/ClosestBuilding.hpp"
#include "world/ToggleBuildingPanel.hpp"

using namespace engine;
using G = GlobalVariablesState;

namespace {

struct OwnerTest : worldtest::HubFixture {
    // The hub's lists and the player with the nearby search, which collects within 10 units.
    void buildHubWithPlayer() {
        buildHub();
        createObject("Player").addComponent<ClosestBuilding>();
        GameDataStats::lv1wsDon = 100;
    }
    // A map building from the map's own template: name = ID, the panel's first label its name.
    GameObject& mapBuilding(const std::string& id, Vector3 at = {1, 0, 1}) {
        GameObject& b = content::buildingTemplate().instantiate(nullptr);
        b.name = id;
        b.transform().localPosition = at;
        b.find("PanelPivot/Panel/BuildingName")->getComponent<Text>()->text = "Name of " + id;
        b.find("PanelPivot/Panel/BuildingType")->getComponent<Text>()->text = "shop";
        return b;
    }
    GameObject* nearbyRow(const std::string& id) {
        for (GameObject* r : rows("NearbyList"))
            if (text(r, "BuildingID") == id) return r;
        return nullptr;
    }
};

// An index entry and a root-level record in the cloud's own form.
std::string indexEntry(const std::string& id, const std::string& owner) {
    return R"({"ownerProperty": ")" + owner + R"(", "buildingName": "Name of )" + id +
           R"(", "buildingID": ")" + id + R"(", "buildingType": "shop", "ownerName": "Shown )" + owner +
           R"("})";
}
std::string rootRecord(const std::string& owner) {
    return R"({"ownerProperty": ")" + owner + R"(", "dailyEarnings": 10})";
}

}  // namespace

// Each building comes inside the radius in turn and gets a nearby row; its panel is opened on the map.
// The row and the panel show the same owner, and what their attack controls copy into the shared
// state (what the battle's defence, the transfer and the match record read) is that owner.
TEST_F(OwnerTest, should_show_and_hand_over_the_owner_the_index_names_else_the_root_record_names) {
    struct Case {
        const char* what;
        const char* id;
        const char* index;      // the index entry's owner; nullptr: no entry
        const char* root;       // the root-level record's owner; nullptr: no record
        const char* shown;      // on the row and the panel; nullptr: no row, "Your building" on the panel
        bool attack;            // the attack control can be used (and hands over `shown`)
        const char* name = nullptr;  // the row's shown owner: the index's ownerName, else the name read
        bool captured = false;  // the player took it in this run (the owned list holds it)
    };
    const Case cases[] = {
        {"neither", "w1", nullptr, nullptr, "No owner yet", true, "No owner yet"},
        {"the index only", "w2", "playerB", nullptr, "playerB", true, "Shown playerB"},
        {"a root record only", "w3", nullptr, "placedOutside", "placedOutside", true, "Outside Player"},
        {"both: the index holds", "w4", "playerB", "placedOutside", "playerB", true, "Shown playerB"},
        {"an index entry naming nobody", "w5", "", "placedOutside", "placedOutside", true, "Outside Player"},
        {"the player's own in the index", "w6", "me", "placedOutside", nullptr, false},
        {"an owner that is no player key", "w7", "x/ownedProperties", nullptr, "Asking who owns it...",
         false, "Asking who owns it..."},
        {"captured in this run, the index not yet read", "w8", "playerB", nullptr, nullptr, false, nullptr, true},
    };
    put("placedOutside/playerData/displayName", R"("Outside Player")");
    for (const Case& c : cases) {
        if (c.index) put(std::string("allOwnedProperties/ ") + c.id, indexEntry(c.id, c.index));
        if (c.root) put(c.id, rootRecord(c.root));
    }
    buildHubWithPlayer();
    seconds(3.2f);  // the nearby list is ready
    std::vector<GameObject*> buildings;
    for (const Case& c : cases) {
        if (c.captured)
            ListController::ownedBuildings.push_back({c.id, "Name of " + std::string(c.id), "shop", false});
        buildings.push_back(&mapBuilding(c.id));
        frames(4);  // collected, offered a row, its owner read (index, then root)
    }

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        GameObject* row = nearbyRow(c.id);
        ASSERT_EQ(row != nullptr, c.shown != nullptr) << "a row of the player's own building goes";
        if (row) {
            EXPECT_EQ(text(row, "Owner"), c.shown);
            EXPECT_EQ(text(row, "OwnerName"), c.name);
            auto* attack = row->find("AttackButton")->getComponent<Button>();
            EXPECT_EQ(attack->interactable, c.attack);
            // A press as the player makes it: only a known owner is handed over.
            G::ownerProperty = "untouched";
            attack->press();
            EXPECT_EQ(G::ownerProperty, c.attack ? c.shown : "untouched");
            G::InAttack = false;
        }

        GameObject& b = *buildings[i];
        GameObject* panel = b.find("PanelPivot/Panel");
        EXPECT_EQ(text(panel, "Owner"), "Owner building:") << "closed: left alone";
        b.getComponent<ToggleBuildingPanel>()->booleanBuilding = true;
        frames(3);
        EXPECT_EQ(text(panel, "Owner"), c.shown ? c.shown : BuildingPanelOwner::kOwn);
        EXPECT_EQ(text(panel, "OwnerShown"), c.shown ? c.name : BuildingPanelOwner::kOwn);
        EXPECT_EQ(panel->find("AttackButton")->activeSelf(), c.attack);
        if (c.attack) {
            G::ownerProperty = "untouched";
            panel->getComponent<ToAanval30>()->popupvoid();
            EXPECT_EQ(G::ownerProperty, c.shown);
            G::InAttack = false;
        }
        b.getComponent<ToggleBuildingPanel>()->booleanBuilding = false;
        frames(1);
    }
}

// Until the owner's answer is in, a row and a panel say that they are asking and offer no attack; a
// failed read is asked again. The panel asks afresh each time it opens: a building taken meanwhile
// shows its new owner.
TEST_F(OwnerTest, should_wait_for_the_owner_before_offering_an_attack_and_ask_again) {
    put("allOwnedProperties/ w1", indexEntry("w1", "playerB"));
    buildHubWithPlayer();
    seconds(3.2f);
    client->setLatency(1);  // every answer a second late
    GameObject& b = mapBuilding("w1");
    frames(3);
    GameObject* row = nearbyRow("w1");
    ASSERT_TRUE(row);
    EXPECT_EQ(text(row, "Owner"), "Asking who owns it...");
    EXPECT_FALSE(row->find("AttackButton")->getComponent<Button>()->interactable);
    b.getComponent<ToggleBuildingPanel>()->booleanBuilding = true;
    frames(2);
    GameObject* panel = b.find("PanelPivot/Panel");
    EXPECT_EQ(text(panel, "Owner"), BuildingPanelOwner::kAsking);
    EXPECT_FALSE(panel->find("AttackButton")->activeSelf());
    seconds(1.2f);
    EXPECT_EQ(text(row, "Owner"), "playerB");
    EXPECT_TRUE(row->find("AttackButton")->getComponent<Button>()->interactable);
    EXPECT_EQ(text(panel, "Owner"), "playerB");
    EXPECT_TRUE(panel->find("AttackButton")->activeSelf());
    client->setLatency(0);

    // Taken by another player while the panel was closed: the next opening shows the new owner.
    b.getComponent<ToggleBuildingPanel>()->booleanBuilding = false;
    frames(1);
    put("allOwnedProperties/ w1", indexEntry("w1", "playerC"));
    b.getComponent<ToggleBuildingPanel>()->booleanBuilding = true;
    frames(3);
    EXPECT_EQ(text(panel, "Owner"), "playerC");

    // A cloud that cannot be reached: asking, no attack, and asked again until it answers.
    b.getComponent<ToggleBuildingPanel>()->booleanBuilding = false;
    frames(1);
    put("allOwnedProperties/ w1", indexEntry("w1", "playerD"));
    std::string base = G::firebaseLinkToBeUsed;
    DatabaseHandler::resetForTests();
    G::firebaseLinkToBeUsed = "http://127.0.0.1:1/";  // nothing listens there
    b.getComponent<ToggleBuildingPanel>()->booleanBuilding = true;
    frames(3);
    EXPECT_EQ(text(panel, "Owner"), BuildingPanelOwner::kAsking);
    EXPECT_FALSE(panel->find("AttackButton")->activeSelf());
    DatabaseHandler::resetForTests();
    G::firebaseLinkToBeUsed = base;
    seconds(2.5f);
    EXPECT_EQ(text(panel, "Owner"), "playerD");
    EXPECT_TRUE(panel->find("AttackButton")->activeSelf());
}

// The nearby list asks for the owner of each of its buildings alone, never for the whole index.
TEST_F(OwnerTest, should_read_the_owners_of_nearby_buildings_one_building_at_a_time) {
    put("allOwnedProperties/ w2", indexEntry("w2", "playerB"));
    put("allOwnedProperties/ w9", indexEntry("w9", "playerC"));  // far away: never asked for
    buildHubWithPlayer();
    seconds(3.2f);
    log::Capture log;  // the cloud's access log goes to the process log
    mapBuilding("w9", {40, 0, 0});
    for (const char* id : {"w1", "w2", "w3"}) {
        mapBuilding(id);
        frames(4);
    }
    ASSERT_EQ(rows("NearbyList").size(), 3u);
    auto count = [&](const std::string& part) {  // the cloud's lines: "GET <path> <status> ..."
        auto lines = log.lines();
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            auto at = l.find("GET /");
            return at != std::string::npos && l.find(part, at) != std::string::npos;
        });
    };
    EXPECT_EQ(count("/allOwnedProperties.json"), 0) << "the whole index";
    for (const char* id : {"w1", "w2", "w3"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(count(std::string("/allOwnedProperties/%20") + id + ".json"), 1);
    }
    // The root-level record only where the index has no entry.
    EXPECT_EQ(count("/w1.json"), 1);
    EXPECT_EQ(count("/w2.json"), 0);
    EXPECT_EQ(count("/w3.json"), 1);
    EXPECT_EQ(count("w9"), 0);
}
