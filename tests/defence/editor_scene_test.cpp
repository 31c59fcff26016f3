// The editor scene as shipped, against a real wijk-cloud: the stored layout comes back editable and
// paid for, and what is saved is what the owner sees.

#include <gtest/gtest.h>

#include "battle/outcome_fixture.hpp"
#include "content/Scenes.hpp"
#include "defence/DefenceDragOnField.hpp"
#include "defence/DefenceUIScript.hpp"
#include "platform/engine/input.hpp"
#include "platform/engine/ui_controls.hpp"
#include "state/GameDataStats.hpp"

using namespace outcometest;
using namespace engine;

namespace {

// Stores one building with two defenders before each test and registers the scene, but leaves
// loading to the test, since the moment of saving after the load is part of what is checked.
struct EditorSceneTest : WriteFixture {
    void SetUp() override {
        // The base set-up comes first: the lines below rely on its engine and its store.
        WriteFixture::SetUp();
        G::userName = G::ownerProperty = "owner";
        G::buildingIDattack = G::buildingIDdefence = "b1";
        G::buildingName = "Cafe b1";
        G::buildingType = "cafe";
        // The key is a blank and the building ID, the same form the ownership entry has when an
        // attack is won.
        put("allOwnedProperties/ b1",
            R"({"ownerProperty":"owner","buildingName":"Cafe b1","buildingID":"b1","buildingType":"cafe"})");
        // Set 0 comes back as the Colt and set 1 as the BuffBill, in that order in placed().
        put("owner/ownedProperties/b1",
            R"({"buildingID":"b1","buildingName":"Cafe b1","buildingType":"cafe","defenceSet":true,)"
            R"("characterPositions":{"character0":{"positionX":1.5,"positionZ":2,"characterSet":0},)"
            R"("character1":{"positionX":-2,"positionZ":4.25,"characterSet":1}}})");
        engine->scenes().add("DefenceSceneNew", content::buildEditorScene);
    }
    void TearDown() override {
        // Input is static and outlasts the fixture, so a button still held after a failed
        // assertion would leak into the next test.
        Input::reset();
        WriteFixture::TearDown();
    }
    std::vector<GameObject*> placed() { return findAllWithTag("SaveDefenceToFirebase"); }
    std::string budgetText() { return engine->find("ElixerText")->getComponent<Text>()->text; }
};

TEST_F(EditorSceneTest, should_bring_the_stored_layout_back_editable_and_save_what_is_left_of_it) {
    engine->scenes().loadNow("DefenceSceneNew", LoadMode::Single);
    // The layout appears some time after the load; at 0.3 s, in the next test, nothing is placed
    // yet.
    seconds(2.2f);
    ASSERT_EQ(placed().size(), 2u);
    GameObject& colt = *placed()[0];
    // Only x and z come from the store. The height is not part of a stored position.
    EXPECT_EQ(colt.transform().localPosition, (Vector3{1.5f, -6.08999f, 2}));
    auto* drag = colt.child(0)->getComponent<DefenceDragOnField>();
    ASSERT_NE(drag, nullptr);
    // This flag makes the refund 3 points instead of the card's cost.
    EXPECT_TRUE(drag->existingDefence);
    EXPECT_EQ(drag->SpawningObjectName, "D6");
    EXPECT_EQ(budgetText(), "14");  // 3 points for each stored defender

    // The BuffBill (a cost-5 card) pulled back over the border line gives back 3.
    auto* buffBill = placed()[1]->child(0)->getComponent<DefenceDragOnField>();
    Input::queueButton(0, true);
    frames(1);
    buffBill->onMouseDown();
    // The z of -8 is far behind the line, so this is a removal and not a drop within the margin.
    placed()[1]->transform().setPosition({-2, -5.4f, -8});
    frames(1);
    buffBill->onMouseUp();
    Input::queueButton(0, false);
    frames(2);
    EXPECT_EQ(placed().size(), 1u);
    // 14 + 3 = 17; refunding the card's cost would give 19.
    EXPECT_EQ(budgetText(), "17");

    engine->find("SaveButton")->getComponent<Button>()->press();
    seconds(1.5f);
    // Comparing the whole node also proves that character1 is gone from the store, not merely left
    // unwritten.
    EXPECT_EQ(stored("owner/ownedProperties/b1/characterPositions"),
              json::parse(R"({"character0":{"positionX":1.5,"positionZ":2,"characterSet":0}})"));
    EXPECT_TRUE(hubOpen());
}

TEST_F(EditorSceneTest, should_keep_the_stored_layout_when_saved_before_it_is_placed) {
    // Save is the editor's only way out: an owner who leaves at once must not wipe the defence.
    engine->scenes().loadNow("DefenceSceneNew", LoadMode::Single);
    seconds(0.3f);
    // Guards the premise: with defenders already placed, this would repeat the test above.
    ASSERT_TRUE(placed().empty());
    engine->find("SaveButton")->getComponent<Button>()->press();
    seconds(3.5f);
    // Equal to what SetUp stored, though the save was pressed while the scene held no defenders.
    EXPECT_EQ(stored("owner/ownedProperties/b1/characterPositions"),
              json::parse(R"({"character0":{"positionX":1.5,"positionZ":2,"characterSet":0},)"
                          R"("character1":{"positionX":-2,"positionZ":4.25,"characterSet":1}})"));
    EXPECT_TRUE(hubOpen());
}

TEST_F(EditorSceneTest, should_show_the_cloud_balance_in_the_details_when_the_hub_never_had_it) {
    // An editor opened within 3 s of the hub's start: the hub never fetched the balance.
    GameDataStats::lv1hpBuffBill = GameDataStats::hpBuffBill = 0;
    GameDataStats::lv1wsBuffBill = GameDataStats::wsBuffBill = 0;
    DefenceDragOnField::characterSelect = "BuffBill";
    engine->scenes().loadNow("DefenceSceneNew", LoadMode::Single);
    GameObject* details = engine->find("EditorOverlay")->find("DetailsPanel");
    ASSERT_NE(details, nullptr);
    details->setActive(true);
    seconds(3.5f);
    int hp = stored("GameStats").value("lv1hpBuffBill", 0);
    // A missing statistic reads as 0, and a panel showing "0" would then pass the next check
    // without any balance fetched.
    ASSERT_GT(hp, 0);
    EXPECT_EQ(details->find("HealthPoints")->getComponent<Text>()->text, std::to_string(hp));
    // A speed of 0 would read "SLOW (0)". The category depends on the stored balance, so only that
    // text is ruled out.
    EXPECT_NE(details->find("WalkingSpeed")->getComponent<Text>()->text, "SLOW (0)");
}

}  // namespace
