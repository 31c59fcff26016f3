#include <gtest/gtest.h>

#include "outcome/CheckHealthCapo.hpp"
#include "battle/MoveCapo.hpp"
#include "battle/SegmentBars.hpp"
#include "battle/Spawner.hpp"
#include "battle_fixture.hpp"
#include "platform/engine/log.hpp"
#include "startup/SceneSwitch.hpp"

using namespace battletest;

namespace {

struct Placement : BattleWorld {
    int budget = 100;
    Spawner& spawner() {
        auto& s = engine::createObject("Spawner").addComponent<Spawner>();
        for (int set = 0; set < 3; ++set) s.defenderTemplates[set] = content::defenderOfSet(set);
        s.sceneWorld = &engine::createObject("sceneWorld");
        s.lowerBudget = [this](int points) { budget -= points; };
        return s;
    }
    static CharacterPosition at(float x, float z, int set) {
        CharacterPosition p;
        p.positionX = x, p.positionZ = z, p.characterSet = set;
        return p;
    }
};

}  // namespace

TEST_F(Placement, should_place_the_stored_defenders_under_scene_world_and_lower_the_budget) {
    ground();
    Spawner& s = spawner();
    s.positionCharacters = {at(-2, 3, 0), at(0, 4, 1), at(2, 3, 2), at(1, 1, 7), at(-1, 1, 0)};
    s.DatabaseDefence();
    ASSERT_EQ(s.placed().size(), 4u);  // code 7 places nothing
    EXPECT_EQ(s.placed()[1]->name, "BuffBill");
    EXPECT_EQ(s.placed()[2]->name, "Marlon");
    EXPECT_EQ(s.placed()[0]->parent(), s.sceneWorld.get());
    EXPECT_EQ(s.placed()[0]->transform().localPosition, (engine::Vector3{-2, Spawner::kDefenceHeight, 3}));
    EXPECT_EQ(budget, 100 - 15);  // 3 for every record in the list
}

// The layout is looked at once, 2 s after start-up: nothing stored places nothing, and records that
// arrive later are not placed.
TEST_F(Placement, should_place_only_what_has_arrived_two_seconds_after_start_up) {
    Spawner& s = spawner();
    seconds(2.1f);
    EXPECT_TRUE(s.placed().empty());
    EXPECT_EQ(budget, 100);
    s.positionCharacters = {at(0, 3, 0)};
    seconds(3);
    EXPECT_TRUE(s.placed().empty());
}

// On a slow network the stored layout comes after its moment. The battle leaves it out (the rules'
// timing); the editor places it while the player has placed nothing, so a save cannot wipe it unseen.
TEST_F(Placement, should_place_a_late_layout_in_the_editor_only_while_its_field_is_untouched) {
    struct Case {
        bool editor, playerPlaced;
        std::size_t placed;
        int budget;
    };
    for (const Case& c : {Case{false, false, 0, 100}, Case{true, false, 2, 94}, Case{true, true, 0, 100}}) {
        Spawner& s = spawner();
        s.isDefenseScene = c.editor;
        if (c.playerPlaced) engine::createObject("Colt").tag = "SaveDefenceToFirebase";
        budget = 100;
        seconds(2.1f);
        engine::log::Capture log;
        s.layoutArrived({at(-2, 3, 0), at(1, 2, 1)});
        EXPECT_EQ(s.placed().size(), c.placed) << c.editor << c.playerPlaced;
        EXPECT_EQ(budget, c.budget) << c.editor << c.playerPlaced;
        EXPECT_EQ(log.contains("arrived after it was placed"), c.placed == 0) << c.editor << c.playerPlaced;
    }
}

TEST(CostImage, should_read_only_whole_decimal_names) {
    EXPECT_EQ(costOfImage("3"), 3);
    EXPECT_EQ(costOfImage("10"), 10);
    for (const char* bad : {"", "x3", "3x", " 3", "Colt"}) EXPECT_FALSE(costOfImage(bad)) << bad;
}

// The stationary leader of the older set-up: a target at exactly its attack distance neither starts
// nor stops an attack; within it, a shot every Defender1_Shooting_Speed seconds.
TEST_F(Placement, should_leave_the_leaders_attack_as_it_is_at_exactly_its_distance) {
    auto& capo = engine::createObject("Capo");
    engine::createObject("Child", &capo);
    auto& m = capo.addComponent<MoveCapo>();
    auto& target = engine::createObject("Target");
    target.tag = "latenvallen";
    auto& health = target.addComponent<HealthATTACK>();
    target.transform().localPosition = {0, 0, 5};
    dt = 0.1f;
    seconds(1.5f);
    EXPECT_EQ(m.InAttack2, 0);
    target.transform().localPosition = {0, 0, 4};
    frames(1);
    EXPECT_EQ(m.InAttack2, 1);
    target.transform().localPosition = {0, 0, 5};
    frames(1);
    EXPECT_EQ(m.InAttack2, 1);
    int before = health.Health_Attacker;
    seconds(6.1f);
    EXPECT_EQ(health.Health_Attacker, before - 15);
    EXPECT_EQ(capo.child(0)->transform().localEulerAngles().z, 105);  // target in front: dz < 0
}

TEST_F(Placement, should_show_the_popup_once_the_leader_is_gone_and_raise_the_switch_on_confirm) {
    auto& leader = engine::createObject("Leader");
    auto& popup = engine::createObject("Popup");
    popup.setActive(false);
    auto& check = engine::createObject("Check").addComponent<CheckHealthCapo>();
    check.Capo = &leader, check.PopupCapoKilled = &popup;
    frames(1);
    EXPECT_FALSE(popup.activeSelf());
    engine::destroy(&leader);
    frames(1);
    EXPECT_TRUE(popup.activeSelf());
    auto& confirm = popup.addComponent<CapoKilled>();
    confirm.scene = &engine::createObject("Old");
    SceneSwitch::Switch = 0;
    confirm.popupvoid();
    EXPECT_EQ(SceneSwitch::Switch, 1);
    EXPECT_FALSE(confirm.scene);
    SceneSwitch::Switch = 0;
}
