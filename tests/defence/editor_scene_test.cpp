// The editor scene as shipped, against a real wijk-cloud: the stored layout comes back editable and
// paid for, and what is saved is what the owner sees.

#include <gtest/gtest.h>

#include "battle/outcome_fixture.hpp"
#include "content/BattleUnits.hpp"
#include "content/Scenes.hpp"
#include "defence/CharacterPositionsSave.hpp"
#include "defence/DefenceDragOnField.hpp"
#include "defence/DefenceUIScript.hpp"
#include "platform/engine/camera.hpp"
#include "platform/engine/input.hpp"
#include "platform/engine/input_driver.hpp"
#include "platform/engine/ui_controls.hpp"
#include "state/DefenceTable.hpp"
#include "state/GameDataStats.hpp"

using namespace outcometest;
using namespace engine;

namespace {

struct EditorSceneTest : WriteFixture {
    void SetUp() override {
        WriteFixture::SetUp();
        G::userName = G::ownerProperty = "owner";
        G::buildingIDattack = G::buildingIDdefence = "b1";
        G::buildingName = "Cafe b1";
        G::buildingType = "cafe";
        put("allOwnedProperties/ b1",
            R"({"ownerProperty":"owner","buildingName":"Cafe b1","buildingID":"b1","buildingType":"cafe"})");
        put("owner/ownedProperties/b1",
            R"({"buildingID":"b1","buildingName":"Cafe b1","buildingType":"cafe","defenceSet":true,)"
            R"("characterPositions":{"character0":{"positionX":1.5,"positionZ":2,"characterSet":0},)"
            R"("character1":{"positionX":-2,"positionZ":4.25,"characterSet":1}}})");
        engine->scenes().add("DefenceSceneNew", content::buildEditorScene);
    }
    void TearDown() override {
        Input::reset();
        WriteFixture::TearDown();
    }
    std::vector<GameObject*> placed() { return findAllWithTag("SaveDefenceToFirebase"); }
    std::string budgetText() { return engine->find("ElixerText")->getComponent<Text>()->text; }
    GameObject& problemLine() { return *engine->find("EditorCanvas")->find("DefenceProblem"); }

    Vector2 screenOf(Vector3 world) {
        Vector3 p = Camera::main()->worldToScreenPoint(world);
        return {p.x, p.y};
    }
    // Drags a tray card with the pointer to world (x, z) on the field and lets go.
    void playCard(const std::string& look, float x, float z) {
        GameObject& card = *InputDriver::findShown("Card" + look);
        InputDriver::drag(*InputDriver::screenPointOf(card), screenOf({x, card.transform().position().y, z}));
        frames(12);
    }
    // Drags a placed defender by its body back over the border line to the tray and lets go.
    void pullBack(GameObject& defender) {
        Vector3 body = defender.child(0)->transform().position() + Vector3{0, 1.5f, 0};
        InputDriver::drag(screenOf(body), screenOf({body.x, body.y, -7.5f}));
        frames(12);
    }
};

TEST_F(EditorSceneTest, should_bring_the_stored_layout_back_editable_and_save_what_is_left_of_it) {
    engine->scenes().loadNow("DefenceSceneNew", LoadMode::Single);
    seconds(2.2f);
    ASSERT_EQ(placed().size(), 2u);
    GameObject& colt = *placed()[0];
    EXPECT_EQ(colt.transform().localPosition, (Vector3{1.5f, -6.08999f, 2}));
    auto* drag = colt.child(0)->getComponent<DefenceDragOnField>();
    ASSERT_NE(drag, nullptr);
    EXPECT_TRUE(drag->existingDefence);
    EXPECT_EQ(drag->SpawningObjectName, "D6");
    EXPECT_EQ(budgetText(), "12");  // each stored defender at its kind's cost: a Colt 3, a BuffBill 5

    // The BuffBill pulled back over the border line gives its cost back.
    auto* buffBill = placed()[1]->child(0)->getComponent<DefenceDragOnField>();
    Input::queueButton(0, true);
    frames(1);
    buffBill->onMouseDown();
    placed()[1]->transform().setPosition({-2, -5.4f, -8});
    frames(1);
    buffBill->onMouseUp();
    Input::queueButton(0, false);
    frames(2);
    EXPECT_EQ(placed().size(), 1u);
    EXPECT_EQ(budgetText(), "17");

    engine->find("SaveButton")->getComponent<Button>()->press();
    seconds(1.5f);
    EXPECT_EQ(stored("owner/ownedProperties/b1/characterPositions"),
              json::parse(R"({"character0":{"positionX":1.5,"positionZ":2,"characterSet":0}})"));
    EXPECT_TRUE(hubOpen());
}

TEST_F(EditorSceneTest, should_refuse_to_save_a_layout_over_the_budget_and_save_it_once_mended) {
    engine->scenes().loadNow("DefenceSceneNew", LoadMode::Single);
    seconds(2.2f);
    ASSERT_EQ(placed().size(), 2u);
    EXPECT_FALSE(problemLine().activeSelf());  // the stored layout may be fought
    // 12 points left: a BuffBill (5), a Marlon (4), and with 3 left a BuffBill still can be dragged.
    playCard("buffbill", -3, 6);
    playCard("marlon", 3, 6);
    playCard("buffbill", 0, 7);
    ASSERT_EQ(placed().size(), 5u);
    frames(2);
    EXPECT_EQ(budgetText(), "-2");

    ASSERT_TRUE(InputDriver::tap("SaveButton"));
    seconds(1);
    EXPECT_TRUE(problemLine().activeSelf());
    EXPECT_NE(
        problemLine().getComponent<Text>()->text.find("Not saved: The defence costs 22 points, more than "
                                                      "the budget of 20"),
        std::string::npos)
        << problemLine().getComponent<Text>()->text;
    EXPECT_FALSE(findWithTag("loadingScreen")->child(0)->activeSelf());  // the editor stays usable
    EXPECT_FALSE(hubOpen());
    EXPECT_EQ(stored("owner/ownedProperties/b1/characterPositions").size(), 2u);  // nothing written

    pullBack(*placed().back());
    ASSERT_EQ(placed().size(), 4u);
    ASSERT_TRUE(InputDriver::tap("SaveButton"));
    seconds(1.5f);
    EXPECT_EQ(stored("owner/ownedProperties/b1/characterPositions").size(), 4u);
    EXPECT_TRUE(hubOpen());
}

TEST_F(EditorSceneTest, should_tell_the_owner_why_a_stored_layout_is_never_fought) {
    // The building node as a save writes it.
    auto layoutOf = [](const std::vector<CharacterPosition>& layout) {
        return records::dump(CharacterPositionsSave::buildingNode({"b1", "Cafe b1", "cafe", true}, layout));
    };
    struct Case {
        const char* what;
        std::vector<CharacterPosition> layout;
        const char* said;
    };
    const Case cases[] = {
        {"forty defenders", std::vector<CharacterPosition>(40, CharacterPosition{0, 3, 0}),
         "costs 120 points"},
        {"one off the field", {{1, 3, 0}, {8, 12, 1}}, "off the field"},
        {"an unknown kind", {{1, 3, 0}, {0, 4, 7}}, "unknown kind (7)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("owner/ownedProperties/b1", layoutOf(c.layout));
        engine->scenes().loadNow("DefenceSceneNew", LoadMode::Single);
        seconds(2.5f);
        ASSERT_TRUE(problemLine().activeSelf());
        const std::string& text = problemLine().getComponent<Text>()->text;
        EXPECT_NE(text.find("Attackers never face this stored defence"), std::string::npos) << text;
        EXPECT_NE(text.find(c.said), std::string::npos) << text;
        // Every defender the editor placed stands on the field, where the owner can reach it.
        for (GameObject* d : placed())
            EXPECT_TRUE(DefenceTable::shipped().field.contains(d->transform().position().x,
                                                               d->transform().position().z))
                << d->transform().position().x << ", " << d->transform().position().z;
    }
}

TEST_F(EditorSceneTest, should_keep_the_stored_layout_when_saved_before_it_is_placed) {
    // Save is the editor's only way out: an owner who leaves at once must not wipe the defence.
    engine->scenes().loadNow("DefenceSceneNew", LoadMode::Single);
    seconds(0.3f);
    ASSERT_TRUE(placed().empty());
    engine->find("SaveButton")->getComponent<Button>()->press();
    seconds(3.5f);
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
    ASSERT_GT(hp, 0);
    EXPECT_EQ(details->find("HealthPoints")->getComponent<Text>()->text, std::to_string(hp));
    EXPECT_NE(details->find("WalkingSpeed")->getComponent<Text>()->text, "SLOW (0)");
}

}  // namespace
