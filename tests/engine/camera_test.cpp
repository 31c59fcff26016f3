/*
 * Checks the camera's conversions between world, viewport, screen and ray space, and its lookup of
 * cameras, against values worked out by hand. The fixture builds an engine and one tagged camera,
 * and a test then moves or reconfigures that camera before converting points. Expected values rest
 * on a 1080 by 1920 screen with its origin at the bottom left, which the tests themselves do not
 * set. The z of a screen or viewport point is the depth along the view axis in world units. The
 * last test leaves geometry aside and covers hiding, disabling and depth.
 */
#include "platform/engine/camera.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/engine.hpp"

using namespace engine;

namespace {

void expectNear(Vector3 a, Vector3 b, float tolerance, const char* what = "") {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// A camera at (0, 0, -10) looking along +z with a vertical field of view of 60 degrees.
struct CameraTest : ::testing::Test {
    // Has to exist before SetUp runs, because createObject takes no engine argument and relies on
    // one being in place.
    Engine engine;
    Camera* camera = nullptr;
    void SetUp() override {
        auto& o = createObject("cam");
        o.tag = "MainCamera";
        o.transform().localPosition = {0, 0, -10};
        camera = &o.addComponent<Camera>();
        camera->fieldOfView = 60;
    }
};

}  // namespace

TEST_F(CameraTest, should_map_hand_computed_world_points_to_the_screen) {
    // At depth 10 the view is 10 * tan(30 deg) = 5.7735 high above the centre and 0.5625 of that wide.
    const float halfHeight = 10 * std::tan(30 * mathf::kDeg2Rad), halfWidth = halfHeight * 1080 / 1920;
    struct Case {
        Vector3 world, screen;
    } cases[] = {
        {{0, 0, 0}, {540, 960, 10}},
        {{-halfWidth, halfHeight, 0}, {0, 1920, 10}},  // top-left of the frustum
        {{halfWidth, -halfHeight, 0}, {1080, 0, 10}},  // bottom-right
        {{1, 2, 0}, {706.277f, 1292.554f, 10}},
        {{0, 0, 10}, {540, 960, 20}},
    };
    // For (1, 2, 0) at depth 10, y is 960 + 960 * 2 / 5.7735 = 1292.554 and x is 540 + 540 * 1 /
    // 3.2476 = 706.277.
    for (const auto& k : cases) expectNear(camera->worldToScreenPoint(k.world), k.screen, 0.01f);
    expectNear(camera->worldToViewportPoint({0, 0, 0}), {0.5f, 0.5f, 10}, 1e-5f);
    expectNear(camera->viewportToWorldPoint({0, 1, 10}), {-halfWidth, halfHeight, 0}, 1e-4f);
}

TEST_F(CameraTest, should_round_trip_between_world_and_screen_at_the_same_depth_for_a_turned_camera) {
    camera->transform().localPosition = {3, 4, -5};
    camera->transform().setLocalEulerAngles({30, 45, 10});
    for (Vector3 p : {Vector3{0, 0, 0}, Vector3{2, -1, 7}, Vector3{-4, 3, 2}, Vector3{10, 0, 30}}) {
        Vector3 s = camera->worldToScreenPoint(p);
        // The z kept in s is what makes the way back unique; without it a screen point would stand
        // for a whole line of world points.
        expectNear(camera->screenToWorldPoint(s), p, 1e-3f);
        Vector3 v = camera->worldToViewportPoint(p);
        expectNear(camera->viewportToScreenPoint(v), s, 1e-2f);
    }
}

TEST_F(CameraTest, should_look_along_its_forward_axis) {
    // Looking straight down from 10 up: the camera's up is world +z and its right is world +x.
    camera->transform().localPosition = {0, 10, 0};
    camera->transform().setLocalEulerAngles({90, 0, 0});
    Vector3 centre = camera->worldToScreenPoint({0, 0, 0});
    expectNear(centre, {540, 960, 10}, 1e-3f);
    EXPECT_GT(camera->worldToScreenPoint({1, 0, 0}).x, 540);
    EXPECT_GT(camera->worldToScreenPoint({0, 0, 1}).y, 960);
    EXPECT_LT(camera->worldToScreenPoint({0, 20, 0}).z, 0) << "a point behind has a negative depth";

    Ray ray = camera->screenPointToRay({540, 960});
    expectNear(ray.direction, {0, -1, 0}, 1e-5f);
    // The ray starts on the near plane, not at the camera, so looking down from 10 its height is
    // 10 minus the near distance.
    expectNear(ray.origin, {0, 10 - camera->nearClipPlane, 0}, 1e-5f);
}

TEST_F(CameraTest, should_cast_a_ray_through_a_screen_point_towards_what_is_drawn_there) {
    Vector3 corner = camera->screenToWorldPoint({0, 1920, 10});
    Ray ray = camera->screenPointToRay({0, 1920});
    Vector3 toCorner = (corner - ray.origin).normalized();
    expectNear(ray.direction, toCorner, 1e-5f);
    EXPECT_NEAR(ray.direction.magnitude(), 1, 1e-5f);
    // Projecting a point far along the ray must land on the same pixel, which ties the ray to the
    // projection and not just to screenToWorldPoint.
    Vector3 far = camera->worldToScreenPoint(ray.getPoint(50));
    EXPECT_NEAR(far.x, 0, 0.05f);
    EXPECT_NEAR(far.y, 1920, 0.05f);
}

TEST_F(CameraTest, should_project_orthographically_by_its_size) {
    camera->orthographic = true;
    camera->orthographicSize = 5;
    expectNear(camera->worldToScreenPoint({0, 5, 0}), {540, 1920, 10}, 1e-3f);
    // The half width is 5 * 0.5625 = 2.8125 whatever the depth, so a point 50 away still lands on
    // the right edge.
    expectNear(camera->worldToScreenPoint({5 * 0.5625f, 0, 40}), {1080, 960, 50}, 1e-3f);
    expectNear(camera->screenToWorldPoint({0, 0, 10}), {-5 * 0.5625f, -5, 0}, 1e-4f);
    expectNear(camera->screenPointToRay({100, 100}).direction, {0, 0, 1}, 1e-6f);
    // The projection matrix agrees with the conversions: the far plane is at +1 after the divide.
    Vector4 clip = camera->projectionMatrix() * Vector4{0, 0, camera->farClipPlane, 1};
    EXPECT_NEAR(clip.z / clip.w, 1, 1e-5f);
}

TEST_F(CameraTest, should_name_the_first_shown_enabled_camera_tagged_main_and_list_all_shown_ones) {
    auto make = [](const char* name, const char* tag, float depth) -> Camera& {
        auto& o = createObject(name);
        o.tag = tag;
        auto& c = o.addComponent<Camera>();
        c.depth = depth;
        return c;
    };
    camera->gameObject().setActive(false);  // the fixture's camera, hidden
    Camera& off = make("off", "MainCamera", 0);
    off.setEnabled(false);
    Camera& map = make("map", "Untagged", -1);
    Camera& main = make("main", "MainCamera", 2);
    Camera& second = make("second", "MainCamera", 1);
    // The list runs by ascending depth (-1, 1, 2), yet main() does not return the first tagged
    // entry in it, which is second.
    EXPECT_EQ(Camera::main(), &main);
    EXPECT_EQ(Camera::allCameras(), (std::vector<Camera*>{&map, &second, &main}));

    // Hiding the candidates one by one shows that main() looks at the current state at each call,
    // down to null when none is left.
    main.gameObject().setActive(false);
    EXPECT_EQ(Camera::main(), &second);
    second.gameObject().setActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
    camera->gameObject().setActive(true);
    EXPECT_EQ(Camera::main(), camera);
}
