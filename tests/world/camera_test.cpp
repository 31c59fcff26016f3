// The map camera: pinch, orbit and pan with their clamps, the bounded panning camera, and the small
// helpers of the map view.
#include "platform/engine/camera.hpp"

#include <gtest/gtest.h>

#include "platform/engine/engine.hpp"
#include "platform/engine/input.hpp"
#include "world/CameraHandler.hpp"
#include "world/MapViewHelpers.hpp"
#include "world/MapboxCameraNew.hpp"

using namespace engine;

namespace {

// Drives the map view's camera scripts with queued input and steps of 1/60 s, then checks the
// angles, distances and positions they reach. Apart from the plain angle check, a test builds its
// own object in the fixture's engine, queues touches or pointer events if it needs them, and calls
// frame() so that the scripts take them. Input is shared by the whole process, so it is reset
// before and after each test. Touches stay down between frames, so later steps of a test build on
// earlier ones.
struct CameraTest : ::testing::Test {
    Engine engine;
    void SetUp() override { Input::reset(); }
    void TearDown() override {
        Input::reset();
        Input::setTouchSupported(false);
    }
    void frame() {
        Input::queueFrameBreak();
        engine.step(1.0f / 60);
    }
    MapboxCameraNew& orbit() {
        GameObject& o = createObject("Map Camera");
        // Pitched 55 degrees down, five units ahead is (0, -5 sin 55, 5 cos 55) = (0, -4.096,
        // 2.868), which cancels this position: the view centre is the world origin.
        o.transform().setPosition({0, 4.096f, -2.868f});
        o.transform().setEulerAngles({55, 0, 0});
        o.addComponent<Camera>();
        return o.addComponent<MapboxCameraNew>();
    }
};

}  // namespace

TEST_F(CameraTest, should_wrap_once_and_clamp_the_vertical_angle) {
    struct Case {
        float angle, expected;
    };
    // 370 wraps to 10 and needs no clamp; 100 needs no wrap and is cut to 80; 800 wraps to 440 and
    // is then cut to 80.
    for (const Case& c :
         {Case{370, 10}, Case{100, 80}, Case{-370, -10}, Case{-100, -80}, Case{45, 45}, Case{800, 80}})
        EXPECT_FLOAT_EQ(MapboxCameraNew::ClampAngle(c.angle, -80, 80), c.expected) << c.angle;
}

TEST_F(CameraTest, should_start_from_the_camera_and_orbit_only_with_one_moving_touch) {
    MapboxCameraNew& cam = orbit();
    EXPECT_NEAR(cam.distance, 5, 1e-3) << "the made target lies 5 units ahead";
    EXPECT_NEAR(cam.xDeg, 0, 1e-3);
    EXPECT_NEAR(cam.yDeg, 55, 1e-3);
    ASSERT_TRUE(cam.target);
    EXPECT_NEAR(cam.target->transform().position().magnitude(), 0, 1e-3) << "the player's origin";

    Input::queueTouch(1, TouchPhase::Began, {500, 900});
    frame();
    frame();  // down but not moving: no turn
    EXPECT_NEAR(cam.xDeg, 0, 1e-4);
    Input::queueTouch(1, TouchPhase::Moved, {600, 850});
    frame();
    // 100 pixels sideways give 1 degree; the 50 pixel drop in y raises the pitch from 55 to 55.5.
    EXPECT_NEAR(cam.xDeg, 100 * 5 * 0.002f, 1e-4);
    EXPECT_NEAR(cam.yDeg, 55 + 50 * 5 * 0.002f, 1e-4);
    // Three touches do nothing.
    Input::queueTouch(2, TouchPhase::Began, {100, 100});
    Input::queueTouch(3, TouchPhase::Began, {200, 100});
    frame();
    // Touch 1 moves 300 pixels sideways with three fingers down, so xDeg has to stay at the 1
    // degree reached before.
    Input::queueTouch(1, TouchPhase::Moved, {900, 100});
    frame();
    EXPECT_NEAR(cam.xDeg, 1, 1e-4);
    // The camera glides towards the requested view and keeps its distance from the target.
    for (int i = 0; i < 240; ++i) frame();
    Vector3 offset = cam.transform().position() - cam.target->transform().position();
    EXPECT_NEAR(offset.magnitude(), 5, 1e-2);
    EXPECT_NEAR(cam.transform().eulerAngles().x, cam.yDeg, 0.1f);
}

TEST_F(CameraTest, should_pinch_within_the_zoom_limits) {
    MapboxCameraNew& cam = orbit();
    Input::queueTouch(1, TouchPhase::Began, {400, 900});
    Input::queueTouch(2, TouchPhase::Began, {600, 900});
    frame();
    frame();
    EXPECT_FLOAT_EQ(cam.desiredDistance, 5) << "unchanged touches leave the distance";
    Input::queueTouch(1, TouchPhase::Moved, {300, 900});
    Input::queueTouch(2, TouchPhase::Moved, {700, 900});
    frame();
    float dt = 1.0f / 60;
    // The gap grows from 200 to 400 pixels, so the request drops by 200 / 60 * 0.125, about 0.417,
    // to 4.583.
    EXPECT_NEAR(cam.desiredDistance, 5 - 200 * dt * 10 * 0.0025f * 5, 1e-3) << "spreading zooms in";
    // Pinching far beyond the limits: the distance is clamped before it glides, so the camera settles
    // inside 0.6 to 20.
    for (float spread : {4000.0f, 0.0f}) {
        for (int i = 0; i < 120; ++i) {
            // The fingers jump between 0 and 4000 pixels apart on every frame. Both passes do this
            // in opposite phase: the first ends spread wide, the second ends with the fingers
            // together.
            float x = (i % 2 ? spread : (spread == 0 ? 4000 : 0)) / 2;
            Input::queueTouch(1, TouchPhase::Moved, {540 - x, 900});
            Input::queueTouch(2, TouchPhase::Moved, {540 + x, 900});
            frame();
            EXPECT_GE(cam.desiredDistance, cam.minDistance);
            EXPECT_LE(cam.desiredDistance, cam.maxDistance);
        }
        // The requested distance is held to the limits on every frame; the gliding one is checked
        // after the run, with a little slack for rounding.
        EXPECT_GE(cam.currentDistance, cam.minDistance - 1e-4f);
        EXPECT_LE(cam.currentDistance, cam.maxDistance + 1e-4f);
    }
}

TEST_F(CameraTest, should_pan_the_target_offset_with_the_secondary_button) {
    MapboxCameraNew& cam = orbit();
    Input::queuePointerMove({500, 500});
    Input::queueButton(1, true);
    frame();
    Input::queuePointerMove({600, 500});
    frame();
    Vector3 right = cam.transform().right();
    // The dot product picks out the sideways part of the offset: 100 pixels give 0.3 units.
    // Nothing turns the camera in this test, so the same right vector serves the check after
    // release.
    EXPECT_NEAR(Vector3::dot(cam.targetOffset, right), 100 * 0.003f, 1e-3);
    Input::queueButton(1, false);
    frame();
    Input::queuePointerMove({900, 900});
    frame();
    EXPECT_NEAR(Vector3::dot(cam.targetOffset, right), 100 * 0.003f, 1e-3) << "released: the offset stays";
}

TEST_F(CameraTest, should_pan_inside_its_bounds_and_zoom_from_the_second_two_finger_frame) {
    GameObject& o = createObject("Camera");
    o.transform().setPosition({0, 8, -12});
    auto& cam = o.addComponent<Camera>();
    auto& handler = o.addComponent<CameraHandler>();
    // The orbit tests queue touches without this switch. It outlives the test, so TearDown turns
    // it off again.
    Input::setTouchSupported(true);
    Input::queueTouch(1, TouchPhase::Began, {540, 960});
    frame();
    Input::queueTouch(1, TouchPhase::Moved, {540 - 5000, 960 - 5000});  // a long drag right and up
    frame();
    // From x 0 and z -12 the camera runs against the finger to the upper bounds; the drag back
    // finds the lower ones, -10 and -18.
    EXPECT_FLOAT_EQ(o.transform().position().x, 5) << "x stops at the bound";
    EXPECT_FLOAT_EQ(o.transform().position().z, -4);
    Input::queueTouch(1, TouchPhase::Moved, {540 + 20000, 960 + 20000});
    frame();
    EXPECT_FLOAT_EQ(o.transform().position().x, -10);
    EXPECT_FLOAT_EQ(o.transform().position().z, -18);
    // The panning finger must be up before the pinch, or touches 2 and 3 would make three.
    Input::queueTouch(1, TouchPhase::Ended, {0, 0});
    frame();

    float fov = cam.fieldOfView;
    Input::queueTouch(2, TouchPhase::Began, {400, 900});
    Input::queueTouch(3, TouchPhase::Began, {600, 900});
    frame();
    EXPECT_TRUE(handler.wasZoomingLastFrame);
    EXPECT_FLOAT_EQ(cam.fieldOfView, fov) << "the first frame only records the positions";
    Input::queueTouch(2, TouchPhase::Moved, {300, 900});
    Input::queueTouch(3, TouchPhase::Moved, {700, 900});
    frame();
    // The gap grows by 200 pixels at 0.1 degree each, so the view narrows by 20 degrees.
    EXPECT_FLOAT_EQ(cam.fieldOfView, fov - 200 * 0.1f);
    Input::queueTouch(2, TouchPhase::Moved, {0, 900});
    Input::queueTouch(3, TouchPhase::Moved, {1080, 900});
    frame();
    // The gap grows by another 680 pixels, which asks for 68 degrees less and runs past the lower
    // limit.
    EXPECT_FLOAT_EQ(cam.fieldOfView, 10) << "clamped to 10..85";
}

TEST_F(CameraTest, should_fit_the_screen_shape_only_with_a_reference_size) {
    GameObject& o = createObject("Camera");
    o.transform().setPosition({1, 2, 3});
    auto& fit = o.addComponent<camera_responsive>();
    frame();
    EXPECT_EQ(o.transform().position(), (Vector3{1, 2, 3})) << "a zero reference size does nothing";
    fit.ReferenceResolution = {1080, 1920};
    frame();
    EXPECT_EQ(o.transform().position(), (Vector3{1, 2, 3})) << "the reference shape gives the origin";
    fit.ReferenceResolution = {1080, 2160};  // taller than the screen: f = 1 - 0.5 / 0.5625 = 1/9
    fit.ZoomFactor = {0, 0, 9};
    frame();
    // The shape offset is ZoomFactor * f = 9 * 1/9 = 1, added to the starting z of 3.
    EXPECT_NEAR(o.transform().position().z, 4, 1e-4);

    GameObject& spinner = createObject("Ring");
    spinner.addComponent<Rotate>();
    frame();
    for (int i = 0; i < 60; ++i) frame();
    // 61 frames at 100 degrees a second give about 101.67. One frame is 1.67 degrees, so the
    // tolerance of 0.5 still notices a missing one.
    EXPECT_NEAR(spinner.transform().eulerAngles().y, 100 + 100.0f / 60, 0.5f);
}
