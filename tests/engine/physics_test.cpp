/*
 * Checks ray casts, sphere overlaps and pointer picking against colliders placed through their
 * transforms. The PhysicsTest cases query Physics directly, without stepping a frame, so a
 * collider that was just moved, switched off or hidden must already count as such. PickingTest
 * adds a camera and an object that logs its notices: input is queued through InputDriver, play()
 * steps the engine until the queue is used up, and the log shows which notices came and in what
 * order.
 */
#include "platform/engine/physics.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/input_driver.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "platform/engine/ui_rect.hpp"

using namespace engine;

namespace {

// Compares each axis by itself, so the tolerance is per component and not for the distance between
// the points.
void expectNear(Vector3 a, Vector3 b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

struct PhysicsTest : ::testing::Test {
    Engine engine;
    BoxCollider& box(const std::string& name, Vector3 position, Vector3 size = Vector3::one,
                     GameObject* parent = nullptr) {
        auto& o = createObject(name, parent);
        o.transform().localPosition = position;
        auto& b = o.addComponent<BoxCollider>();
        b.size = size;
        return b;
    }
    const Ray forward{{0, 0, 0}, {0, 0, 1}};
};

}  // namespace

TEST_F(PhysicsTest, should_hit_the_nearest_collider_within_the_maximum_distance) {
    // Made before the near box on purpose: results in order of creation would put this one first
    // and fail.
    auto& far = box("far", {0, 0, 10});
    auto& near = box("near", {0, 0, 5});
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast(forward, hit));
    EXPECT_EQ(hit.collider, &near);
    EXPECT_EQ(hit.gameObject, &near.gameObject());
    // The box is centred at 5 and is 1 deep, so its front face is at 4.5. The limit of 4.4 further
    // down ends just short of it.
    EXPECT_FLOAT_EQ(hit.distance, 4.5f);
    expectNear(hit.point, {0, 0, 4.5f});
    expectNear(hit.normal, {0, 0, -1});

    EXPECT_FALSE(Physics::raycast(forward, hit, 4.4f)) << "nothing beyond the maximum distance";
    EXPECT_FALSE(Physics::raycast({{0, 0, 0}, {0, 0, -1}}, hit));
    EXPECT_FALSE(Physics::raycast({{3, 0, 0}, {0, 0, 1}}, hit));

    auto all = Physics::raycastAll(forward);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].collider, &near);
    EXPECT_EQ(all[1].collider, &far);

    // What does not take part: a trigger when triggers are left out, a disabled collider, a hidden object.
    near.isTrigger = true;
    // The last argument leaves triggers out, so the ray passes through the near box to the far
    // one.
    ASSERT_TRUE(Physics::raycast(forward, hit, Physics::kInfinity, false));
    EXPECT_EQ(hit.collider, &far);
    near.isTrigger = false;
    near.setEnabled(false);
    ASSERT_TRUE(Physics::raycast(forward, hit));
    EXPECT_EQ(hit.collider, &far);
    // Switched on again before the object is hidden, so that the next cast shows the effect of
    // hiding alone.
    near.setEnabled(true);
    near.gameObject().setActive(false);
    ASSERT_TRUE(Physics::raycast(forward, hit));
    EXPECT_EQ(hit.collider, &far);
    EXPECT_FLOAT_EQ(hit.distance, 9.5f);
}

TEST_F(PhysicsTest, should_hit_a_turned_and_scaled_box_where_it_is) {
    // A plate 4 long in x, turned a quarter about y so it lies along z, under a parent scaled 2.
    auto& parent = createObject("parent");
    parent.transform().localScale = {2, 2, 2};
    auto& plate = box("plate", {}, {4, 1, 0.2f}, &parent);
    plate.gameObject().transform().setLocalEulerAngles({0, 90, 0});
    plate.center = {0.5f, 0, 0};  // local x runs along world -z after the turn

    RaycastHit hit;
    // Unturned, the plate would cover x from -3 to 5 and this ray at x = 3 would hit it. Turned,
    // it reaches just 0.2 to either side of x = 0.
    EXPECT_FALSE(Physics::raycast({{3, 0, -20}, {0, 0, 1}}, hit)) << "where the plate would lie unturned";
    ASSERT_TRUE(Physics::raycast({{-10, 0, 0}, {1, 0, 0}}, hit));
    // The plate is 0.2 thick and scaled by 2, so its face is at x = -0.2, which is 9.8 from the
    // start of the ray.
    EXPECT_NEAR(hit.distance, 9.8f, 1e-4f);
    expectNear(hit.normal, {-1, 0, 0});
    ASSERT_TRUE(Physics::raycast({{0, 0, -20}, {0, 0, 1}}, hit));
    EXPECT_NEAR(hit.point.z, -(2 + 0.5f) * 2, 1e-4f) << "its far end, moved by the centre, scaled";
    // The plate covers z from -5 to 3. Without the moved centre it would end at -4 and 4, so z =
    // -4.5 being inside shows that the centre counts, and on the right side.
    EXPECT_TRUE(plate.containsPoint({0, 0, -4.5f}));
    EXPECT_FALSE(plate.containsPoint({0, 0, 4}));
    EXPECT_FALSE(plate.containsPoint({4, 0, 0}));
}

TEST_F(PhysicsTest, should_hit_a_scaled_sphere_and_not_from_inside) {
    auto& o = createObject("ball");
    o.transform().localScale = {1, 3, 1};
    auto& s = o.addComponent<SphereCollider>();
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast({{0, 0, -10}, {0, 0, 1}}, hit));
    // The usual radius of 0.5 times the scale of 3 gives 1.5, so the ray from z = -10 hits after
    // 8.5, although the scale along z is 1.
    EXPECT_NEAR(hit.distance, 8.5f, 1e-4f) << "the radius scales by the largest axis";
    expectNear(hit.normal, {0, 0, -1});
    EXPECT_EQ(hit.collider, &s);
    EXPECT_FALSE(Physics::raycast({{0, 0, 0}, {0, 0, 1}}, hit));
    box("box", {0, 0, 5});
    ASSERT_TRUE(Physics::raycast({{0, 0, 0}, {0, 0, 1}}, hit))
        << "a ray from inside the sphere hits what is beyond";
    EXPECT_EQ(hit.gameObject->name, "box");
}

TEST_F(PhysicsTest, should_find_colliders_that_overlap_a_sphere) {
    box("touching", {2.4f, 0, 0});   // face at 1.9: inside a radius of 2
    box("apart", {0, 0, 2.6f});      // face at 2.1
    box("corner", {1.8f, 1.8f, 0});  // a corner points at the centre: 1.8 * sqrt 2 - 0.707 = 1.84
    auto& turned = box("turned", {-1.8f, 1.8f, 0});
    turned.gameObject().transform().setLocalEulerAngles({0, 0, 45});  // now a face does: 2.55 - 0.5 = 2.05
    auto& ball = createObject("ball");
    ball.transform().localPosition = {-3, 0, 0};
    // The centre is 3 away and the radius is 1.1, so the nearest point is at 1.9, inside the query
    // radius of 2.
    ball.addComponent<SphereCollider>().radius = 1.1f;
    auto& trigger = box("trigger", {0, -2, 0});
    trigger.isTrigger = true;

    std::vector<std::string> names;
    for (Collider* c : Physics::overlapSphere({0, 0, 0}, 2)) names.push_back(c->gameObject().name);
    // Comparing whole vectors checks the order as well, which here is the order in which the
    // colliders were made.
    EXPECT_EQ(names, (std::vector<std::string>{"touching", "corner", "ball", "trigger"}));
    names.clear();
    for (Collider* c : Physics::overlapSphere({0, 0, 0}, 2, false)) names.push_back(c->gameObject().name);
    EXPECT_EQ(names, (std::vector<std::string>{"touching", "corner", "ball"}));
}

namespace {

// Records the pointer notices its object gets.
struct Picked : Component, PointerTarget {
    std::vector<std::string> log;
    void onMouseEnter() override { log.push_back("enter"); }
    void onMouseExit() override { log.push_back("exit"); }
    void onMouseDown() override { log.push_back("down"); }
    void onMouseDrag() override { log.push_back("drag"); }
    void onMouseUp() override { log.push_back("up"); }
    void onMouseUpAsButton() override { log.push_back("button"); }
};

// A main camera at (0, 0, -10) looking at a unit box at the origin, in the middle of the screen.
struct PickingTest : PhysicsTest {
    Picked* picked = nullptr;
    // The first point lies over the box and the second well clear of it; the tests move between
    // the two to enter and leave.
    const Vector2 centre{540, 960}, aside{100, 100};
    void SetUp() override {
        auto& cam = createObject("cam");
        cam.tag = "MainCamera";
        cam.transform().localPosition = {0, 0, -10};
        cam.addComponent<Camera>();
        // Picked goes on the same object as the collider: the ray finds the collider, and the
        // notices go to the components beside it.
        picked = &box("card", {}).gameObject().addComponent<Picked>();
    }
    void play() {
        // The limit of 100 frames keeps a queue that never empties from hanging the test. One more
        // frame follows after the queue is empty.
        for (int i = 0; i < 100 && Input::pendingCount() > 0; ++i) engine.step(1.0f / 60);
        engine.step(1.0f / 60);
    }
};

}  // namespace

TEST_F(PickingTest, should_keep_the_pressed_object_until_release_and_click_only_when_released_on_it) {
    // Each nextFrame() ends one frame of input. The four frames are press, move off, hold still
    // and release, and they give "enter" and "down", then "exit" and "drag", then "drag", then
    // "up". A held pointer drags even when it does not move, and there is no "button" because the
    // release is off the box.
    InputDriver::pointerDown(centre);
    InputDriver::nextFrame();
    InputDriver::pointerMove(aside);  // leaves the box, still held
    InputDriver::nextFrame();
    InputDriver::nextFrame();
    InputDriver::pointerUp(aside);
    play();
    EXPECT_EQ(picked->log, (std::vector<std::string>{"enter", "down", "exit", "drag", "drag", "up"}));

    picked->log.clear();
    InputDriver::tap(centre);
    play();
    EXPECT_EQ(picked->log, (std::vector<std::string>{"enter", "down", "up", "button"}));

    picked->log.clear();
    picked->setEnabled(false);
    // Moves the pointer off the box first, so that the tap on the centre would count as entering
    // again if the component were still on.
    InputDriver::tap(aside);
    InputDriver::tap(centre);
    play();
    EXPECT_TRUE(picked->log.empty()) << "a disabled component gets nothing";
}

TEST_F(PickingTest, should_not_pick_through_a_ui_element) {
    auto& canvas = createObject("canvas");
    canvas.addComponent<Canvas>();
    auto& panel = createObject("panel", &canvas);
    // The panel lies over the middle of the screen, between the tap and the box.
    RectTransform::of(panel).setSizeDelta({300, 300});
    auto& image = panel.addComponent<Image>();
    InputDriver::tap(centre);
    play();
    EXPECT_TRUE(picked->log.empty());

    // The canvas and the panel object stay active, so this shows that it is the image that blocks
    // and not the rectangle.
    image.setEnabled(false);  // a disabled image no longer blocks
    InputDriver::tap(centre);
    play();
    EXPECT_EQ(picked->log, (std::vector<std::string>{"enter", "down", "up", "button"}));
}

TEST_F(PickingTest, should_pick_with_the_first_touch) {
    // The finger number is 3 and not 0: the first touch is the one that came first, whatever its
    // number.
    InputDriver::touch(3, TouchPhase::Began, centre);
    InputDriver::nextFrame();
    InputDriver::touch(3, TouchPhase::Moved, aside);
    InputDriver::nextFrame();
    InputDriver::touch(3, TouchPhase::Ended, aside);
    play();
    // One "drag" here, against two for the mouse above, as there is no frame of holding still
    // between the move and the release.
    EXPECT_EQ(picked->log, (std::vector<std::string>{"enter", "down", "exit", "drag", "up"}));
}
