/*
 * Plays units against each other through their controllers: dropping in, choosing a target,
 * walking, shooting and chasing. Units are placed on a walkable ground, frames are stepped, and
 * tags, targets, animator flags and sounds are read back. An attacker takes part after 2.5 s, once
 * it has its battle tag, so several tests first step 2.6 s. Timed rules are checked just before
 * and just after their moment.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "battle/AttackingCharController.hpp"
#include "battle/DefenceCharController.hpp"
#include "battle/HealthBar.hpp"
#include "battle/UnitLayout.hpp"

using engine::Vector3;
#include "battle_fixture.hpp"
#include "platform/engine/audio.hpp"
#include "platform/engine/particles.hpp"

using namespace battletest;

namespace {

// Adds nothing to the world; it gives these tests a suite name of their own.
struct Units : BattleWorld {};

HealthBar& barOf(engine::GameObject& container) {
    return *unit::healthBarObject(container)->getComponent<HealthBar>();
}

}  // namespace

// The whole road of a fight: drop-in, walking over the surface, the shooting clip's hits, death.
TEST_F(Units, should_walk_an_attacker_to_a_defender_and_shoot_it_dead) {
    ground();
    camera();
    engine::Handle<engine::GameObject> marlon = &place(content::marlonDefender(), 0, 4);
    engine::GameObject& bill = place(content::buffBillAttacker(), 0, -6);
    // Runs for at most 3600 frames, a minute of battle time, and stops as soon as the handle
    // empties because the defender was removed.
    for (int i = 0; i < 60 * 60 && marlon; ++i) frames(1);
    EXPECT_FALSE(marlon) << "the defender still stands; the attacker got to z = "
                         << unit::unitObject(bill)->transform().position().z;
    // The Marlon shot back with its own damage per hit: BuffBill lost a whole number of apMarlonSquad.
    float lost = 520 - barOf(bill).health;
    // Needed beside the next check, as a loss of 0 would also leave no remainder. Two hits, for
    // example, take 68.
    EXPECT_GT(lost, 0);
    EXPECT_EQ(std::fmod(lost, 34.0f), 0);
}

TEST_F(Units, should_drop_an_attacker_in_untagged_and_make_it_active_after_two_and_a_half_seconds) {
    ground();
    engine::GameObject& c = place(content::marlonSquadAttacker(), 0, -6);
    engine::GameObject* u = unit::unitObject(c);
    frames(1);
    EXPECT_EQ(u->tag, "Untagged");
    // The container is what drops, starting 0.5 above the ground, so the height is read from it
    // and not from the unit object.
    EXPECT_NEAR(c.transform().position().y, content::kGroundY + 0.5f, 1e-4f);
    seconds(1.25f);
    EXPECT_NEAR(c.transform().position().y, content::kGroundY, 1e-4f);  // landed
    EXPECT_EQ(u->tag, "Untagged");
    // This brings the time to about 2.47 s, just short of the switch; the 0.1 s below passes it.
    seconds(1.2f);
    EXPECT_EQ(u->tag, "Untagged");
    seconds(0.1f);
    EXPECT_EQ(u->tag, "AttackingChar");
    EXPECT_FLOAT_EQ(u->getComponent<engine::NavMeshAgent>()->stoppingDistance, 1.4f);  // rsMarlonSquad
}

TEST_F(Units, should_never_make_a_copy_nested_three_levels_deep_active) {
    ground();
    auto& a = engine::createObject("A");
    auto& b = engine::createObject("B", &a);
    // The container sits under B, which sits under A, unlike place(), which puts it at the top of
    // the scene.
    engine::GameObject& c = content::marlonSquadAttacker().instantiate(&b);
    // Well past the 2.5 s after which a unit at the top would have its tag.
    seconds(4);
    EXPECT_EQ(unit::unitObject(c)->tag, "Untagged");
    EXPECT_FALSE(unit::unitObject(c)->getComponent<AttackingCharController>()->searched);
}

TEST_F(Units, should_take_the_defender_listed_first_when_two_are_equally_near) {
    ground();
    // Both defenders are 2 to the side and 5 ahead of the attacker, so the distances are equal and
    // the one placed first has to win.
    engine::GameObject& left = place(content::coltDefender(), -2, 0);
    place(content::coltDefender(), 2, 0);
    engine::GameObject& a = place(content::blackHatGuyAttacker(), 0, -5);
    seconds(2.6f);
    auto* c = unit::unitObject(a)->getComponent<AttackingCharController>();
    ASSERT_TRUE(c->target);
    EXPECT_EQ(c->target.get(), unit::unitObject(left));
}

// Shooting for just over a second in all marks the target; it then follows beyond its notice distance.
TEST_F(Units, should_make_a_defender_chase_an_attacker_that_has_shot_it_for_over_a_second) {
    ground();
    engine::GameObject& d = place(content::buffBillDefender(), 0, 3);     // notices within 1.4
    engine::GameObject& a = place(content::blackHatGuyAttacker(), 0, 0);  // shoots from 2.8
    auto* dc = unit::unitObject(d)->getComponent<DefenceCharController>();
    auto* ac = unit::unitObject(a)->getComponent<AttackingCharController>();
    seconds(2.6f);
    while (!ac->isShooting) frames(1);
    // Counted from the first shooting frame: 0.9 s is not yet enough to mark the target, 1.1 s in
    // all is.
    seconds(0.9f);
    EXPECT_FALSE(dc->isBeingShot);
    seconds(0.2f);
    EXPECT_TRUE(dc->isBeingShot);
    frames(2);
    // The gap is still wider than the defender's notice distance, so its walking can come only
    // from having been shot.
    EXPECT_GT(Vector3::distance(unit::unitObject(d)->transform().position(),
                                unit::unitObject(a)->transform().position()),
              1.4f);
    EXPECT_TRUE(dc->animator->getBool("Walking"));  // chasing, though beyond DistanceWalk
}

TEST(DonFacing, should_pick_the_shooting_direction_by_where_the_target_stands) {
    using engine::Vector3;
    const Vector3 s{0, 0, 0};
    // Up to and including 0.5 to either side counts as straight ahead. Beyond that a positive x
    // gives left and a negative one right, and a z below the shooter's adds Front; an equal z does
    // not.
    const std::pair<Vector3, const char*> rows[] = {
        {{0.4f, 0, 0}, "Shooting"},           {{0.6f, 0, 0}, "ShootingLeft"},
        {{0.6f, 0, 1}, "ShootingLeft"},       {{-0.6f, 0, 0}, "ShootingRight"},
        {{0.6f, 0, -1}, "ShootingFrontLeft"}, {{-0.6f, 0, -1}, "ShootingFrontRight"},
        {{0.5f, 0, -1}, "Shooting"},          {{-0.5f, 0, 2}, "Shooting"},
    };
    for (auto [t, want] : rows) EXPECT_STREQ(donFacing(s, t), want) << t.x << ", " << t.z;
}

TEST_F(Units, should_keep_the_template_values_of_a_don_on_the_attacking_side) {
    ground();
    engine::GameObject& c = place(content::coltAttacker(), 0, -5);
    auto* ac = unit::unitObject(c)->getComponent<AttackingCharController>();
    // Renamed before the first frame, so that start-up already sees the new name when it looks for
    // balance values.
    ac->characterName = "Don";
    // Differs from the 1.6 of rsDon, so a value taken from the balance would show. The speed of
    // 1.3 below differs from wsDon's 2 in the same way.
    ac->AttackDistance = 2.2f;
    seconds(3);
    EXPECT_FLOAT_EQ(ac->AttackDistance, 2.2f);
    EXPECT_FLOAT_EQ(unit::unitObject(c)->getComponent<engine::NavMeshAgent>()->speed, 1.3f);
}

TEST_F(Units, should_play_one_drop_sound_and_the_landing_dust_when_an_attacker_lands) {
    ground();
    engine::GameObject& c = place(content::marlonSquadAttacker(), 0, -6);
    engine::Audio::clearRecord();
    // The landing falls between 1.1 s and 1.3 s: no thud before it, exactly one after.
    seconds(1.1f);
    EXPECT_EQ(engine::Audio::playCount("thud"), 0u);
    seconds(0.2f);
    EXPECT_EQ(engine::Audio::playCount("thud"), 1u);
    auto* dust = unit::unitObject(c)->getComponent<AttackingCharController>()->particleEffect.get();
    ASSERT_TRUE(dust);
    EXPECT_TRUE(dust->getComponent<engine::ParticleSystem>()->isPlaying());
}

// Within its shooting distance the Don picks a direction by where the attacker stands, and clears the
// others when the attacker moves.
TEST_F(Units, should_switch_the_dons_shooting_direction_as_the_attacker_moves) {
    ground();
    engine::GameObject& don = place(content::donTemplate(), 0, 5);
    // A bare object with the attackers' tag is enough to be noticed, and without a controller it
    // stays where the test puts it.
    auto& enemy = engine::createObject("Enemy");
    enemy.tag = "AttackingChar";
    enemy.transform().localPosition = {0.8f, content::kGroundY, 4};  // in front of it and to its +x
    frames(2);
    auto* dc = unit::unitObject(don)->getComponent<DefenceCharController>();
    ASSERT_TRUE(dc->isDon);
    engine::Animator& a = *dc->animator;
    EXPECT_TRUE(a.getBool("ShootingFrontLeft"));
    EXPECT_FALSE(a.getBool("Shooting"));
    // From 0.8 to 0.3 to the side crosses the 0.5 limit of donFacing, so the direction changes to
    // straight. The old flag must be cleared, or two shooting directions would be set at once.
    enemy.transform().localPosition = {0.3f, content::kGroundY, 4};
    frames(1);
    EXPECT_FALSE(a.getBool("ShootingFrontLeft"));
    EXPECT_TRUE(a.getBool("Shooting"));
    EXPECT_FALSE(a.getBool("Idle"));
    EXPECT_FALSE(dc->isShooting);  // the facing rule leaves it: the Don keeps looking for the nearest
}
