// The battle's record as the referee reads it: it keeps what it can hold, and the game places no card
// it could not record.
#include <gtest/gtest.h>

#include "battle/BattleRecorder.hpp"
#include "battle/DragGameObject.hpp"
#include "battle_fixture.hpp"
#include "content/BattleScene.hpp"

using namespace battletest;

TEST_F(BattleWorld, should_place_no_card_once_the_record_is_full) {
    loadBattle(content::buildBattleScene);
    frames(1);
    BattleRecorder& r = *BattleRecorder::instance;
    DragGameObject& card = *r.hand[0];
    engine::Vector3 rest = card.transform().position();
    const float z = DragGameObject::kHighZ - 1;  // over the field, in the drag's reach
    for (std::size_t i = 0; i < replay::kMaxCards; ++i) {
        UIScript::instance->progressBar->setFillAmount(0);
        EXPECT_FALSE(card.letGo(rest.x, z));  // unaffordable
        frames(1);
    }
    EXPECT_EQ(r.cards().size(), replay::kMaxCards);
    UIScript::instance->progressBar->setFillAmount(1);
    EXPECT_FALSE(card.letGo(rest.x, z));  // affordable, but it could not be recorded
    EXPECT_EQ(r.cards().size(), replay::kMaxCards);
    EXPECT_FLOAT_EQ(UIScript::instance->progressBar->fillAmount(), 1);
    EXPECT_EQ(r.cards().back().slot, 0);
    EXPECT_EQ(r.cards().back().step, BattleRecorder::step() - 1);
}

// One pointer lets go of one card a step: a second one in the same step (a forged replay) places
// nothing, the next step it may.
TEST_F(BattleWorld, should_let_go_of_one_card_a_step_at_most) {
    loadBattle(content::buildBattleScene);
    frames(1);
    BattleRecorder& r = *BattleRecorder::instance;
    UIScript::instance->progressBar->setFillAmount(1);
    const float z = DragGameObject::kHighZ - 1;
    EXPECT_TRUE(r.hand[0]->letGo(r.hand[0]->orgPosition.x, z));
    EXPECT_FALSE(r.hand[1]->letGo(r.hand[1]->orgPosition.x, z));
    frames(1);
    EXPECT_TRUE(r.hand[1]->letGo(r.hand[1]->orgPosition.x, z));
    ASSERT_EQ(r.cards().size(), 2u);
    EXPECT_EQ(r.cards()[1].step, r.cards()[0].step + 1);
}
