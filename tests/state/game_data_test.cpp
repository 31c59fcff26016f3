/*
 * Checks how GameData turns the balance record stored under "GameStats" into static unit values.
 * Each test stores a record on the server, creates the component, steps one frame to see the
 * starting values and then more than three seconds to see what the fetched record changed. The
 * values are static and outlive the component, so the fixture clears them before and after a test.
 */
#include <gtest/gtest.h>

#include "state/GameData.hpp"
#include "support/cloud_fixture.hpp"

using namespace engine;

namespace {

struct GameDataTest : testsupport::CloudFixture {
    void SetUp() override {
        CloudFixture::SetUp();
        reset();
    }
    void TearDown() override {
        reset();
        CloudFixture::TearDown();
    }
    // resetSharedState does not list these GameData fields, so they are cleared separately.
    static void reset() {
        GameData::lv1hpDon = GameData::lv1apBuffBill = GameData::hpBuffBill = GameData::hpDon =
            GameData::apDon = 0;
        GameData::lv1rsMarlonSquad = GameData::rsMarlonSquad = GameData::wsBlackHatGuy = GameData::asDon = 0;
        GameData::lv1wsBlackHatGuy = GameData::lv1hpBuffBill = 0;
        GameData::lvDon = GameData::lvBuffBill = GameData::lvMarlonSquad = GameData::lvBlackHatGuy = 0;
    }
};

}  // namespace

TEST_F(GameDataTest, should_fix_the_dons_three_values_and_leave_the_rest_at_zero_until_the_record_arrives) {
    // The record's 500, 7 and 2.5 differ from the expected 340, 103 and 0.56, so a Don value taken
    // from the record would be noticed.
    put("GameStats", R"({"lv1hpDon":500,"lv1apDon":7,"lv1asDon":2.5,"lv1rsDon":1.6,"lv1hpBuffBill":520,
                         "lv1apBuffBill":62,"lv1rsMarlonSquad":1.4,"lv1wsBlackHatGuy":0.5})");
    auto& data = createObject("data").addComponent<GameData>();
    frames(1);
    EXPECT_EQ(GameData::hpDon, 340);
    EXPECT_EQ(GameData::apDon, 103);
    EXPECT_FLOAT_EQ(GameData::asDon, 0.56f);
    EXPECT_EQ(GameData::hpBuffBill, 0);  // a unit starting now takes 0
    EXPECT_EQ(GameData::lvBuffBill, 1);

    seconds(3.1f);
    EXPECT_EQ(GameData::lv1hpDon, 500);
    EXPECT_EQ(GameData::hpDon, 340);  // whatever the record holds
    EXPECT_FLOAT_EQ(GameData::rsDon, 1.6f);
    EXPECT_EQ(GameData::hpBuffBill, 520);
    EXPECT_EQ(GameData::apBuffBill, 62);
    EXPECT_FLOAT_EQ(GameData::rsMarlonSquad, 1.4f);
    EXPECT_FLOAT_EQ(GameData::wsBlackHatGuy, 0.5f);
    EXPECT_EQ(data.gameDataFireBase.lv1apBuffBill, 62);
}

TEST_F(GameDataTest, should_keep_the_held_values_when_the_record_is_absent_or_lacks_a_member) {
    put("GameStats", "null");  // the server seeds one; take it away
    {
        auto& first = createObject("first").addComponent<GameData>();
        // The held record is filled before the first frame, so 300 and 30 are what the component
        // must fall back on.
        first.gameDataFireBase.lv1hpBuffBill = 300;
        first.gameDataFireBase.lv1apBuffBill = 30;
        seconds(3.5f);  // GameStats is absent: the held record stays
        EXPECT_EQ(GameData::hpBuffBill, 300);
        destroy(&first.gameObject());
    }
    // Only one member is stored: 30 has to become 45, while 300 must survive both the new
    // component and the incomplete record.
    put("GameStats", R"({"lv1apBuffBill":45})");
    auto& again = createObject("again").addComponent<GameData>();  // e.g. the hub loaded again
    frames(1);
    EXPECT_EQ(GameData::hpBuffBill, 300);  // a new component starts from the current values
    seconds(3.5f);
    EXPECT_EQ(GameData::apBuffBill, 45);
    EXPECT_EQ(GameData::hpBuffBill, 300);  // the missing member keeps its value
    (void)again;
}
