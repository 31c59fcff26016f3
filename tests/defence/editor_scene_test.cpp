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
#include "platform/engine/navigation.hpp"
#include "platform/engine/ui_controls.hpp"
#include "startup/MessagePopup.hpp"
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
    void pullBack(GameObject& defender) { moveTo(defender, defender.transform().position().x, -7.5f); }
    // Drags a placed defender by its body to world (x, z) and lets go.
    void moveTo(GameObject& defender, float x, float z) {
        Vector3 body = bodyOf(defender);
        InputDriver::drag(screenOf(body), screenOf({x, body.y, z}));
        frames(12);
    }
    static Vector3 bodyOf(GameObject& defender) {
        return defender.child(0)->transform().position() + Vector3{0, 1.5f, 0};
    }
    // The editor with its stored layout placed.
    void openEditor() {
        engine->scenes().loadNow("DefenceSceneNew", LoadMode::Single);
        seconds(2.2f);
        ASSERT_EQ(placed().size(), 2u);
    }
    bool editorOpen() { return engine->scenes().byName("DefenceSceneNew") && !hubOpen(); }
    bool promptShown() { return InputDriver::findShown("LeavePrompt") != nullptr; }
    // A message box as the hub has one, kept over scene loads: what the editor tells the hub.
    Text& messageBox() {
        GameObject& o = createObject("MessagePopup");
        o.tag = "messagePopup";
        engine->keepOnLoad(o);
        auto& popup = o.addComponent<MessagePopup>();
        GameObject& box = createObject("Box", &o);
        popup.panel = Handle<GameObject>(&box);
        popup.label = Handle<Text>(&createObject("Text", &box).addComponent<Text>());
        box.setActive(false);
        return *popup.label;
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

    Text& message = messageBox();
    engine->find("SaveButton")->getComponent<Button>()->press();
    seconds(1.5f);
    EXPECT_EQ(stored("owner/ownedProperties/b1/characterPositions"),
              json::parse(R"({"character0":{"positionX":1.5,"positionZ":2,"characterSet":0}})"));
    EXPECT_TRUE(hubOpen());
    EXPECT_EQ(message.text, "Defence saved");
    EXPECT_TRUE(message.gameObject().activeInHierarchy());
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

TEST_F(EditorSceneTest, should_show_each_pressed_defenders_own_figures_whatever_was_pressed_before) {
    openEditor();
    seconds(1.5f);  // past the editor's own read of the balance at 3 s (no hub ran before it here)
    playCard("marlon", 3, 7);
    ASSERT_EQ(placed().size(), 3u);
    const json balance = stored("GameStats");
    GameObject* details = engine->find("EditorOverlay")->find("DetailsPanel");
    auto label = [&](const char* name) { return details->find(name)->getComponent<Text>()->text; };
    struct Case {
        std::size_t defender;  // stored Colt, stored BuffBill, the Marlon just placed
        const char* name;
        std::string health, damage;
    };
    // The Colt is not in the balance: its own figures, those its card gives.
    const Case cases[] = {
        {1, "Buff Bill", std::to_string(balance.value("lv1hpBuffBill", -1)),
         std::to_string(balance.value("lv1apBuffBill", -1))},
        {0, "Colt", "180", "40"},
        {2, "Marlon", std::to_string(balance.value("lv1hpMarlonSquad", -1)),
         std::to_string(balance.value("lv1apMarlonSquad", -1))},
        {0, "Colt", "180", "40"},
        {1, "Buff Bill", std::to_string(balance.value("lv1hpBuffBill", -1)),
         std::to_string(balance.value("lv1apBuffBill", -1))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputDriver::tap(screenOf(bodyOf(*placed()[c.defender])));
        frames(3);
        ASSERT_TRUE(InputDriver::tap("InfoButton"));
        frames(3);
        ASSERT_TRUE(details->activeInHierarchy());
        EXPECT_EQ(label("CharacterName"), c.name);
        EXPECT_EQ(label("HealthPoints"), c.health);
        EXPECT_EQ(label("AttackingPoints"), c.damage);
        for (const char* figure : {"WalkingSpeed", "RangeShooting", "RangeWalking"})
            EXPECT_NE(label(figure).find(" ("), std::string::npos) << figure << ": " << label(figure);
        ASSERT_TRUE(InputDriver::tap("CloseDetailsButton"));
        frames(3);
        ASSERT_FALSE(details->activeInHierarchy());
    }
    EXPECT_EQ(placed().size(), 3u);  // pressing moved nothing off the field
}

TEST_F(EditorSceneTest, should_put_a_defender_let_go_on_an_obstacle_at_the_nearest_free_spot_beside_it) {
    openEditor();
    // The obstacles' footprints: a defender's body (0.3 across its middle) stays off every one.
    auto onObstacle = [](Vector3 at) {
        for (NavMeshObstacle* o : NavMeshObstacle::all()) {
            if (!o->gameObject().activeInHierarchy()) continue;
            Vector3 c = o->gameObject().transform().position();
            if (std::abs(at.x - c.x) < o->size.x / 2 + 0.3f && std::abs(at.z - c.z) < o->size.z / 2 + 0.3f)
                return true;
        }
        return false;
    };
    std::vector<Vector3> crates;
    for (NavMeshObstacle* o : NavMeshObstacle::all())
        if (o->gameObject().activeInHierarchy() && o->gameObject().name == "Cover")
            crates.push_back(o->gameObject().transform().position());
    ASSERT_GE(crates.size(), 2u);
    ASSERT_TRUE(onObstacle(crates[0]));

    struct Case {
        const char* what;
        Vector3 target;
        bool fromCard;
    };
    const Case cases[] = {
        {"a card let go on a crate, nearest its front", crates[0] + Vector3{0.2f, 0, -0.3f}, true},
        {"a placed defender moved onto another crate", crates[1], false},
        {"a card let go in the Don's house", {0, 0, 8.9f}, true},
        {"a card let go at the field's side, clear of all", {4.9f, 0, 6}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t before = placed().size();
        if (c.fromCard)
            playCard("colt", c.target.x, c.target.z);
        else
            moveTo(*placed()[0], c.target.x, c.target.z);
        ASSERT_EQ(placed().size(), before + (c.fromCard ? 1 : 0));
        GameObject& d = c.fromCard ? *placed().back() : *placed()[0];
        seconds(0.5f);  // its navigation agent has had its say
        Vector3 at = d.transform().position();
        EXPECT_FALSE(onObstacle(at)) << at.x << ", " << at.z;
        EXPECT_TRUE(DefenceTable::shipped().field.contains(at.x, at.z)) << at.x << ", " << at.z;
        float dx = at.x - c.target.x, dz = at.z - c.target.z;
        EXPECT_LT(dx * dx + dz * dz, 2.0f * 2.0f) << "beside it, not anywhere: " << at.x << ", " << at.z;
        // The figure stands where the defender is saved: nothing pushed it away.
        Vector3 figure = d.child(0)->transform().position();
        EXPECT_NEAR(figure.x, at.x, 1e-3f);
        EXPECT_NEAR(figure.z, at.z, 1e-3f);
    }
    // What is saved is clear of them too.
    for (const CharacterPosition& p :
         engine->find("CharacterPositionsSave")->getComponent<CharacterPositionsSave>()->collect())
        EXPECT_FALSE(onObstacle({p.positionX, 0, p.positionZ})) << p.positionX << ", " << p.positionZ;
}

TEST_F(EditorSceneTest, should_leave_at_once_when_nothing_changed_and_ask_first_when_something_did) {
    const json storedBefore = stored("owner/ownedProperties/b1");
    Text& message = messageBox();
    enum class Edit { None, PlaceAndTakeOff, Place, MoveStored };
    struct Case {
        const char* what;
        float openFor;  // seconds before the edit; the stored layout shows after 2
        Edit edit;
        bool change;
    };
    const Case cases[] = {
        {"at once, before the stored layout shows", 0.3f, Edit::None, false},
        {"with the stored layout as it came", 2.2f, Edit::None, false},
        {"after a defender was placed and taken off again", 2.2f, Edit::PlaceAndTakeOff, false},
        {"after a defender was placed", 2.2f, Edit::Place, true},
        {"after a stored defender was moved", 2.2f, Edit::MoveStored, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine->scenes().loadNow("DefenceSceneNew", LoadMode::Single);
        seconds(c.openFor);
        if (c.edit == Edit::Place || c.edit == Edit::PlaceAndTakeOff) playCard("colt", -3, 6);
        if (c.edit == Edit::PlaceAndTakeOff) pullBack(*placed().back());
        if (c.edit == Edit::MoveStored) moveTo(*placed()[0], 0, 6);
        ASSERT_TRUE(InputDriver::tap("EditorBackButton"));
        frames(3);
        if (c.change) {
            ASSERT_TRUE(promptShown());
            EXPECT_EQ(engine->find("LeavePrompt")->find("Box/Text")->getComponent<Text>()->text,
                      "Leave without saving?");
            ASSERT_TRUE(InputDriver::tap("StayButton"));
            seconds(1);
            EXPECT_FALSE(promptShown());
            EXPECT_TRUE(editorOpen());
            ASSERT_TRUE(InputDriver::tap("EditorBackButton"));
            frames(3);
            ASSERT_TRUE(promptShown());
            ASSERT_TRUE(InputDriver::tap("LeaveButton"));
        } else {
            EXPECT_FALSE(promptShown());
        }
        seconds(1);
        EXPECT_TRUE(hubOpen());
        EXPECT_EQ(stored("owner/ownedProperties/b1"), storedBefore);  // nothing written
        EXPECT_FALSE(message.gameObject().activeInHierarchy());       // and nothing said saved
    }
}

}  // namespace
