// A building's floating panel closed when the player leaves the map, and the nearby list's hint once
// the search around the player is done. (The owner a panel shows: owner_test.)
#include <gtest/gtest.h>

#include "content/HubLists.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "platform/engine/ui_rect.hpp"
#include "state/GameDataStats.hpp"
#include "state/GlobalVariablesState.hpp"
#include "support/shared_state.hpp"
#include "world/ClosestBuilding.hpp"
#include "world/ListController.hpp"
#include "world/ListControllerFriends.hpp"
#include "world/ListControllerSurrounding.hpp"
#include "world/ToggleBuildingPanel.hpp"
#include "world/Wachten.hpp"

using namespace engine;
using G = GlobalVariablesState;

namespace {

// Resets shared state on both sides of a test. The balance figure and the owned and friends lists
// are cleared here by hand because resetSharedState does not touch them.
struct BuildingPanelTest : ::testing::Test {
    Engine engine;
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        testsupport::resetSharedState();
        GameDataStats::lv1wsDon = 0;
        ListController::ownedBuildings.clear();
        ListController::ownedBuildingsNames.clear();
        ListControllerFriends::friendsBuildings.clear();
        ListControllerFriends::friendsBuildingsNames.clear();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.step(1.0f / 60);
    }

    struct Panel {
        GameObject* building;
        ToggleBuildingPanel* toggle;
    };
    // A map building with its floating panel.
    Panel panel(const std::string& id) {
        GameObject& b = createObject(id);
        b.tag = "Building";
        GameObject& p = createObject("PanelPivot", &b);
        RectTransform::of(p);
        auto& canvas = p.addComponent<Canvas>();
        // Starts hidden, so a canvas found enabled later was switched on by the toggle.
        canvas.setEnabled(false);
        auto& toggle = b.addComponent<ToggleBuildingPanel>();
        toggle.canvasPanel = Handle<Canvas>(&canvas);
        return {&b, &toggle};
    }
};

}  // namespace

TEST_F(BuildingPanelTest, should_close_open_panels_when_the_player_leaves_for_a_battle_or_the_editor) {
    createObject("MapSystem").addComponent<BuildingPanelsCloser>();
    Panel a = panel("w1"), b = panel("w2"), c = panel("w3");
    // Both passes use the same three buildings, so each has to end with the flags down and the
    // panels closed.
    for (bool attack : {true, false}) {
        SCOPED_TRACE(attack ? "battle" : "defence editor");
        // Only a and b are opened; c stays closed for now and is opened later, while the player is
        // away.
        a.toggle->booleanBuilding = b.toggle->booleanBuilding = true;
        // The toggle carries booleanBuilding over to the canvas during a frame. The check after it
        // is an ASSERT because the closing checks would prove nothing if the panels had never
        // opened.
        frames(1);
        ASSERT_TRUE(a.toggle->canvasPanel->enabled());
        (attack ? G::InAttack : G::InDefence) = true;
        frames(1);
        for (const Panel* p : {&a, &b, &c}) {
            EXPECT_FALSE(p->toggle->booleanBuilding);
            EXPECT_FALSE(p->toggle->canvasPanel->enabled());
        }
        // Closed once, on leaving: a panel the player opens afterwards stays open.
        c.toggle->booleanBuilding = true;
        // The attack or defence flag is still set during these frames, so closing has to follow
        // the change of the flag and not its value.
        frames(2);
        EXPECT_TRUE(c.toggle->booleanBuilding);
        // Lowering both flags also lets the next pass raise one afresh, which is what triggers the
        // closing.
        G::InAttack = G::InDefence = false;
        frames(1);
        EXPECT_TRUE(c.toggle->booleanBuilding) << "coming back closes nothing";
        c.toggle->booleanBuilding = false;
    }
}

TEST_F(BuildingPanelTest, should_tell_when_the_nearby_search_has_nothing_more_to_offer) {
    GameObject& section = createObject("NearbySection");
    GameObject& list = createObject("Nearby", &section);
    list.tag = "ContentPanel";
    auto& nearby = list.addComponent<ListControllerSurrounding>();
    auto& search = createObject("Player").addComponent<ClosestBuilding>();
    GameObject& hintObject = createObject("EmptyHint", &section);
    auto& hintText = hintObject.addComponent<Text>();
    // The hint has to remember this text: it is replaced by doneText once done holds, and is
    // expected back when the search starts again.
    hintText.text = "Looking around...";
    auto& hint = section.addComponent<content::EmptyListHint>();
    hint.content = Handle<GameObject>(list);
    hint.hint = Handle<GameObject>(hintObject);
    hint.doneText = content::kNothingNearby;
    // Both halves are needed. The test fulfils searchedOut first and Waiting later, to show that
    // one alone does not change the text.
    hint.done = [&] { return nearby.Waiting && search.searchedOut; };
    // Two buildings inside the radius were taken by an earlier hub; one far away is still "Building".
    for (auto [id, x, tag] : {std::tuple{"a", 0.5f, "InContentPanel"},
                              std::tuple{"b", -0.5f, "InContentPanel"}, std::tuple{"c", 40.0f, "Building"}}) {
        GameObject& b = createObject(id);
        b.tag = tag;
        // The player stays at the origin, so a and b lie half a unit away on either side, and c at
        // 40 is out of reach of the search. With a and b already tagged as taken, nothing is left
        // to collect.
        b.transform().localPosition = {x, 0, 0};
        b.addComponent<Wachten>();
    }
    frames(1);
    EXPECT_FALSE(search.searchedOut) << "no balance data yet: the search has not looked";
    // Any search before this had the figure at 0 from reset, which counts as not loaded.
    GameDataStats::lv1wsDon = 4;
    frames(1);
    EXPECT_TRUE(search.searchedOut);
    EXPECT_EQ(hintText.text, "Looking around...") << "the list is not ready yet";
    // Supplies the missing half of the done condition; the next frame then swaps the text.
    nearby.FriendsPropertiesLoaded();
    frames(1);
    EXPECT_EQ(hintText.text, content::kNothingNearby);
    EXPECT_TRUE(hintObject.activeSelf());

    // A new building inside the radius is collected: searching again until it has been taken.
    GameObject& d = createObject("d");
    // No position is set, so d sits at the origin with the player, well inside the radius.
    d.tag = "Building";
    d.addComponent<Wachten>();
    // This frame takes d and retags it, which counts as a find, so searchedOut drops and the hint
    // returns to its first text.
    frames(1);
    EXPECT_FALSE(search.searchedOut);
    EXPECT_EQ(hintText.text, "Looking around...");
    EXPECT_EQ(d.tag, "InContentPanel");
    // With d taken, a further frame finds nothing new and the search is finished again.
    frames(1);
    EXPECT_TRUE(search.searchedOut);
}
