#pragma once
// The game's numbers: vectors, rotations, matrices, colours and rectangles.
//
// Conventions (every caller relies on them):
// - Left-handed coordinates, y up: right is +x, up is +y, forward is +z.
// - Angles are degrees unless a name says otherwise.
// - Euler angles (x, y, z) are applied z first, then x, then y: the rotation is Ry(y) * Rx(x) * Rz(z)
//   acting on column vectors. Positive y turns forward towards right; positive x pitches forward
//   down; positive z rolls right towards up.
// - Quaternion products read right to left: (a * b) rotates by b first, then by a.
// - Matrices are column-major: m[col * 4 + row], acting on column vectors.

#include <cmath>
#include <cstdint>

namespace engine {

namespace mathf {
constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;
// Smallest positive float: for "greater than zero" tests, not a tolerance (see approximately()).
constexpr float kEpsilon = 1.401298464e-45f;

float clamp(float v, float lo, float hi);
int clamp(int v, int lo, int hi);
float clamp01(float v);
float lerp(float a, float b, float t);           // t clamped to [0, 1]
float lerpUnclamped(float a, float b, float t);  // t used as given
float inverseLerp(float a, float b, float v);    // where v lies from a to b, clamped to [0, 1]; 0 if a == b
float moveTowards(float current, float target, float maxDelta);  // steps at most maxDelta, never overshoots
float deltaAngle(float a, float b);     // shortest difference b - a in degrees, in (-180, 180]
float repeat(float t, float length);    // t wrapped into [0, length)
float pingPong(float t, float length);  // t bounced between 0 and length
int roundToInt(float v);                // nearest int, halves to even (2.5 -> 2, 3.5 -> 4)
int floorToInt(float v);
int ceilToInt(float v);
float sign(float v);                   // 1 for v >= 0 (so 1 for 0), else -1
bool approximately(float a, float b);  // equal within a relative tolerance of 1e-6 (absolute near 0)
}  // namespace mathf

struct Vector2 {
    float x = 0, y = 0;

    constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
    constexpr Vector2 operator-() const { return {-x, -y}; }
    constexpr Vector2& operator+=(Vector2 o) { return *this = *this + o; }
    constexpr Vector2& operator-=(Vector2 o) { return *this = *this - o; }
    constexpr bool operator==(const Vector2&) const = default;  // exact

    float magnitude() const { return std::sqrt(x * x + y * y); }
    constexpr float sqrMagnitude() const { return x * x + y * y; }
    Vector2 normalized() const;  // unit length; (nearly) zero stays zero

    static constexpr float dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
    static float distance(Vector2 a, Vector2 b) { return (a - b).magnitude(); }
    static Vector2 lerp(Vector2 a, Vector2 b, float t);  // t clamped to [0, 1]

    static const Vector2 zero, one;
};
constexpr Vector2 operator*(float s, Vector2 v) {
    return v * s;
}

struct Vector3 {
    float x = 0, y = 0, z = 0;

    constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3& operator+=(Vector3 o) { return *this = *this + o; }
    constexpr Vector3& operator-=(Vector3 o) { return *this = *this - o; }
    constexpr bool operator==(const Vector3&) const = default;  // exact

    float magnitude() const { return std::sqrt(x * x + y * y + z * z); }
    constexpr float sqrMagnitude() const { return x * x + y * y + z * z; }
    Vector3 normalized() const;  // unit length; (nearly) zero stays zero

    static constexpr float dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    static constexpr Vector3 cross(Vector3 a, Vector3 b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static float distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }
    static Vector3 lerp(Vector3 a, Vector3 b, float t);  // t clamped to [0, 1]
    static constexpr Vector3 lerpUnclamped(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
    static Vector3 moveTowards(Vector3 current, Vector3 target, float maxDelta);  // never overshoots
    static float angle(Vector3 from, Vector3 to);  // degrees in [0, 180]; 0 if either is zero
    static constexpr Vector3 scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    static Vector3 project(Vector3 v, Vector3 onNormal);            // zero when onNormal is zero
    static Vector3 projectOnPlane(Vector3 v, Vector3 planeNormal);  // v less its part along planeNormal

    static const Vector3 zero, one, up, down, forward, back, right, left;
};
constexpr Vector3 operator*(float s, Vector3 v) {
    return v * s;
}

struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;

    constexpr Vector4 operator+(Vector4 o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
    constexpr Vector4 operator-(Vector4 o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
    constexpr Vector4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
    constexpr Vector4 operator/(float s) const { return {x / s, y / s, z / s, w / s}; }
    constexpr Vector4 operator-() const { return {-x, -y, -z, -w}; }
    constexpr bool operator==(const Vector4&) const = default;  // exact
    static constexpr float dot(Vector4 a, Vector4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
};

struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;

    static constexpr Quaternion identity() { return {0, 0, 0, 1}; }
    static Quaternion euler(float x, float y, float z);  // degrees; z first, then x, then y
    static Quaternion euler(Vector3 degrees) { return euler(degrees.x, degrees.y, degrees.z); }
    // Degrees, each in [0, 360); the inverse of euler() for a pitch x in [-90, 90]. At gimbal lock
    // (pitch of +-90) z is 0 and y carries the whole turn.
    Vector3 eulerAngles() const;
    Quaternion operator*(Quaternion o) const;  // rotates by o first, then by this
    Vector3 operator*(Vector3 v) const;        // v rotated
    Quaternion inverse() const;
    Quaternion normalized() const;  // unit length; (nearly) zero gives identity

    static Quaternion angleAxis(float degrees, Vector3 axis);  // axis need not be unit; zero axis: identity
    // Turns forward (0,0,1) along forward with y as close to up as possible. Zero forward gives identity;
    // forward parallel to up gives the shortest turn from (0,0,1) to forward.
    static Quaternion lookRotation(Vector3 forward, Vector3 up = Vector3{0, 1, 0});
    static Quaternion fromToRotation(Vector3 from, Vector3 to);  // shortest turn from one direction to other
    static float angle(Quaternion a, Quaternion b);              // degrees in [0, 180] between the rotations
    static constexpr float dot(Quaternion a, Quaternion b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    // t clamped to [0, 1]; component-wise (b negated when dot < 0), then normalised.
    static Quaternion lerp(Quaternion a, Quaternion b, float t);
    static Quaternion slerp(Quaternion a, Quaternion b, float t);  // t clamped; along the shorter arc
    // Turns from towards to by at most maxDegrees, never past to; maxDegrees <= 0 gives from.
    static Quaternion rotateTowards(Quaternion from, Quaternion to, float maxDegrees);
    // Same rotation within a tiny tolerance (|dot| > 1 - 1e-6): q and -q are equal.
    bool operator==(Quaternion o) const { return std::fabs(dot(*this, o)) > 1.0f - 1e-6f; }
    bool operator!=(Quaternion o) const { return !(*this == o); }
};

struct Matrix4x4 {
    float m[16] = {};  // column-major: m[col * 4 + row]

    static Matrix4x4 identity();
    static Matrix4x4 trs(Vector3 pos, Quaternion rot, Vector3 scale);  // scale, then rotate, then move
    // View space to clip space. View space is left-handed like the world: the camera looks along +z,
    // x right, y up. Clip w = view z; after the divide z is -1 on the near plane and +1 on the far plane,
    // x and y are in [-1, 1] inside the view (y up). fovYDegrees is the full vertical angle; aspect = w / h.
    static Matrix4x4 perspective(float fovYDegrees, float aspect, float zNear, float zFar);

    Matrix4x4 operator*(const Matrix4x4& o) const;  // applies o first, then this
    Vector4 operator*(Vector4 v) const;
    Matrix4x4 inverse() const;  // zero matrix when singular
    Matrix4x4 transpose() const;
    Vector3 multiplyPoint(Vector3 p) const;     // full transform with perspective divide (none when w == 0)
    Vector3 multiplyPoint3x4(Vector3 p) const;  // affine part only (rotation, scale, translation)
    Vector3 multiplyVector(Vector3 v) const;    // upper 3x3 only: no translation
    float& at(int row, int col) { return m[col * 4 + row]; }
    float at(int row, int col) const { return m[col * 4 + row]; }
    bool operator==(const Matrix4x4&) const = default;  // exact
};

struct Color {
    float r = 1, g = 1, b = 1, a = 1;  // each 0..1

    static constexpr Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
        return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    }
    static Color lerp(Color a, Color b, float t);             // t clamped to [0, 1]
    constexpr bool operator==(const Color&) const = default;  // exact

    static const Color white, black, red, green, blue, yellow, clear, gray;
};

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;  // x, y: the minimum corner

    constexpr bool contains(Vector2 p) const { return p.x >= x && p.x < xMax() && p.y >= y && p.y < yMax(); }
    constexpr Vector2 center() const { return {x + width / 2, y + height / 2}; }
    constexpr float xMax() const { return x + width; }
    constexpr float yMax() const { return y + height; }
    constexpr bool operator==(const Rect&) const = default;
};

// Constants, defined here so they are ready before any other static initialiser runs.
constexpr Vector2 Vector2::zero{0, 0};
constexpr Vector2 Vector2::one{1, 1};
constexpr Vector3 Vector3::zero{0, 0, 0};
constexpr Vector3 Vector3::one{1, 1, 1};
constexpr Vector3 Vector3::up{0, 1, 0};
constexpr Vector3 Vector3::down{0, -1, 0};
constexpr Vector3 Vector3::forward{0, 0, 1};
constexpr Vector3 Vector3::back{0, 0, -1};
constexpr Vector3 Vector3::right{1, 0, 0};
constexpr Vector3 Vector3::left{-1, 0, 0};
constexpr Color Color::white{1, 1, 1, 1};
constexpr Color Color::black{0, 0, 0, 1};
constexpr Color Color::red{1, 0, 0, 1};
constexpr Color Color::green{0, 1, 0, 1};
constexpr Color Color::blue{0, 0, 1, 1};
constexpr Color Color::yellow{1, 0.92156863f, 0.015686275f, 1};  // the engines' traditional warm yellow
constexpr Color Color::clear{0, 0, 0, 0};
constexpr Color Color::gray{0.5f, 0.5f, 0.5f, 1};

}  // namespace engine
