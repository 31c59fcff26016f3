/*
 * Pins down the conventions of the math types: a left-handed basis with y up, Euler angles in
 * degrees applied z, then x, then y, and products that apply their right-hand side first. Most
 * tests push the basis vectors through an operation and compare with a result that can be followed
 * by hand. Rotations are compared by the angle between them, because a quaternion and its negation
 * turn alike. Boundary inputs such as zero vectors, singular matrices and factors outside 0 to 1
 * have defined results here, which callers can build on.
 */
#include "platform/engine/math.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/engine/random.hpp"

using namespace engine;

namespace {

// Default margin for values of about unit size; checks that chain several operations pass a wider
// one.
constexpr float kTol = 1e-5f;

// Checks the axes separately, so a failure names the axis that is off.
void expectNear(Vector3 actual, Vector3 expected, float tol = kTol) {
    EXPECT_NEAR(actual.x, expected.x, tol) << "x";
    EXPECT_NEAR(actual.y, expected.y, tol) << "y";
    EXPECT_NEAR(actual.z, expected.z, tol) << "z";
}

// Same rotation: the quaternions may differ in sign.
void expectSameRotation(Quaternion a, Quaternion b, float degrees = 1e-3f) {
    EXPECT_LT(Quaternion::angle(a, b), degrees)
        << "a=(" << a.x << "," << a.y << "," << a.z << "," << a.w << ") b=(" << b.x << "," << b.y << ","
        << b.z << "," << b.w << ")";
}

}  // namespace

TEST(Rotation, should_follow_the_left_handed_y_up_conventions) {
    struct Case {
        Vector3 euler;
        Vector3 input;
        Vector3 expected;
    };
    const Case cases[] = {
        {{0, 90, 0}, Vector3::forward, Vector3::right},  // yaw turns forward to the right
        {{90, 0, 0}, Vector3::forward, Vector3::down},   // positive pitch looks down
        {{0, 0, 90}, Vector3::right, Vector3::up},       // roll turns right to up
        {{0, -90, 0}, Vector3::forward, Vector3::left}, {{0, 180, 0}, Vector3::right, Vector3::left},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "euler " << c.euler.x << "," << c.euler.y << "," << c.euler.z);
        // Multiplying a quaternion by a vector turns the vector, so one basis vector per row is
        // enough to show the sense of a turn.
        expectNear(Quaternion::euler(c.euler) * c.input, c.expected);
    }
}

TEST(Rotation, should_apply_euler_angles_z_then_x_then_y) {
    // (90, 90, 0) on forward: pitch first makes it down, which the yaw keeps; yaw first would give right.
    expectNear(Quaternion::euler(90, 90, 0) * Vector3::forward, Vector3::down);
    // (90, 0, 90) on right: roll makes it up, then pitch turns up to forward; pitch first would give up.
    expectNear(Quaternion::euler(90, 0, 90) * Vector3::right, Vector3::forward);
    // All three on right: roll -> up, pitch -> forward, yaw -> right.
    expectNear(Quaternion::euler(90, 90, 90) * Vector3::right, Vector3::right);
    expectNear(Quaternion::euler(90, 90, 90) * Vector3::up,
               Vector3::forward);  // up -> left -> left -> forward
}

TEST(Rotation, should_compose_right_to_left_and_invert) {
    Quaternion yaw = Quaternion::euler(0, 90, 0), pitch = Quaternion::euler(90, 0, 0);
    // (yaw * pitch) pitches first: forward -> down -> down.
    expectNear((yaw * pitch) * Vector3::forward, Vector3::down);
    // The other order yaws first: forward becomes right, which a pitch about the x axis leaves
    // where it is.
    expectNear((pitch * yaw) * Vector3::forward, Vector3::right);
    Quaternion q = Quaternion::euler(12, -70, 33);
    expectSameRotation(q * q.inverse(), Quaternion::identity());
    // The wider margin allows for rounding from two turns of a vector of length 3.7.
    expectNear(q.inverse() * (q * Vector3{1, 2, 3}), {1, 2, 3}, 1e-4f);
}

TEST(Rotation, should_give_back_euler_angles_in_0_to_360) {
    struct Case {
        Vector3 in, out;
    };
    // Negative angles come back with 360 added, so -30 gives 330. With the pitch at -90 only the
    // sum of yaw and roll matters: 30 and 40 come back as a yaw of 70 and a roll of 0.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},           {{10, 20, 30}, {10, 20, 30}}, {{-30, 45, 170}, {330, 45, 170}},
        {{45, -90, -45}, {45, 270, 315}}, {{89, 10, 0}, {89, 10, 0}},   {{0, 359, 0}, {0, 359, 0}},
        {{90, 30, 0}, {90, 30, 0}},     // gimbal lock: z = 0, y keeps the turn
        {{-90, 30, 40}, {270, 70, 0}},  // looking straight up, yaw and roll merge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "euler " << c.in.x << "," << c.in.y << "," << c.in.z);
        Vector3 e = Quaternion::euler(c.in).eulerAngles();
        // Compares round the circle, so that a tiny error turning 0 into 359.99 still passes. The
        // loop below then checks the range on the raw values.
        EXPECT_NEAR(mathf::deltaAngle(e.x, c.out.x), 0, 0.02f) << e.x;
        EXPECT_NEAR(mathf::deltaAngle(e.y, c.out.y), 0, 0.02f) << e.y;
        EXPECT_NEAR(mathf::deltaAngle(e.z, c.out.z), 0, 0.02f) << e.z;
        for (float v : {e.x, e.y, e.z}) {
            EXPECT_GE(v, 0.0f);
            EXPECT_LT(v, 360.0f);
        }
    }
}

TEST(Rotation, should_rebuild_any_rotation_from_its_euler_angles) {
    // A fixed seed repeats the same 200 rotations on each run, so a failure can be reproduced.
    Random rng(7);
    for (int i = 0; i < 200; ++i) {
        Quaternion q = Quaternion::euler(rng.range(-360.0f, 360.0f), rng.range(-360.0f, 360.0f),
                                         rng.range(-360.0f, 360.0f));
        // Compares rotations and not angles, since several sets of angles describe the same turn.
        // The wide margin leaves room for turns close to gimbal lock.
        expectSameRotation(Quaternion::euler(q.eulerAngles()), q, 0.05f);
    }
}

TEST(Rotation, should_look_along_a_direction) {
    expectNear(Quaternion::lookRotation(Vector3::right) * Vector3::forward, Vector3::right);
    expectSameRotation(Quaternion::lookRotation(Vector3::forward), Quaternion::identity());
    // This direction is not of unit length, so lookRotation has to normalize it; the check
    // compares with the unit vector.
    Quaternion q = Quaternion::lookRotation({1, -1, 1});
    expectNear(q * Vector3::forward, Vector3{1, -1, 1}.normalized());
    EXPECT_NEAR(Vector3::dot(q * Vector3::right, Vector3::up), 0, kTol);  // no roll: right stays level
    // The up hint sets the roll.
    Quaternion rolled = Quaternion::lookRotation(Vector3::forward, Vector3::right);
    // Looking along +z with right as the hint rolls the view until its own up points to world
    // right.
    expectNear(rolled * Vector3::up, Vector3::right);
    // Degenerate input: zero forward, forward along up.
    expectSameRotation(Quaternion::lookRotation(Vector3::zero), Quaternion::identity());
    // The default hint is parallel to this direction and cannot settle the roll, so only the
    // forward axis is checked.
    expectNear(Quaternion::lookRotation(Vector3::up) * Vector3::forward, Vector3::up);
}

TEST(Rotation, should_turn_one_direction_onto_another) {
    const Vector3 pairs[][2] = {{Vector3::forward, Vector3::right},
                                {{1, 2, 3}, {-3, 0.5f, 2}},
                                {Vector3::right, Vector3::left},  // opposite: any half turn will do
                                {Vector3::up, Vector3::down}};
    // Only directions count, so both sides are normalized; the second pair has vectors of
    // different lengths.
    for (auto& p : pairs)
        expectNear(Quaternion::fromToRotation(p[0], p[1]) * p[0].normalized(), p[1].normalized());
}

TEST(Rotation, should_blend_component_wise_and_along_the_short_way) {
    Quaternion a = Quaternion::identity(), b = Quaternion::euler(0, 90, 0);
    expectSameRotation(Quaternion::lerp(a, b, 0.5f), Quaternion::euler(0, 45, 0));
    Quaternion negB{-b.x, -b.y, -b.z, -b.w};  // the same rotation written the other way
    // The blend must flip the sign of one end when the two lie on opposite sides. Without that,
    // the halfway point would be a turn of -135 degrees instead of 45.
    expectSameRotation(Quaternion::lerp(a, negB, 0.5f), Quaternion::euler(0, 45, 0));
    // Factors outside 0 to 1 are clamped, so the blend stops at its ends.
    expectSameRotation(Quaternion::lerp(a, b, 2.0f), b);
    expectSameRotation(Quaternion::lerp(a, b, -1.0f), a);
    // Component-wise is not constant speed: a quarter of the way is not a quarter of the angle.
    float quarter = Quaternion::angle(a, Quaternion::lerp(a, Quaternion::euler(0, 170, 0), 0.25f));
    // A constant speed would give 170 / 4 = 42.5 degrees; blending the components and normalizing
    // gives about 35.8.
    EXPECT_GT(std::fabs(quarter - 42.5f), 1.0f);
    // In contrast to lerp, slerp does keep a constant speed: a quarter of 90 degrees is 22.5.
    expectSameRotation(Quaternion::slerp(a, b, 0.25f), Quaternion::euler(0, 22.5f, 0));
    expectSameRotation(Quaternion::slerp(a, b, 3.0f), b);
}

TEST(Rotation, should_measure_and_limit_turns) {
    Quaternion a = Quaternion::identity(), b = Quaternion::euler(0, 90, 0);
    EXPECT_NEAR(Quaternion::angle(a, b), 90, 1e-3f);
    EXPECT_NEAR(Quaternion::angle(a, Quaternion::euler(0, 270, 0)), 90, 1e-3f);  // the short way round
    expectSameRotation(Quaternion::rotateTowards(a, b, 30), Quaternion::euler(0, 30, 0));
    // A step larger than the remaining angle stops at the target, and a negative step on the next
    // line does not turn away from it.
    expectSameRotation(Quaternion::rotateTowards(a, b, 500), b);
    expectSameRotation(Quaternion::rotateTowards(a, b, -5), a);
    // Equality compares the rotation and not the four numbers, so the negated form is equal, while
    // half a degree of difference is not.
    EXPECT_TRUE(b == (Quaternion{-b.x, -b.y, -b.z, -b.w}));
    EXPECT_FALSE(b == Quaternion::euler(0, 90.5f, 0));
    // The axis has length 5, so it must be normalized for the result to be a plain 90 degree turn.
    expectSameRotation(Quaternion::angleAxis(90, {0, 5, 0}), b);
}

TEST(Vectors, should_measure_angles_and_project) {
    EXPECT_NEAR(Vector3::angle(Vector3::right, Vector3::up), 90, 1e-4f);
    EXPECT_NEAR(Vector3::angle(Vector3::forward, Vector3::back), 180, 1e-4f);
    EXPECT_NEAR(Vector3::angle({1, 1, 0}, Vector3::right), 45, 1e-4f);
    // A zero vector has no direction; the angle is defined as 0 here instead of coming out of a
    // division by zero.
    EXPECT_EQ(Vector3::angle(Vector3::zero, Vector3::right), 0);
    EXPECT_EQ(Vector3::cross(Vector3::right, Vector3::up), Vector3::forward);  // left-handed basis
    // The length of the axis drops out: the dot product 8 over the squared length 4 gives 2, and 2
    // * (0, 2, 0) is (0, 4, 0).
    expectNear(Vector3::project({3, 4, 5}, {0, 2, 0}), {0, 4, 0});
    expectNear(Vector3::projectOnPlane({3, 4, 5}, Vector3::up), {3, 0, 5});
    // A zero axis gives the zero vector, so callers need no check of their own before projecting.
    EXPECT_EQ(Vector3::project({3, 4, 5}, Vector3::zero), Vector3::zero);
}

TEST(Vectors, should_move_and_blend_without_overshooting) {
    // The third argument is a distance, not a fraction: 3 of 10 units here, while in the next case
    // the remaining 1 is shorter than the step and the target is hit exactly.
    EXPECT_EQ(Vector3::moveTowards({0, 0, 0}, {10, 0, 0}, 3), (Vector3{3, 0, 0}));
    EXPECT_EQ(Vector3::moveTowards({0, 0, 0}, {1, 0, 0}, 3), (Vector3{1, 0, 0}));
    EXPECT_EQ(Vector3::lerp({0, 0, 0}, {10, 20, 30}, 1.5f), (Vector3{10, 20, 30}));
    // Unclamped, a factor of 1.5 runs half the distance past the end, where the clamped form
    // stops.
    EXPECT_EQ(Vector3::lerpUnclamped({0, 0, 0}, {10, 20, 30}, 1.5f), (Vector3{15, 30, 45}));
    EXPECT_EQ(Vector2::lerp({0, 0}, {4, 8}, -1), (Vector2{0, 0}));
    // Zero stays zero when normalized, with no NaN to spread into later sums.
    EXPECT_EQ(Vector3::zero.normalized(), Vector3::zero);
    EXPECT_NEAR((Vector3{3, 4, 12}.normalized().magnitude()), 1, kTol);
    EXPECT_EQ((Vector2{3, 4}.magnitude()), 5);
    EXPECT_EQ(Vector2::distance({1, 1}, {4, 5}), 5);
}

TEST(Matrix, should_transform_and_invert) {
    Matrix4x4 m = Matrix4x4::trs({1, 2, 3}, Quaternion::euler(0, 90, 0), {2, 2, 2});
    // Scale, then rotate, then move: forward -> (0,0,2) -> (2,0,0) -> (3,2,3).
    expectNear(m.multiplyPoint3x4(Vector3::forward), {3, 2, 3});
    // The bottom row of a placement matrix is (0, 0, 0, 1), so the divide by w changes nothing and
    // both point functions agree.
    expectNear(m.multiplyPoint(Vector3::forward), {3, 2, 3});
    // A direction is scaled and turned but not moved, which is why the (1, 2, 3) is absent from
    // the result.
    expectNear(m.multiplyVector(Vector3::forward), {2, 0, 0});
    // Indices are row first, then column; the transpose below moves the same value to (3, 0).
    EXPECT_EQ(m.at(0, 3), 1);  // translation sits in the last column
    Matrix4x4 round = m * m.inverse();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(round.at(r, c), r == c ? 1 : 0, 1e-5f) << r << "," << c;
    expectNear(m.inverse().multiplyPoint({3, 2, 3}), Vector3::forward);
    EXPECT_EQ(m.transpose().at(3, 0), 1);
    // Products apply the right-hand matrix first.
    Matrix4x4 move = Matrix4x4::trs({5, 0, 0}, Quaternion::identity(), Vector3::one);
    Matrix4x4 scale = Matrix4x4::trs(Vector3::zero, Quaternion::identity(), {3, 3, 3});
    // Scaling first gives 1 * 3 + 5 = 8, moving first gives (1 + 5) * 3 = 18.
    expectNear((move * scale).multiplyPoint({1, 0, 0}), {8, 0, 0});
    expectNear((scale * move).multiplyPoint({1, 0, 0}), {18, 0, 0});
    // A default matrix is all zeros and not the identity, so it has no inverse. The zero result is
    // the one sign of that which a caller gets.
    EXPECT_EQ(Matrix4x4{}.inverse(), Matrix4x4{});  // singular: zero matrix
}

TEST(Matrix, should_project_the_view_frustum_to_minus_one_to_one) {
    const float nearZ = 0.3f, farZ = 1000.0f, fov = 60.0f, aspect = 1080.0f / 1920.0f;
    Matrix4x4 p = Matrix4x4::perspective(fov, aspect, nearZ, farZ);
    // Depth is mapped from -1 at the near plane to 1 at the far plane, with view space looking
    // along +z.
    EXPECT_NEAR(p.multiplyPoint({0, 0, nearZ}).z, -1, 1e-5f);
    EXPECT_NEAR(p.multiplyPoint({0, 0, farZ}).z, 1, 1e-4f);
    EXPECT_LT(p.multiplyPoint({0, 0, 10}).z, p.multiplyPoint({0, 0, 20}).z);  // farther is deeper
    // The top and right edges of the view land on +1.
    float halfH = std::tan(fov * 0.5f * mathf::kDeg2Rad);
    // At depth 10 the view reaches 10 * tan(30 deg) = 5.77 up and 0.5625 of that sideways, so the
    // point lies on the corner.
    Vector3 corner = p.multiplyPoint({10 * halfH * aspect, 10 * halfH, 10});
    EXPECT_NEAR(corner.x, 1, 1e-5f);
    EXPECT_NEAR(corner.y, 1, 1e-5f);
    // Multiplying by a Vector4 leaves out the divide, so w can still be read; multiplyPoint uses
    // it to divide.
    EXPECT_NEAR((p * Vector4{0, 0, 7, 1}).w, 7, 1e-6f);  // clip w is the view depth
}

TEST(Mathf, should_wrap_round_and_clamp_like_the_game_expects) {
    struct AngleCase {
        float a, b, delta;
    };
    // The result is the short way from a to b. An exact half turn is +180, also when 540 first
    // wraps to 180, and -720 counts as 0.
    for (auto c : {AngleCase{350, 10, 20}, AngleCase{10, 350, -20}, AngleCase{0, 180, 180},
                   AngleCase{0, 540, 180}, AngleCase{-720, 90, 90}})
        EXPECT_NEAR(mathf::deltaAngle(c.a, c.b), c.delta, 1e-4f) << c.a << " -> " << c.b;
    struct RoundCase {
        float v;
        int rounded;
    };
    // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, unlike std::round, which
    // goes away from zero.
    for (auto c : {RoundCase{2.5f, 2}, RoundCase{3.5f, 4}, RoundCase{-2.5f, -2}, RoundCase{-3.5f, -4},
                   RoundCase{0.5f, 0}, RoundCase{2.4f, 2}, RoundCase{2.6f, 3}, RoundCase{-0.6f, -1}})
        EXPECT_EQ(mathf::roundToInt(c.v), c.rounded) << c.v;
    // Rounds towards minus infinity, whereas a cast to int would turn -0.5 into 0.
    EXPECT_EQ(mathf::floorToInt(-0.5f), -1);
    EXPECT_EQ(mathf::ceilToInt(0.1f), 1);
    // Zero counts as positive, so the result is not 0 even for a zero input.
    EXPECT_EQ(mathf::sign(0), 1);
    EXPECT_EQ(mathf::sign(-0.1f), -1);
    // A negative value wraps up into the range, giving 2, where std::fmod would give -1.
    EXPECT_NEAR(mathf::repeat(-1, 3), 2, 1e-6f);
    EXPECT_NEAR(mathf::repeat(7, 3), 1, 1e-6f);
    // The value climbs to 3 and comes back down, so 4 is one step into the return and gives 2.
    EXPECT_NEAR(mathf::pingPong(4, 3), 2, 1e-6f);
    EXPECT_EQ(mathf::lerp(0, 10, 2), 10);
    EXPECT_EQ(mathf::lerpUnclamped(0, 10, 2), 20);
    EXPECT_EQ(mathf::inverseLerp(10, 20, 15), 0.5f);
    // With equal ends there is no range to divide by, and the result is 0 even though 7 lies above
    // both.
    EXPECT_EQ(mathf::inverseLerp(5, 5, 7), 0);
    EXPECT_EQ(mathf::moveTowards(0, 10, 4), 4);
    EXPECT_EQ(mathf::moveTowards(9, 10, 4), 10);
    EXPECT_EQ(mathf::clamp(15, 0, 10), 10);
    EXPECT_EQ(mathf::clamp01(-3), 0);
    EXPECT_TRUE(mathf::approximately(1.0f, 1.0f + 1e-7f));
    // Close to zero a purely relative margin would shrink to nothing, so an absolute one has to
    // apply as well.
    EXPECT_TRUE(mathf::approximately(0.0f, 1e-7f));
    EXPECT_FALSE(mathf::approximately(1.0f, 1.001f));
    EXPECT_GT(mathf::kEpsilon, 0.0f);
}

TEST(Shapes, should_hold_points_from_min_inclusive_to_max_exclusive) {
    // The values are x, y, width and height, so the far edges lie at 110 and 70 and no longer
    // belong to the rectangle.
    Rect r{10, 20, 100, 50};
    EXPECT_TRUE(r.contains({10, 20}));
    EXPECT_TRUE(r.contains({109.9f, 69.9f}));
    EXPECT_FALSE(r.contains({110, 30}));
    EXPECT_FALSE(r.contains({50, 70}));
    EXPECT_EQ(r.center(), (Vector2{60, 45}));
    EXPECT_EQ(Color::lerp(Color::black, Color::white, 0.5f), (Color{0.5f, 0.5f, 0.5f, 1}));
    // The factor is clamped here too; otherwise the channels would go beyond 1.
    EXPECT_EQ(Color::lerp(Color::black, Color::white, 7), Color::white);
    // Bytes are divided by 255, so 51 gives 0.2, and alpha is filled in as 1.
    EXPECT_EQ(Color::rgb(255, 0, 51), (Color{1, 0, 0.2f, 1}));
    EXPECT_EQ(Color{}, Color::white);
}
