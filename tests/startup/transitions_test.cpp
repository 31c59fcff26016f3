/*
 * Checks the moves between hub, battle and defence editor by calling popupvoid on their controls
 * directly and then stepping the engine. The hub scene is the reduced one from AttackHub, and the
 * other two scenes hold a single object each, so no real battle or editor is built. Results are
 * read from the static fields of GlobalVariablesState, from the loading panel and message text,
 * and from the scene that is loaded a few frames later. Those static fields outlive a test, so the
 * fixture resets flags and coins before and after it.
 */
#include <gtest/gtest.h>

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "startup/BackToMenu.hpp"
#include "startup/GoToWorldHandler.hpp"
#include "startup/MessagePopup.hpp"
#include "startup/ToAanval30.hpp"
#include "state/GlobalVariables.hpp"
#include "state/GoogleLoginFigures.hpp"
#include "support/attack_hub.hpp"

using namespace engine;
using G = GlobalVariablesState;

namespace {

struct TransitionsTest : ::testing::Test {
    Engine engine;
    GameObject* loadingPanel = nullptr;
    Image* bar = nullptr;
    ToAanval30* attack = nullptr;
    Text* messageText = nullptr;
    testsupport::AttackHub hub;

    void SetUp() override {
        G::InAttack = G::InDefence = G::FromAttackTemp = G::hasCaptured = false;
        G::coinsUser = 0;
        G::userName = "me";
        engine.scenes().add("VODERURAV", [this](Scene&) { buildHub(); }, {"4. Scenes/VODERURAV"});
        engine.scenes().add("Aanval30", [](Scene&) { createObject("battle"); });
        engine.scenes().add("DefenceSceneNew", [](Scene&) { createObject("editor"); });
        engine.scenes().loadNow("VODERURAV", LoadMode::Single);
    }
    void TearDown() override {
        G::InAttack = G::InDefence = G::FromAttackTemp = G::hasCaptured = false;
        G::coinsUser = 0;
        GoToWorldHandler::GoWorld = 0;
    }

    // Runs from the hub scene's builder, so building that scene again also renews these pointers;
    // ones copied earlier belong to the previous hub.
    void buildHub() {
        hub.build();
        loadingPanel = hub.loadingPanel, bar = hub.bar, messageText = hub.messageText, attack = hub.attack;
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.step(1.0f / 60);
    }
};

}  // namespace

// Paid for (the battle then opens with its claim, which needs a cloud: see the battle's claim tests).
TEST_F(TransitionsTest, should_allow_an_attack_that_costs_exactly_the_coins_and_leave_zero) {
    // The same amount as the hub's costAttack: 50 - 50 leaves 0, the lowest purse that may still
    // pay.
    G::coinsUser = 50;
    attack->popupvoid();
    // No frame has been stepped yet, so popupvoid itself has to take the coins, raise the flag and
    // copy the four labels.
    EXPECT_TRUE(loadingPanel->activeSelf());
    EXPECT_EQ(G::coinsUser, 0);
    EXPECT_TRUE(G::InAttack);
    EXPECT_EQ(G::buildingIDattack, "b-7");
    EXPECT_EQ(G::ownerProperty, "rival");
    EXPECT_EQ(G::buildingName, "Cafe");
    EXPECT_EQ(G::buildingType, "cafe");
}

TEST_F(TransitionsTest, should_refuse_an_attack_without_enough_coins_and_keep_the_hub_usable) {
    // One coin short of the cost of 50.
    G::coinsUser = 49;
    attack->popupvoid();
    // Gives a load started by mistake time to show up before the scene is looked for.
    frames(5);
    EXPECT_EQ(engine.scenes().byName("Aanval30"), nullptr);
    EXPECT_EQ(G::coinsUser, 49);
    EXPECT_FALSE(loadingPanel->activeSelf());
    EXPECT_FALSE(G::InAttack);  // the map must not stay hidden
    EXPECT_EQ(messageText->text, "Not enough coins");
    EXPECT_EQ(G::buildingIDattack, "b-7");  // the chosen building is kept, as for a paid attack
}

TEST_F(TransitionsTest,
       should_refuse_every_attack_with_a_cost_when_no_globals_component_refreshes_the_coins) {
    GoogleLoginFigures::amountCoins = 500;  // nothing copies it into coinsUser without the component
    // coinsUser is still 0 from SetUp, so the cost of 50 is refused although amountCoins says 500.
    attack->popupvoid();
    frames(5);
    EXPECT_EQ(engine.scenes().byName("Aanval30"), nullptr);

    auto& globals = createObject("globals").addComponent<GlobalVariables>();
    (void)globals;
    frames(1);
    EXPECT_EQ(G::coinsUser, 500);
    // 500 - 50 gives 450, and the next frame copies 500 over it because amountCoins was not
    // lowered.
    G::coinsUser -= 50;  // an attack's deduction lasts until the component's next frame
    frames(1);
    EXPECT_EQ(G::coinsUser, 500);
    // The fixture does not reset this static field, so the test puts it back for those that
    // follow.
    GoogleLoginFigures::amountCoins = 0;
}

TEST_F(TransitionsTest, should_open_the_editor_for_an_own_building) {
    auto& edit = createObject("OwnedRow").addComponent<GoCafeSpelAanval>();
    edit.buildingID = Handle<Text>(&testsupport::AttackHub::labelled("own-1"));
    edit.buildingName = Handle<Text>(&testsupport::AttackHub::labelled("Home"));
    edit.buildingType = Handle<Text>(&testsupport::AttackHub::labelled("house"));
    edit.popupvoid();
    EXPECT_EQ(G::buildingIDattack, "own-1");
    EXPECT_EQ(G::buildingIDdefence, "own-1");
    // This control gets no owner label; the owner expected here is the userName from SetUp.
    EXPECT_EQ(G::ownerProperty, "me");
    EXPECT_TRUE(G::InDefence);
    frames(5);
    EXPECT_EQ(engine.scenes().active()->name(), "DefenceSceneNew");
}

TEST_F(TransitionsTest, should_raise_the_return_flags_after_a_win_and_after_a_loss) {
    struct Case {
        bool win;
    } cases[] = {{true}, {false}};
    for (auto c : cases) {
        G::InAttack = true;
        // Cleared for each case, since the win leaves hasCaptured true and the loss expects false.
        G::FromAttackTemp = G::hasCaptured = false;
        auto& o = createObject("result");
        if (c.win)
            o.addComponent<BackToMenu>().popupvoid();
        else
            o.addComponent<BackToMenuAfterLoss>().popupvoid();
        EXPECT_FALSE(G::InAttack);
        EXPECT_TRUE(G::FromAttackTemp);
        EXPECT_EQ(G::hasCaptured, c.win);
        frames(5);
        EXPECT_EQ(engine.scenes().active()->name(), "VODERURAV");
        destroy(&o);
    }
}

TEST_F(TransitionsTest, should_switch_cameras_only_for_zero_and_one) {
    auto& mainCam = createObject("main");
    auto& mapCam = createObject("map");
    auto& handler = createObject("world").addComponent<GoToWorldHandler>();
    handler.MainCamera = Handle<Camera>(&mainCam.addComponent<Camera>());
    handler.MapboxCamera = Handle<Camera>(&mapCam.addComponent<Camera>());
    // The rows depend on their order: 2 follows 0 and must leave the main camera shown, and -1
    // follows 1 and must leave the map camera shown. A value other than 0 or 1 keeps whatever the
    // row before it set.
    struct Case {
        int goWorld;
        bool mainShown, mapShown;
    } cases[] = {{1, false, true}, {0, true, false}, {2, true, false}, {1, false, true}, {-1, false, true}};
    for (auto c : cases) {
        GoToWorldHandler::GoWorld = c.goWorld;
        frames(1);
        EXPECT_EQ(mainCam.activeSelf(), c.mainShown) << c.goWorld;
        EXPECT_EQ(mapCam.activeSelf(), c.mapShown) << c.goWorld;
    }
}
