#include <gtest/gtest.h>

#include <cmath>

#include "battle/AttackingCharController.hpp"
#include "battle/DefenceCharController.hpp"
#include "battle/HealthBar.hpp"
#include "battle/UnitLayout.hpp"
#include "battle_fixture.hpp"

using namespace battletest;

namespace {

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
    for (int i = 0; i < 60 * 60 && marlon; ++i) frames(1);
    EXPECT_FALSE(marlon) << "the defender still stands; the attacker got to z = "
                         << unit::unitObject(bill)->transform().position().z;
    // The Marlon shot back with its own damage per hit: BuffBill lost a whole number of apMarlonSquad.
    float lost = 520 - barOf(bill).health;
    EXPECT_GT(lost, 0);
    EXPECT_EQ(std::fmod(lost, 34.0f), 0);
}
