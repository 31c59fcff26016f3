// The way back from a battle: the street map stays hidden while the battle is on screen and shows
// once the hub has unloaded it; no loading screen on the way back, only the bar.
#include <gtest/gtest.h>

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "startup/BackToMenu.hpp"
#include "state/GlobalVariablesState.hpp"
#include "support/shared_state.hpp"
#include "world/VisibilityMapbox.hpp"

using namespace engine;
using G = GlobalVariablesState;

namespace {

// The hub's part of the return: in its first frame it unloads the battle that was left.
struct UnloadLeftBattle : Component {
    void update() override {
        if (!G::FromAttackTemp) return;
        scenes().unloadAsync("Aanval30");
        G::FromAttackTemp = false;
    }
};

struct ReturnTest : ::testing::Test {
    Engine engine;
    Handle<GameObject> map, loadingPanel, control;
    Handle<Image> bar;

    void SetUp() override {
        testsupport::resetSharedState();
        engine.scenes().add("Mapbox", [this](Scene&) {
            map = Handle<GameObject>(createObject("Map"));
            auto& switcher = createObject("MapSystem").addComponent<VisibilityMapbox>();
            switcher.mapbox = map;
        });
        engine.scenes().add("Aanval30", [this](Scene&) {
            auto& holder = createObject("LoadingScreen");
            holder.tag = "loadingScreen";
            loadingPanel = Handle<GameObject>(createObject("LoadingPanel", &holder));
            loadingPanel->setActive(false);
            auto& b = createObject("ReturnBar").addComponent<Image>();
            b.gameObject().tag = "progressBar";
            bar = Handle<Image>(b);
            control = Handle<GameObject>(createObject("BattleSystem"));
        });
        engine.scenes().add(
            "VODERURAV", [](Scene&) { createObject("Hub").addComponent<UnloadLeftBattle>(); }, {}, 0.3f);
        engine.scenes().loadNow("Mapbox", LoadMode::Single);
        G::InAttack = true;
        engine.scenes().loadNow("Aanval30", LoadMode::Additive);
        frames(2);
    }
    void TearDown() override { testsupport::resetSharedState(); }

    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.step(1.0f / 60);
    }
};

}  // namespace

TEST_F(ReturnTest, should_keep_the_map_hidden_until_the_left_battle_is_unloaded_after_a_win_or_a_loss) {
    for (bool win : {true, false}) {
        SCOPED_TRACE(win ? "win" : "loss");
        if (!engine.scenes().byName("Aanval30")) {
            G::InAttack = true;
            engine.scenes().loadNow("Aanval30", LoadMode::Additive);
            frames(2);
        }
        ASSERT_FALSE(map->activeSelf());
        if (win)
            control->addComponent<BackToMenu>().popupvoid();
        else
            control->addComponent<BackToMenuAfterLoss>().popupvoid();
        EXPECT_FALSE(G::InAttack);  // cleared at once, as the return says
        EXPECT_EQ(G::hasCaptured, win);
        G::hasCaptured = false;

        // The hub loads for a while; the battle is still on screen with the bar filling.
        int framesWithBattle = 0;
        float filled = 0;
        while (engine.scenes().byName("Aanval30") && framesWithBattle < 300) {
            EXPECT_FALSE(map->activeSelf()) << "map shown over the battle in frame " << framesWithBattle;
            EXPECT_FALSE(loadingPanel->activeSelf());  // the bar only
            filled = bar->fillAmount();
            frames(1);
            ++framesWithBattle;
        }
        EXPECT_GT(framesWithBattle, 5);
        EXPECT_GT(filled, 0.5f);  // the bar followed the load
        ASSERT_EQ(engine.scenes().byName("Aanval30"), nullptr) << "the hub never unloaded the battle";
        frames(1);
        EXPECT_TRUE(map->activeSelf());  // over the hub, once the battle is gone
        EXPECT_EQ(engine.scenes().active()->name(), "VODERURAV");
        engine.scenes().unloadAsync("VODERURAV");
        frames(2);
    }
}
