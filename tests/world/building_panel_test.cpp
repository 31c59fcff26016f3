// A building's floating panel: the owner it shows and whether it offers an attack, panels closed when the
// player leaves the map, and the nearby list's hint once the search around the player is done.
#include <gtest/gtest.h>

#include "content/HubLists.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "platform/engine/ui_rect.hpp"
#include "state/GameDataStats.hpp"
#include "state/GlobalVariablesState.hpp"
#include "support/shared_state.hpp"
#include "world/BuildingPanelOwner.hpp"
#include "world/ClosestBuilding.hpp"
#include "world/ListController.hpp"
#include "world/ListControllerFriends.hpp"
#include "world/ListControllerSurrounding.hpp"
#include "world/ToggleBuildingPanel.hpp"
#include "world/Wachten.hpp"

using namespace engine;
using G = GlobalVariablesState;

namespace {

struct BuildingPanelTest : ::testing::Test {
    Engine engine;
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // The building lists, the answered flag and the balance value are static and are not listed in
    // resetSharedState, so they are cleared here before and after a test.
    static void reset() {
        testsupport::resetSharedState();
        GameDataStats::lv1wsDon = 0;
        ListController::ownedBuildings.clear();
        ListController::ownedBuildingsNames.clear();
        ListControllerFriends::friendsBuildings.clear();
        ListControllerFriends::friendsBuildingsNames.clear();
        ListControllerFriends::answered = false;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.step(1.0f / 60);
    }

    // Plain pointers into the scene tree, valid until the building is destroyed. The pivot with
    // the label and the attack control hangs under the building, so a test destroys only the
    // building.
    struct Panel {
        GameObject* building;
        ToggleBuildingPanel* toggle;
        Text* owner;
        GameObject* attack;
    };
    // A map building with its floating panel: the owner label (designed text "Owner building:") and the
    // attack control.
    Panel panel(const std::string& id) {
        // The id is passed on only as the object's name, so that name has to match the buildingID
        // in the lists.
        GameObject& b = createObject(id);
        b.tag = "Building";
        GameObject& p = createObject("PanelPivot", &b);
        RectTransform::of(p);
        auto& canvas = p.addComponent<Canvas>();
        // A disabled canvas is a closed panel. Tests open it by setting booleanBuilding on the
        // toggle and stepping a frame.
        canvas.setEnabled(false);
        auto& toggle = b.addComponent<ToggleBuildingPanel>();
        toggle.canvasPanel = Handle<Canvas>(&canvas);
        auto& owner = createObject("Owner", &p).addComponent<Text>();
        owner.text = "Owner building:";
        GameObject& attack = createObject("AttackButton", &p);
        auto& o = p.addComponent<BuildingPanelOwner>();
        o.building = Handle<GameObject>(b);
        o.toggle = Handle<ToggleBuildingPanel>(&toggle);
        o.owner = Handle<Text>(&owner);
        o.attack = Handle<GameObject>(attack);
        return {&b, &toggle, &owner, &attack};
    }
};

FriendsBuilding owned(const std::string& id, const std::string& owner) {
    FriendsBuilding b;
    b.buildingID = id;
    b.buildingName = "name of " + id;
    b.buildingType = "house";
    b.ownerProperty = owner;
    return b;
}

}  // namespace

TEST_F(BuildingPanelTest, should_show_the_owner_the_lists_know_and_offer_no_attack_on_the_players_own) {
    G::userName = "me";
    // everybody becomes the list of all owners, and mineInOwnedList puts w1 in the player's own
    // list. The own list wins over both other sources: in the captured case the index still names
    // demoRivalTulp, yet the panel must show kOwn and no attack. Without an entry there, an
    // unanswered index gives kAsking, and an answered one gives the owner it names or kNoOwner. An
    // attack is offered only after the answer, and not on a building of the player's.
    struct Case {
        const char* what;
        bool answered;
        std::vector<FriendsBuilding> everybody;
        bool mineInOwnedList;
        const char* owner;
        bool attack;
    } cases[] = {
        {"before the all-owners answer", false, {}, false, BuildingPanelOwner::kAsking, false},
        {"a rival's building",
         true,
         {owned("w2", "me"), owned("w1", "demoRivalTulp")},
         false,
         "demoRivalTulp",
         true},
        {"nobody's", true, {owned("w2", "demoRivalTulp")}, false, ListControllerSurrounding::kNoOwner, true},
        {"nobody owns anything", true, {}, false, ListControllerSurrounding::kNoOwner, true},
        {"mine in the index", true, {owned("w1", "me")}, false, BuildingPanelOwner::kOwn, false},
        {"mine, captured this run",
         true,
         {owned("w1", "demoRivalTulp")},
         true,
         BuildingPanelOwner::kOwn,
         false},
        {"mine before the answer", false, {}, true, BuildingPanelOwner::kOwn, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListControllerFriends::answered = c.answered;
        ListControllerFriends::friendsBuildings = c.everybody;
        ListController::ownedBuildings.clear();
        if (c.mineInOwnedList) ListController::ownedBuildings.push_back({"w1", "name of w1", "house", false});
        Panel p = panel("w1");
        // The first frame runs with the panel closed and must leave the designed text alone. Only
        // the second, with the toggle set, may write the owner.
        frames(1);
        EXPECT_EQ(p.owner->text, "Owner building:") << "a closed panel is left alone";
        p.toggle->booleanBuilding = true;
        frames(1);
        EXPECT_EQ(p.owner->text, c.owner);
        EXPECT_EQ(p.attack->activeSelf(), c.attack);
        destroy(p.building);
        // The next case makes another building called w1, so this frame lets the destroyed one
        // leave the tree first.
        frames(1);
    }

    // The answer arriving while the panel is open: the owner shows and the attack control comes.
    ListControllerFriends::answered = false;
    ListControllerFriends::friendsBuildings.clear();
    ListController::ownedBuildings.clear();
    Panel p = panel("w7");
    p.toggle->booleanBuilding = true;
    frames(1);
    EXPECT_FALSE(p.attack->activeSelf());
    // The panel is already open when the list changes, so the owner has to be worked out again
    // while it is open and not just at the moment of opening.
    ListControllerFriends::friendsBuildings = {owned("w7", "demoRivalNachtwacht")};
    ListControllerFriends::answered = true;
    frames(1);
    EXPECT_EQ(p.owner->text, "demoRivalNachtwacht");
    EXPECT_TRUE(p.attack->activeSelf());
}

TEST_F(BuildingPanelTest, should_close_open_panels_when_the_player_leaves_for_a_battle_or_the_editor) {
    createObject("MapSystem").addComponent<BuildingPanelsCloser>();
    // The first two are opened in each round. The third starts closed and is opened later to show
    // that closing happens once.
    Panel a = panel("w1"), b = panel("w2"), c = panel("w3");
    for (bool attack : {true, false}) {
        SCOPED_TRACE(attack ? "battle" : "defence editor");
        a.toggle->booleanBuilding = b.toggle->booleanBuilding = true;
        frames(1);
        // Confirms that the panels really opened, since the checks for closed ones would otherwise
        // pass without any closing.
        ASSERT_TRUE(a.toggle->canvasPanel->enabled());
        (attack ? G::InAttack : G::InDefence) = true;
        // Within this single frame the closer must clear the toggle and the canvas must follow, so
        // a panel is not drawn for an extra frame after leaving.
        frames(1);
        for (const Panel* p : {&a, &b, &c}) {
            EXPECT_FALSE(p->toggle->booleanBuilding);
            EXPECT_FALSE(p->toggle->canvasPanel->enabled());
        }
        // Closed once, on leaving: a panel the player opens afterwards stays open.
        c.toggle->booleanBuilding = true;
        // The leave flag is still raised during these two frames. The panel survives them because
        // the closer reacts to the flag being raised, not to its staying raised.
        frames(2);
        EXPECT_TRUE(c.toggle->booleanBuilding);
        // Lowering both flags puts the player back on the map, so the second round can again see a
        // flag being raised.
        G::InAttack = G::InDefence = false;
        frames(1);
        EXPECT_TRUE(c.toggle->booleanBuilding) << "coming back closes nothing";
        // Closed by hand, because coming back does not close it and the next round expects to
        // start with this panel shut.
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
    hintText.text = "Looking around...";
    auto& hint = section.addComponent<content::EmptyListHint>();
    hint.content = Handle<GameObject>(list);
    hint.hint = Handle<GameObject>(hintObject);
    hint.doneText = content::kNothingNearby;
    // Both halves are needed: the list must be ready and the search must have found nothing left
    // to take. The steps below make them true one after the other. The lambda holds references, so
    // both components must live as long as the hint is stepped.
    hint.done = [&] { return nearby.Waiting && search.searchedOut; };
    // Two buildings inside the radius were taken by an earlier hub; one far away is still "Building".
    for (auto [id, x, tag] : {std::tuple{"a", 0.5f, "InContentPanel"},
                              std::tuple{"b", -0.5f, "InContentPanel"}, std::tuple{"c", 40.0f, "Building"}}) {
        // a and b stand half a unit to either side of the player but already carry the tag of a
        // collected building, and c still has the free tag but is 40 units away, so there is
        // nothing to collect.
        GameObject& b = createObject(id);
        b.tag = tag;
        b.transform().localPosition = {x, 0, 0};
        b.addComponent<Wachten>();
    }
    frames(1);
    EXPECT_FALSE(search.searchedOut) << "no balance data yet: the search has not looked";
    // A value above zero lets the search begin. One frame is then enough for it to finish, as none
    // of the three buildings qualifies.
    GameDataStats::lv1wsDon = 4;
    frames(1);
    EXPECT_TRUE(search.searchedOut);
    EXPECT_EQ(hintText.text, "Looking around...") << "the list is not ready yet";
    // The search was already finished in the frame before, so this call supplies the missing half,
    // and the hint changes to its final text in the next frame.
    nearby.FriendsPropertiesLoaded();
    frames(1);
    EXPECT_EQ(hintText.text, content::kNothingNearby);
    EXPECT_TRUE(hintObject.activeSelf());

    // A new building inside the radius is collected: searching again until it has been taken.
    GameObject& d = createObject("d");
    // Neither this object nor the player is given a position, so they stand in the same place and
    // the new building is within reach.
    d.tag = "Building";
    d.addComponent<Wachten>();
    frames(1);
    // The frame that collects a building does not count as finished, even though nothing else is
    // left. The hint goes back to its searching text, and only the following frame, which finds
    // nothing to take, ends the search again.
    EXPECT_FALSE(search.searchedOut);
    EXPECT_EQ(hintText.text, "Looking around...");
    EXPECT_EQ(d.tag, "InContentPanel");
    frames(1);
    EXPECT_TRUE(search.searchedOut);
}
