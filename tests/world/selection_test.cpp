// Tapping map buildings, collecting the ones near the player, the chosen-building labels and the map's
// visibility.
#include <gtest/gtest.h>

#include "content/UiBuilder.hpp"
#include "platform/engine/camera.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/input.hpp"
#include "platform/engine/input_driver.hpp"
#include "platform/engine/physics.hpp"
#include "platform/engine/ui_rect.hpp"
#include "state/GameDataStats.hpp"
#include "state/GlobalVariablesState.hpp"
#include "support/shared_state.hpp"
#include "world/BuildingData.hpp"
#include "world/ClosestBuilding.hpp"
#include "world/ListControllerSurrounding.hpp"
#include "world/PanelBuilding.hpp"
#include "world/ToggleBuildingPanel.hpp"
#include "world/VisibilityMapbox.hpp"
#include "world/Wachten.hpp"

using namespace engine;
using G = GlobalVariablesState;

namespace {

// Gives each test its own engine and clears the input and shared state before the test body runs.
// The shared state is cleared again afterwards, since it lives outside the fixture and would
// otherwise carry over into the next test.
struct SelectionTest : ::testing::Test {
    Engine engine;
    void SetUp() override {
        Input::reset();
        testsupport::resetSharedState();
    }
    void TearDown() override {
        // The search radius is static, so a value left by one test would let the nearby search
        // collect buildings in the next. At zero no squared distance lies below it.
        GameDataStats::lv1wsDon = 0;
        testsupport::resetSharedState();
    }
    void frames(int n) {
        // The step is fixed at a sixtieth of a second, so results depend on the number of frames
        // and not on the speed of the machine.
        for (int i = 0; i < n; ++i) engine.step(1.0f / 60);
    }

    // A building with a unit collider, its floating panel's canvas, the toggle and the cool-down.
    GameObject& building(const std::string& id, Vector3 at, const std::string& tag = "Building") {
        GameObject& b = createObject(id);
        b.tag = tag;
        b.transform().localPosition = at;
        b.addComponent<BoxCollider>();
        GameObject& panel = createObject("Panel", &b);
        RectTransform::of(panel);
        auto& canvas = panel.addComponent<Canvas>(RenderMode::WorldSpace);
        // The canvas starts disabled, so a panel that shows later must have been opened by a tap.
        canvas.setEnabled(false);
        b.addComponent<ToggleBuildingPanel>().canvasPanel = Handle<Canvas>(&canvas);
        b.addComponent<Wachten>();
        return b;
    }
    // Open means that the toggle's own flag and the canvas agree. A false result says only that at
    // least one of them is off.
    bool open(GameObject& b) {
        auto* t = b.getComponent<ToggleBuildingPanel>();
        return t->booleanBuilding && t->canvasPanel->enabled();
    }
};

}  // namespace

TEST_F(SelectionTest, should_open_and_close_a_building_panel_by_taps_near_or_far_and_ignore_misses_and_other_tags) {
    GameObject& cam = createObject("Map Camera");
    cam.tag = "MainCamera";
    cam.addComponent<Camera>();
    createObject("Taps").addComponent<PanelBuilding>();
    GameObject& near = building("w1", {0, 0, 10});
    GameObject& collected = building("w2", {3, 0, 10}, "InContentPanel");
    GameObject& resting = building("w4", {-3, 0, 10}, "Wachten");
    GameObject& far = building("w3", {-30, 0, 120});  // beyond the ray's 100 units
    frames(1);
    // The ASSERT leaves only this lambda: a tap that can't be delivered fails the test, but the
    // lines after the call still run. Three frames pass before the caller looks at the panel.
    auto tapAt = [&](GameObject& b) {
        ASSERT_TRUE(InputDriver::tapWorld(b.transform().position()));
        frames(3);
    };
    tapAt(near);
    EXPECT_TRUE(open(near));
    tapAt(near);
    EXPECT_FALSE(open(near)) << "the second tap closes it";
    tapAt(collected);
    EXPECT_TRUE(open(collected)) << "a building the nearby search has taken still answers";
    tapAt(collected);
    EXPECT_FALSE(open(collected));
    tapAt(resting);
    EXPECT_FALSE(open(resting)) << "a building resting after a lost attack keeps to itself";
    tapAt(far);
    EXPECT_FALSE(open(far));
    InputDriver::tap(Vector2{1000, 1800});  // nothing there
    frames(3);
    EXPECT_FALSE(open(near));
    // A control lying over the building takes the press; a plain picture over it does not.
    Vector3 at = Camera::main()->worldToScreenPoint(near.transform().position());
    GameObject& ui = content::ui::canvas("Hub");
    GameObject& picture = content::ui::image(ui, "Picture", {{0, 0}, {at.x, at.y}, {200, 200}}, "", Color::white).gameObject();
    tapAt(near);
    EXPECT_TRUE(open(near)) << "through a picture";
    // Closes the panel again, still through the picture. The button check needs a closed panel,
    // because there a tap that reached the building would show up as an open one.
    tapAt(near);
    picture.setActive(false);
    content::ui::button(ui, "Control", {{0, 0}, {at.x, at.y}, {200, 200}}, "Go", [] {});
    frames(1);
    tapAt(near);
    EXPECT_FALSE(open(near)) << "a press on a control is the control's";
}

TEST_F(SelectionTest, should_collect_buildings_by_squared_distance_below_the_radius_value) {
    GameObject& list = createObject("Nearby");
    list.tag = "ContentPanel";
    auto& nearby = list.addComponent<ListControllerSurrounding>();
    GameObject& player = createObject("Player");
    // The player stands off the origin so that the distance must be measured from the player. In
    // the first case the building is at x = 5.9, 4.9 from the player but about 5.98 from the
    // origin, which would be out of reach.
    player.transform().localPosition = {1, 0, 1};
    auto& search = player.addComponent<ClosestBuilding>();
    struct Case {
        float radius, distance;
        bool collected;
    };
    // The value is compared with squared distances: 25 reaches 5 units, not 25.
    for (const Case& c : {Case{25, 4.9f, true}, Case{25, 5.0f, false}, Case{25, 20, false},
                          Case{100, 9.99f, true}, Case{0, 0.1f, false}}) {
        GameDataStats::lv1wsDon = c.radius;
        // Entries from the previous round are dropped so that the expected size is exactly one or
        // zero.
        nearby.surroundingArray.clear();
        GameObject& b = building("b", {1 + c.distance, 0, 1});
        frames(1);
        EXPECT_FLOAT_EQ(search.distance, c.radius);
        EXPECT_EQ(nearby.surroundingArray.size(), c.collected ? 1u : 0u) << c.radius << " / " << c.distance;
        EXPECT_EQ(b.tag, c.collected ? "InContentPanel" : "Building");
        destroy(&b);
    }
}

// One frame appends every match in creation order but retags only the last one, so the tags change
// backwards over three frames: c, then b, then a. Until its turn a building still matches the
// search, and the list must not take it twice.
TEST_F(SelectionTest, should_append_three_buildings_of_one_frame_in_order_and_retag_one_per_frame) {
    GameObject& list = createObject("Nearby");
    list.tag = "ContentPanel";
    auto& nearby = list.addComponent<ListControllerSurrounding>();
    createObject("Player").addComponent<ClosestBuilding>();
    GameDataStats::lv1wsDon = 2;
    GameObject& a = building("a", {0.5f, 0, 0});
    GameObject& b = building("b", {0, 0, 0.5f});
    GameObject& c = building("c", {-0.5f, 0, 0});
    frames(1);
    // Has to stop the test on failure, since the lines below index three elements.
    ASSERT_EQ(nearby.surroundingArray.size(), 3u);
    EXPECT_EQ(nearby.surroundingArray[0].get(), &a);
    EXPECT_EQ(nearby.surroundingArray[1].get(), &b);
    EXPECT_EQ(nearby.surroundingArray[2].get(), &c);
    EXPECT_EQ(c.tag, "InContentPanel") << "the last match leaves the search first";
    EXPECT_EQ(a.tag, "Building");
    EXPECT_EQ(b.tag, "Building");
    frames(1);
    EXPECT_EQ(b.tag, "InContentPanel");
    EXPECT_EQ(a.tag, "Building");
    frames(1);
    EXPECT_EQ(a.tag, "InContentPanel");
    EXPECT_EQ(nearby.surroundingArray.size(), 3u) << "a building still tagged Building is not appended again";

    // Without the hub's list nothing is collected.
    list.tag = "Untagged";
    GameObject& d = building("d", {0.2f, 0, 0});
    frames(2);
    EXPECT_EQ(d.tag, "Building");
    EXPECT_EQ(nearby.surroundingArray.size(), 3u);
}

TEST_F(SelectionTest, should_leave_the_tag_a_battle_gave_the_last_collected_building) {
    GameObject& list = createObject("Nearby");
    list.tag = "ContentPanel";
    list.addComponent<ListControllerSurrounding>();
    GameObject& player = createObject("Player");
    auto& search = player.addComponent<ClosestBuilding>();
    GameDataStats::lv1wsDon = 2;
    // Lost against: the cool-down must run; won: the capture's tag stays.
    for (const char* tag : {"Wachten", "spuitgebouwtje"}) {
        GameObject& b = building(std::string("w-") + tag, {0.5f, 0, 0});
        frames(1);
        // The search still remembers this building, which is the condition under test: a
        // remembered building must not be retagged once something else has changed its tag.
        ASSERT_EQ(search.closest.get(), &b);
        ASSERT_EQ(b.tag, "InContentPanel");
        b.tag = tag;  // the battle's outcome, while the map was hidden
        // Switching the player off stops the search that sits on it, so the new tag is first met
        // when the player comes back.
        player.setActive(false);
        frames(1);
        player.setActive(true);
        frames(2);
        EXPECT_EQ(b.tag, tag) << "the nearby search took back a building it had already collected";
        destroy(&b);
        // Lets the search run a frame with its remembered building gone before the next round puts
        // another in the same place.
        frames(1);
    }
}

TEST_F(SelectionTest, should_show_the_chosen_building_and_hide_the_map_during_a_battle_or_edit) {
    // The explicit return type matters: without it the lambda would return a copy, and the handles
    // would not point at the component on the object.
    auto label = [](const char* name) -> Text& { return createObject(name).addComponent<Text>(); };
    auto& data = createObject("Panel").addComponent<BuildingData>();
    Text &id = label("id"), &owner2 = label("owner2"), &name = label("name"), &type2 = label("type2");
    data.buildingIDText = Handle<Text>(&id);
    data.ownerPropertyText2 = Handle<Text>(&owner2);
    data.buildingNameText = Handle<Text>(&name);
    data.buildingTypeText2 = Handle<Text>(&type2);
    G::buildingIDattack = "w52538635";
    G::ownerProperty = "demoRivalHaring";
    G::buildingName = "Oakland Main Post Office";
    frames(1);
    EXPECT_EQ(id.text, "w52538635");
    EXPECT_EQ(owner2.text, "demoRivalHaring");
    EXPECT_EQ(name.text, "Oakland Main Post Office");
    EXPECT_EQ(type2.text, "") << "unset shows as empty";
    // Set after the panel has already run a frame, so the next check also shows that the labels
    // follow later changes to the globals.
    G::buildingType = "post_office";
    frames(1);
    EXPECT_EQ(type2.text, "Post office") << "the type in words";

    GameObject& map = createObject("Map");
    GameObject& p1 = createObject("Player");
    GameObject& p2 = createObject("PlayerLabel");
    // The component sits on an object of its own, apart from the three it hides, so it keeps
    // running and can show them again.
    auto& vis = createObject("MapSystem").addComponent<VisibilityMapbox>();
    vis.mapbox = Handle<GameObject>(map);
    vis.player1 = Handle<GameObject>(p1);
    vis.player2 = Handle<GameObject>(p2);
    // Each flag is tried alone, so either one must be enough to hide all three objects.
    for (auto [attack, defence] : {std::pair{true, false}, std::pair{false, true}}) {
        G::InAttack = attack;
        G::InDefence = defence;
        frames(1);
        EXPECT_FALSE(map.activeSelf() || p1.activeSelf() || p2.activeSelf());
    }
    // InAttack is already false from the last round, so clearing this flag leaves neither set.
    G::InDefence = false;
    frames(1);
    EXPECT_TRUE(map.activeSelf() && p1.activeSelf() && p2.activeSelf());
}
