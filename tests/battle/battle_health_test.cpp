/*
 * Checks how hits reach a unit's health and how the bars show it. A hit method on the shooter's
 * model takes the target from the shooter's controller and lowers the health in that target's bar.
 * The shooter's own controller is switched off and the tests call the hit methods by hand, so the
 * number of hits is exact. Frames are stepped where a bar has to start, change its look or remove
 * its unit.
 */
#include <gtest/gtest.h>

#include "battle/AttackingCharController.hpp"
#include "battle/CharacterSet.hpp"
#include "battle/DefenceCharController.hpp"
#include "battle/HealthBar.hpp"
#include "battle/HealthDeduction.hpp"
#include "battle/SegmentBars.hpp"
#include "battle/UnitLayout.hpp"
#include "battle_fixture.hpp"
#include "platform/engine/audio.hpp"

using namespace battletest;

namespace {

struct Health : BattleWorld {
    // Takes the container that place() returns. The bar object is found while hidden too, which
    // the tests of hidden bars rely on.
    HealthBar& barOf(engine::GameObject& container) {
        return *unit::healthBarObject(container)->getComponent<HealthBar>();
    }
    // The hit methods sit on the model below the unit object, not on the container, hence the two
    // steps down.
    HealthDeduction& hitsOf(engine::GameObject& container) {
        return *unit::model(*unit::unitObject(container))->getComponent<HealthDeduction>();
    }
    // An attacker that is active and aims at `target`'s unit object.
    engine::GameObject& shooterAt(const engine::Template& t, engine::GameObject& target) {
        engine::GameObject& a = place(t, 0, -8);
        // Lets the unit start up first, so that start-up does not undo the tag and target set
        // below.
        frames(1);
        auto* c = unit::unitObject(a)->getComponent<AttackingCharController>();
        c->setEnabled(false);  // aimed by hand here
        // An attacker that has just dropped in is still untagged, and a hit from an untagged
        // shooter does nothing.
        unit::unitObject(a)->tag = "AttackingChar";
        c->target = unit::unitObject(target);
        return a;
    }
};

}  // namespace

TEST_F(Health, should_take_hp_over_ap_hits_rounded_up_to_remove_a_unit) {
    ground();
    // A handle turns empty when the unit is removed, which ends the loop below; a plain reference
    // could not tell.
    engine::Handle<engine::GameObject> marlon = &place(content::marlonDefender(), 0, 4);
    engine::GameObject& bill = shooterAt(content::buffBillAttacker(), *marlon);
    int hits = 0;
    // The cap of ten makes a unit that will not die fail the test instead of hanging it. Here 150
    // falls to 88, then 26, and the third hit removes the unit.
    while (marlon && hits < 10) {
        hitsOf(bill).BaseBallSound();
        ++hits;
        frames(1);
    }
    EXPECT_EQ(hits, 3);  // 150 / 62 rounded up
}

TEST_F(Health, should_show_red_at_thirty_percent_orange_at_sixty_and_green_above) {
    ground();
    engine::GameObject& u = place(content::coltDefender(), 0, 4);
    frames(1);
    HealthBar& bar = barOf(u);
    unit::unitObject(u)->getComponent<DefenceCharController>()->setEnabled(false);  // it would hide the bar
    unit::healthBarObject(u)->setActive(true);
    frames(1);  // the bar's start-up: full health 180
    ASSERT_FLOAT_EQ(bar.health2, 180);
    // The limits belong to the lower colour: of 180, 54 is still red and 108 still orange, while
    // 109.8 is green.
    const std::pair<float, const char*> rows[] = {{0.3f, "redBar"}, {0.6f, "orangeBar"}, {0.61f, "greenBar"}};
    for (auto [share, look] : rows) {
        bar.health = bar.health2 * share;
        frames(1);
        EXPECT_EQ(bar.img->sprite, look) << share;
    }
}

// A defender hit once keeps its bar while it rests; once no attacker is left it hides it again.
TEST_F(Health, should_keep_a_hit_defenders_bar_until_no_attacker_is_left) {
    ground();
    engine::GameObject& d = place(content::coltDefender(), 0, 6);
    engine::Handle<engine::GameObject> a = &shooterAt(content::blackHatGuyAttacker(), d);
    frames(2);
    EXPECT_FALSE(unit::healthBarObject(d)->activeSelf());
    hitsOf(*a).BulletSound();
    frames(2);
    EXPECT_TRUE(unit::healthBarObject(d)->activeSelf());
    // healthBarCheck is false while the bar is kept up and goes back to true when the bar is
    // hidden.
    EXPECT_FALSE(unit::unitObject(d)->getComponent<DefenceCharController>()->healthBarCheck);
    engine::destroy(a.get());
    frames(2);
    EXPECT_TRUE(unit::unitObject(d)->getComponent<DefenceCharController>()->healthBarCheck);
    EXPECT_FALSE(unit::healthBarObject(d)->activeSelf());
}

TEST_F(Health, should_hit_without_a_sound_for_skeleton_attack_and_with_one_for_a_shot) {
    ground();
    engine::GameObject& d = place(content::coltDefender(), 0, 6);
    engine::GameObject& a = shooterAt(content::blackHatGuyAttacker(), d);
    frames(1);
    // Drops sounds from the start-up frames, so the counts below cover just the two hits.
    engine::Audio::clearRecord();
    hitsOf(a).SkeletonAttack();
    EXPECT_TRUE(engine::Audio::record().empty());
    // Read without stepping a frame: the damage is done inside the call itself.
    EXPECT_FLOAT_EQ(barOf(d).health, 180 - 140);
    hitsOf(a).BulletSound();
    EXPECT_EQ(engine::Audio::record().size(), 1u);
}

TEST_F(Health, should_do_nothing_for_a_shooter_without_target_or_without_battle_tag) {
    ground();
    engine::GameObject& d = place(content::coltDefender(), 0, 6);
    engine::GameObject& a = shooterAt(content::blackHatGuyAttacker(), d);
    frames(1);
    float before = barOf(d).health;
    unit::unitObject(a)->tag = "Untagged";
    hitsOf(a).SkeletonAttack();
    // The tag is put back so that the missing target is the sole reason the second call does
    // nothing.
    unit::unitObject(a)->tag = "AttackingChar";
    unit::unitObject(a)->getComponent<AttackingCharController>()->target = nullptr;
    hitsOf(a).SkeletonAttack();
    EXPECT_EQ(barOf(d).health, before);
}

// A bar hidden since its unit started has not set its health yet; the hit that shows it still counts.
TEST_F(Health, should_not_lose_the_hit_that_first_shows_a_hidden_bar) {
    ground();
    engine::GameObject& d = place(content::coltDefender(), 0, 6);
    engine::GameObject& a = shooterAt(content::marlonSquadAttacker(), d);
    frames(1);
    ASSERT_FALSE(unit::healthBarObject(d)->activeSelf());
    hitsOf(a).BulletSound();
    // The bar starts up in these frames. Were it simply to set full health then, the result would
    // be 180 instead of 146.
    frames(2);
    EXPECT_FLOAT_EQ(barOf(d).health, 180 - 34);
}

TEST_F(Health, should_show_the_middle_band_of_a_segment_bar_at_exactly_half) {
    auto& o = engine::createObject("Unit");
    o.addComponent<CharacterSet>().Character = 1;
    auto& bar = o.addComponent<HealthATTACK>();
    engine::Image* img[3];
    for (int i = 0; i < 3; ++i) img[i] = &engine::createObject("Band").addComponent<engine::Image>();
    auto& total = engine::createObject("Total");
    total.setActive(false);
    bar.healthBar = img[0], bar.healthBar2 = img[1], bar.healthBar3 = img[2], bar.healthBarTotal = &total;
    frames(1);
    EXPECT_EQ(bar.Health_Attacker, 1861);
    for (auto* i : img) i->setFillAmount(0.5f);
    // Stops the bands from moving towards the real health, so their fill stays at exactly 0.5 for
    // the check.
    bar.lerpSpeed = 0;
    frames(1);
    EXPECT_TRUE(total.activeSelf());
    // A band is shown or hidden by its scale, one or zero, and not by its active flag.
    EXPECT_EQ(img[1]->transform().localScale, engine::Vector3::one);
    EXPECT_EQ(img[0]->transform().localScale, engine::Vector3::zero);
    EXPECT_EQ(img[2]->transform().localScale, engine::Vector3::zero);
}
