// A battle opens only with its claim: the attack control writes the claim with the cloud's timestamp
// and loads the battle once the cloud has answered; a refused claim loads nothing and says why.
// Against a real wijk-cloud.

#include <gtest/gtest.h>

#include "battle/BattleRecorder.hpp"
#include "outcome_fixture.hpp"
#include "startup/CloudClaim.hpp"
#include "support/attack_hub.hpp"

using namespace outcometest;
using namespace engine;

namespace {

struct ClaimTest : WriteFixture {
    GameObject* loadingPanel = nullptr;
    Image* bar = nullptr;
    Text* messageText = nullptr;
    ToAanval30* attack = nullptr;
    bool battleBuilt = false;
    testsupport::AttackHub hub;

    void SetUp() override {
        WriteFixture::SetUp();
        G::userName = "attacker";
        G::coinsUser = 80;
        BattleRecorder::claimIdSTATIC = "stale";
        BattleRecorder::openedSTATIC = 3;
        engine->scenes().add("Hub", [this](Scene&) { buildHub(); });
        engine->scenes().add("Aanval30", [this](Scene&) {
            // What the battle is seeded from is there before it is built.
            battleBuilt = BattleRecorder::openedSTATIC > 0 && BattleRecorder::claimIdSTATIC.size() == 20;
        });
        engine->scenes().loadNow("Hub", LoadMode::Single);
    }
    void TearDown() override {
        BattleRecorder::claimIdSTATIC.clear();
        BattleRecorder::openedSTATIC = 0;
        G::coinsUser = 0;
        WriteFixture::TearDown();
    }
    void buildHub() {
        hub.build();
        loadingPanel = hub.loadingPanel, bar = hub.bar, messageText = hub.messageText, attack = hub.attack;
    }
};

TEST_F(ClaimTest, should_open_the_claim_with_the_clouds_time_before_the_battle_loads) {
    attack->popupvoid();
    attack->popupvoid();  // a double tap opens one claim
    EXPECT_TRUE(loadingPanel->activeSelf());
    EXPECT_TRUE(BattleRecorder::claimIdSTATIC.empty());  // nothing of an earlier battle is left
    EXPECT_EQ(engine->scenes().byName("Aanval30"), nullptr);
    frames(10);
    ASSERT_NE(engine->scenes().byName("Aanval30"), nullptr);
    EXPECT_TRUE(battleBuilt);
    EXPECT_EQ(engine->scenes().active()->name(), "Aanval30");
    EXPECT_GT(bar->fillAmount(), 0.5f);  // the bar followed the load
    EXPECT_EQ(G::coinsUser, 30);
    json claims = stored("claims/attacker");
    ASSERT_EQ(claims.size(), 1u) << claims.dump();
    EXPECT_EQ(claims.begin().key(), BattleRecorder::claimIdSTATIC);
    const json& claim = claims.begin().value();
    EXPECT_EQ(claim["building"], "b-7");
    EXPECT_EQ(claim["buildingName"], "Cafe");
    EXPECT_EQ(claim["buildingType"], "cafe");
    ASSERT_TRUE(claim["opened"].is_number()) << claim.dump();
    EXPECT_EQ(claim["opened"].get<std::int64_t>(), BattleRecorder::openedSTATIC);
}

// A claim the cloud refuses, or cannot be asked for: no battle, the attack paid back, the hub usable.
TEST_F(ClaimTest, should_load_no_battle_when_the_cloud_refuses_or_cannot_be_reached) {
    for (bool reachable : {true, false}) {
        SCOPED_TRACE(reachable ? "refused" : "unreachable");
        if (reachable)
            restartCloud(/*requireAuth=*/true);  // no token: refused
        else
            G::firebaseLinkToBeUsed = "http://127.0.0.1:9/";
        attack->popupvoid();
        double end = startup::realSeconds() + 15;
        while (loadingPanel->activeSelf() && startup::realSeconds() < end) frames(1);
        frames(5);
        EXPECT_EQ(engine->scenes().byName("Aanval30"), nullptr);
        EXPECT_FALSE(battleBuilt);
        EXPECT_FALSE(loadingPanel->activeSelf());
        EXPECT_FALSE(G::InAttack);  // the map must not stay hidden
        EXPECT_EQ(G::coinsUser, 80);
        EXPECT_EQ(messageText->text, std::string("The battle could not open: ") +
                                         (reachable ? "the cloud did not allow it" : "the cloud cannot be reached") +
                                         ". Try again in a moment.");
        EXPECT_TRUE(BattleRecorder::claimIdSTATIC.empty());
    }
}

}  // namespace
