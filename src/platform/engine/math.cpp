/*
 * Works out scalar helpers, vector and quaternion rotations, 4x4 transforms and colour blends as
 * plain functions of their arguments, with no shared state and no required call order. The layers
 * build on each other: the blends clamp t through mathf, rotations are made from normalised
 * vectors, and trs() turns a rotation into matrix columns. Degenerate input mostly yields a
 * neutral value (zero, identity or the target) instead of a division by zero. Double is used for
 * steps where float rounding would show, such as matrix elimination and Euler extraction.
 */
#include "platform/engine/math.hpp"

#include <algorithm>

namespace engine {

// ---- mathf ----

namespace mathf {

// NaN fails both comparisons, so it comes back unchanged.
float clamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
int clamp(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
float clamp01(float v) {
    return clamp(v, 0.0f, 1.0f);
}
float lerp(float a, float b, float t) {
    return a + (b - a) * clamp01(t);
}
float lerpUnclamped(float a, float b, float t) {
    return a + (b - a) * t;
}

float inverseLerp(float a, float b, float v) {
    // Only exact equality needs the guard. A reversed range works: inverseLerp(10, 0, 2.5) is -7.5
    // / -10 = 0.75.
    if (a == b) return 0;
    return clamp01((v - a) / (b - a));
}

float moveTowards(float current, float target, float maxDelta) {
    // Returning target itself, not a sum near it, lets a caller test for arrival with ==. A
    // negative maxDelta skips this exit and steps away from target.
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + sign(target - current) * maxDelta;
}

float repeat(float t, float length) {
    if (length == 0) return 0;
    // floor() rounds down, so negative t wraps upwards: repeat(-30, 360) is -30 + 360 = 330. The
    // clamp trims rounding error at the ends.
    return clamp(t - std::floor(t / length) * length, 0.0f, length);
}

float pingPong(float t, float length) {
    // One full bounce is twice length. pingPong(7, 5) wraps 7 into 0..10 and returns 5 - |7 - 5| =
    // 3.
    t = repeat(t, length * 2);
    return length - std::fabs(t - length);
}

float deltaAngle(float a, float b) {
    // From 10 to 350 the wrapped difference is 340, which becomes -20. Exactly 180 stays positive.
    float d = repeat(b - a, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    return d;
}

int roundToInt(float v) {
    // Explicit halves-to-even, so the result does not depend on the floating-point rounding mode.
    double f = std::floor(static_cast<double>(v));
    double diff = static_cast<double>(v) - f;
    // For -2.5 the floor is -3 and diff is 0.5; fmod(-3, 2) is -1, so the odd floor moves up to
    // -2. The test against zero, not one, is what makes negative odd floors work. The value must
    // fit in an int, since the cast is undefined otherwise.
    if (diff > 0.5 || (diff == 0.5 && std::fmod(f, 2.0) != 0.0)) f += 1.0;
    return static_cast<int>(f);
}

int floorToInt(float v) {
    // The floor must come before the cast, which truncates towards zero: -1.5 gives -2 here, but
    // the cast alone would give -1.
    return static_cast<int>(std::floor(v));
}
int ceilToInt(float v) {
    return static_cast<int>(std::ceil(v));
}
float sign(float v) {
    return v >= 0 ? 1.0f : -1.0f;
}

bool approximately(float a, float b) {
    float scale = std::max(std::fabs(a), std::fabs(b));
    // Below magnitude 1 the absolute 1e-6 wins; above it the tolerance grows with the values, so
    // near 1000 it is about 0.001.
    return std::fabs(b - a) <= std::max(1e-6f * scale, 1e-6f);
}

}  // namespace mathf

// ---- vectors ----

Vector2 Vector2::normalized() const {
    float mag = magnitude();
    return mag > 1e-5f ? *this / mag : Vector2{};
}

Vector2 Vector2::lerp(Vector2 a, Vector2 b, float t) {
    return a + (b - a) * mathf::clamp01(t);
}

Vector3 Vector3::normalized() const {
    float mag = magnitude();
    // Short vectors become exactly zero, and the quaternion builders below rely on that when they
    // compare the result with Vector3{}.
    return mag > 1e-5f ? *this / mag : Vector3{};
}

Vector3 Vector3::lerp(Vector3 a, Vector3 b, float t) {
    return lerpUnclamped(a, b, mathf::clamp01(t));
}

Vector3 Vector3::moveTowards(Vector3 current, Vector3 target, float maxDelta) {
    Vector3 to = target - current;
    float dist = to.magnitude();
    // The zero test matters when maxDelta is negative: without it, equal points would reach the
    // division by dist.
    if (dist <= maxDelta || dist == 0) return target;
    return current + to / dist * maxDelta;
}

float Vector3::angle(Vector3 from, Vector3 to) {
    double denom = std::sqrt(static_cast<double>(from.sqrMagnitude()) * to.sqrMagnitude());
    if (denom < 1e-15) return 0;
    // Rounding can push the cosine of parallel vectors just past 1, where acos() returns NaN.
    double c = std::clamp(dot(from, to) / denom, -1.0, 1.0);
    return static_cast<float>(std::acos(c) * 180.0 / 3.14159265358979323846);
}

Vector3 Vector3::project(Vector3 v, Vector3 onNormal) {
    float sqr = onNormal.sqrMagnitude();
    if (sqr < 1e-12f) return {};
    // Dividing by the squared length means onNormal need not be unit: (3, 4, 0) onto (2, 0, 0) is
    // 6 / 4 times (2, 0, 0), giving (3, 0, 0).
    return onNormal * (dot(v, onNormal) / sqr);
}

Vector3 Vector3::projectOnPlane(Vector3 v, Vector3 planeNormal) {
    return v - project(v, planeNormal);
}

// ---- quaternions ----

Quaternion Quaternion::angleAxis(float degrees, Vector3 axis) {
    Vector3 n = axis.normalized();
    if (n == Vector3{}) return identity();
    // A quaternion stores half the turn: 90 degrees about up gives y and w both about 0.7071.
    double half = degrees * 0.5 * mathf::kDeg2Rad;
    float s = static_cast<float>(std::sin(half));
    return {n.x * s, n.y * s, n.z * s, static_cast<float>(std::cos(half))};
}

Quaternion Quaternion::euler(float x, float y, float z) {
    // Ry * Rx * Rz: z is applied first, then x, then y.
    return angleAxis(y, Vector3::up) * angleAxis(x, Vector3::right) * angleAxis(z, Vector3::forward);
}

namespace {

struct Rotation3 {
    double r[3][3];  // r[row][col]
};

Rotation3 toMatrix(Quaternion q) {
    double x = q.x, y = q.y, z = q.z, w = q.w;
    double n = x * x + y * y + z * z + w * w;
    // Scaling by 2 / n gives a true rotation even when q is not unit length. A zero quaternion
    // gets s = 0 and so the identity matrix.
    double s = n > 0 ? 2.0 / n : 0.0;
    Rotation3 m;
    m.r[0][0] = 1 - s * (y * y + z * z);
    m.r[0][1] = s * (x * y - w * z);
    m.r[0][2] = s * (x * z + w * y);
    m.r[1][0] = s * (x * y + w * z);
    m.r[1][1] = 1 - s * (x * x + z * z);
    m.r[1][2] = s * (y * z - w * x);
    m.r[2][0] = s * (x * z - w * y);
    m.r[2][1] = s * (y * z + w * x);
    m.r[2][2] = 1 - s * (x * x + y * y);
    return m;
}

// The quaternion of an orthonormal rotation matrix with the given columns.
Quaternion fromColumns(Vector3 c0, Vector3 c1, Vector3 c2) {
    double m00 = c0.x, m10 = c0.y, m20 = c0.z;
    double m01 = c1.x, m11 = c1.y, m21 = c1.z;
    double m02 = c2.x, m12 = c2.y, m22 = c2.z;
    double trace = m00 + m11 + m22;
    double x, y, z, w;
    // Pick the largest of w, x, y, z to divide by, for accuracy.
    if (trace > 0) {
        // In each branch s is four times the component being solved for. The identity has trace 3,
        // so s = 4 and w = 1. Half a turn about y has trace -1 and takes the m11 branch, where s =
        // 4 and y = 1.
        double s = std::sqrt(trace + 1.0) * 2;
        w = 0.25 * s;
        x = (m21 - m12) / s;
        y = (m02 - m20) / s;
        z = (m10 - m01) / s;
    } else if (m00 > m11 && m00 > m22) {
        double s = std::sqrt(1.0 + m00 - m11 - m22) * 2;
        w = (m21 - m12) / s;
        x = 0.25 * s;
        y = (m01 + m10) / s;
        z = (m02 + m20) / s;
    } else if (m11 > m22) {
        double s = std::sqrt(1.0 + m11 - m00 - m22) * 2;
        w = (m02 - m20) / s;
        x = (m01 + m10) / s;
        y = 0.25 * s;
        z = (m12 + m21) / s;
    } else {
        double s = std::sqrt(1.0 + m22 - m00 - m11) * 2;
        w = (m10 - m01) / s;
        x = (m02 + m20) / s;
        y = (m12 + m21) / s;
        z = 0.25 * s;
    }
    return Quaternion{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
                      static_cast<float>(w)}
        .normalized();
}

float wrapDegrees(double radians) {
    float d = static_cast<float>(radians * 180.0 / 3.14159265358979323846);
    // fmod() keeps the sign of its input, so -30 stays -30 until 360 is added to make 330.
    d = std::fmod(d, 360.0f);
    if (d < 0) d += 360.0f;
    if (d >= 360.0f) d -= 360.0f;  // -tiny + 360 can round up to 360
    return d;
}

}  // namespace

Vector3 Quaternion::eulerAngles() const {
    // R = Ry(y) Rx(x) Rz(z) has r12 = -sin x, (r02, r22) = cos x (sin y, cos y), (r10, r11) = cos x (sin z,
    // cos z).
    Rotation3 m = toMatrix(*this);
    // Rounding may carry the sine slightly outside [-1, 1], where asin() returns NaN.
    double sx = std::clamp(-m.r[1][2], -1.0, 1.0);
    double x = std::asin(sx);
    double y, z;
    // Past this limit, within about 0.06 degrees of straight up or down, cos x is so small that
    // the atan2() arguments for y and z would be mostly rounding noise.
    if (std::fabs(sx) < 0.9999995) {
        y = std::atan2(m.r[0][2], m.r[2][2]);
        z = std::atan2(m.r[1][0], m.r[1][1]);
    } else {
        // Gimbal lock: only y - z (or y + z) is defined; put the whole turn in y.
        y = std::atan2(-m.r[2][0], m.r[0][0]);
        // With z at zero, r20 is -sin y and r00 is cos y, which is what the atan2() above reads.
        // euler(90, 30, 10) comes back as about (90, 20, 0).
        z = 0;
    }
    return {wrapDegrees(x), wrapDegrees(y), wrapDegrees(z)};
}

// The result is not renormalised. Its length is the product of both lengths, so rounding error
// builds up over a long chain.
Quaternion Quaternion::operator*(Quaternion o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
            w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
}

// Expects a unit quaternion: nothing here divides by the length, so another length would distort
// v.
Vector3 Quaternion::operator*(Vector3 v) const {
    // v' = v + w t + u x t with u = (x, y, z) and t = 2 u x v.
    Vector3 u{x, y, z};
    Vector3 t = Vector3::cross(u, v) * 2.0f;
    return v + t * w + Vector3::cross(u, t);
}

Quaternion Quaternion::inverse() const {
    float n = dot(*this, *this);
    if (n < 1e-12f) return identity();
    // The conjugate over the squared length, so this also undoes a quaternion that is not unit
    // length.
    return {-x / n, -y / n, -z / n, w / n};
}

Quaternion Quaternion::normalized() const {
    float n = std::sqrt(dot(*this, *this));
    if (n < 1e-6f) return identity();
    return {x / n, y / n, z / n, w / n};
}

Quaternion Quaternion::fromToRotation(Vector3 from, Vector3 to) {
    Vector3 a = from.normalized(), b = to.normalized();
    if (a == Vector3{} || b == Vector3{}) return identity();
    float d = Vector3::dot(a, b);
    if (d < -0.999999f) {
        // Opposite directions: half a turn about any axis perpendicular to a.
        Vector3 axis = Vector3::cross(Vector3::right, a);
        // The first cross product vanishes when a lies along x; up is then perpendicular to a.
        // angleAxis() normalises whichever axis is chosen.
        if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::cross(Vector3::up, a);
        return angleAxis(180.0f, axis);
    }
    Vector3 c = Vector3::cross(a, b);
    // c has length sin(angle) and 1 + d is 1 + cos(angle), which are in the ratio of the
    // half-angle sine and cosine, so normalising finishes the job without trigonometry. Right to
    // up gives (0, 0, 1, 1), a quarter turn about z.
    return Quaternion{c.x, c.y, c.z, 1.0f + d}.normalized();
}

Quaternion Quaternion::lookRotation(Vector3 forward, Vector3 up) {
    Vector3 f = forward.normalized();
    if (f == Vector3{}) return identity();
    Vector3 r = Vector3::cross(up, f);  // left-handed: up x forward = right
    // Also catches a zero up, which leaves no sideways direction to build from.
    if (r.sqrMagnitude() < 1e-12f) return fromToRotation(Vector3::forward, f);
    r = r.normalized();
    // f and r are unit and perpendicular, so u is already unit length. This is up with its part
    // along f removed.
    Vector3 u = Vector3::cross(f, r);
    return fromColumns(r, u, f);
}

float Quaternion::angle(Quaternion a, Quaternion b) {
    float d = std::min(std::fabs(dot(a.normalized(), b.normalized())), 1.0f);
    // acos() is very sensitive near 1, so differences below roughly 0.16 degrees count as none.
    // rotateTowards() depends on this exact zero to finish on its target.
    if (d > 1.0f - 1e-6f) return 0;
    return 2.0f * std::acos(d) * mathf::kRad2Deg;
}

Quaternion Quaternion::lerp(Quaternion a, Quaternion b, float t) {
    t = mathf::clamp01(t);
    // b and -b are the same rotation; flipping the sign makes the blend take the shorter way
    // round.
    if (dot(a, b) < 0) b = {-b.x, -b.y, -b.z, -b.w};
    return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                      a.w + (b.w - a.w) * t}
        .normalized();
}

namespace {

Quaternion slerpUnclamped(Quaternion a, Quaternion b, float t) {
    a = a.normalized();
    b = b.normalized();
    double d = Quaternion::dot(a, b);
    if (d < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // sin(theta) nears zero here, which would spoil the divisions below. lerp() clamps t, but both
    // callers already pass 0 to 1.
    if (d > 0.9995) return Quaternion::lerp(a, b, t);  // nearly equal: the straight blend is exact enough
    double theta = std::acos(std::min(d, 1.0));
    // theta is half the angle between the rotations. The weights run from (1, 0) at t = 0 to (0,
    // 1) at t = 1 and keep the turning speed even.
    double sa = std::sin((1 - t) * theta) / std::sin(theta);
    double sb = std::sin(t * theta) / std::sin(theta);
    return Quaternion{static_cast<float>(a.x * sa + b.x * sb), static_cast<float>(a.y * sa + b.y * sb),
                      static_cast<float>(a.z * sa + b.z * sb), static_cast<float>(a.w * sa + b.w * sb)}
        .normalized();
}

}  // namespace

Quaternion Quaternion::slerp(Quaternion a, Quaternion b, float t) {
    return slerpUnclamped(a, b, mathf::clamp01(t));
}

Quaternion Quaternion::rotateTowards(Quaternion from, Quaternion to, float maxDegrees) {
    float total = angle(from, to);
    if (total == 0) return to;
    if (maxDegrees <= 0) return from;
    // Converts the step to a fraction of the turn: 30 of 90 degrees is t = 1/3. The cap at 1
    // prevents overshoot.
    return slerpUnclamped(from, to, std::min(1.0f, maxDegrees / total));
}

// ---- matrices ----

Matrix4x4 Matrix4x4::identity() {
    Matrix4x4 r;
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
    return r;
}

Matrix4x4 Matrix4x4::trs(Vector3 pos, Quaternion rot, Vector3 scale) {
    // Each column is where a scaled axis lands after rotation, which equals move * rotate * scale
    // without two matrix products.
    Vector3 c0 = rot * Vector3{scale.x, 0, 0};
    Vector3 c1 = rot * Vector3{0, scale.y, 0};
    Vector3 c2 = rot * Vector3{0, 0, scale.z};
    Matrix4x4 r;
    float cols[16] = {c0.x, c0.y, c0.z, 0, c1.x, c1.y, c1.z, 0, c2.x, c2.y, c2.z, 0, pos.x, pos.y, pos.z, 1};
    std::copy(cols, cols + 16, r.m);
    return r;
}

Matrix4x4 Matrix4x4::perspective(float fovYDegrees, float aspect, float zNear, float zFar) {
    // Needs an angle strictly between 0 and 180, a non-zero aspect and different near and far
    // distances. At 90 degrees f is 1.
    float f = 1.0f / std::tan(fovYDegrees * 0.5f * mathf::kDeg2Rad);
    Matrix4x4 r;
    r.at(0, 0) = f / aspect;
    r.at(1, 1) = f;
    // With near 1 and far 3 this is 2 and the next entry is -3: z = 1 gives -1 / 1 = -1, and z = 3
    // gives 3 / 3 = 1.
    r.at(2, 2) = (zFar + zNear) / (zFar - zNear);
    r.at(2, 3) = -2.0f * zFar * zNear / (zFar - zNear);
    r.at(3, 2) = 1.0f;  // clip w = view z
    return r;
}

Matrix4x4 Matrix4x4::operator*(const Matrix4x4& o) const {
    Matrix4x4 r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += at(row, k) * o.at(k, col);
            r.at(row, col) = s;
        }
    return r;
}

Vector4 Matrix4x4::operator*(Vector4 v) const {
    float in[4] = {v.x, v.y, v.z, v.w}, out[4];
    for (int row = 0; row < 4; ++row)
        out[row] = at(row, 0) * in[0] + at(row, 1) * in[1] + at(row, 2) * in[2] + at(row, 3) * in[3];
    return {out[0], out[1], out[2], out[3]};
}

Matrix4x4 Matrix4x4::transpose() const {
    Matrix4x4 r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) r.at(row, col) = at(col, row);
    return r;
}

Matrix4x4 Matrix4x4::inverse() const {
    // Gauss-Jordan elimination with partial pivoting, in double.
    double a[4][8];
    // The left half holds this matrix and the right half the identity. Row steps that turn the
    // left into the identity turn the right into the inverse.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            a[row][col] = at(row, col);
            a[row][col + 4] = row == col ? 1.0 : 0.0;
        }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int row = col + 1; row < 4; ++row)
            if (std::fabs(a[row][col]) > std::fabs(a[pivot][col])) pivot = row;
        // The limit is absolute, so a matrix with extremely small scale is treated as singular
        // too.
        if (std::fabs(a[pivot][col]) < 1e-12) return Matrix4x4{};
        if (pivot != col) std::swap(a[pivot], a[col]);
        // Saved first because the loop overwrites a[col][col] with 1 on the way; f below is saved
        // for the same reason.
        double p = a[col][col];
        for (int k = 0; k < 8; ++k) a[col][k] /= p;
        for (int row = 0; row < 4; ++row) {
            if (row == col) continue;
            double f = a[row][col];
            for (int k = 0; k < 8; ++k) a[row][k] -= f * a[col][k];
        }
    }
    Matrix4x4 r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) r.at(row, col) = static_cast<float>(a[row][col + 4]);
    return r;
}

Vector3 Matrix4x4::multiplyPoint(Vector3 p) const {
    Vector4 v = *this * Vector4{p.x, p.y, p.z, 1};
    // A point with w = 0 has no finite position, so the undivided coordinates are returned.
    if (v.w == 0) return {v.x, v.y, v.z};
    return {v.x / v.w, v.y / v.w, v.z / v.w};
}

// Ignores the bottom row, so it matches multiplyPoint() only when that row is (0, 0, 0, 1), as
// trs() makes it.
Vector3 Matrix4x4::multiplyPoint3x4(Vector3 p) const {
    return {at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3),
            at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3),
            at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3)};
}

// For directions and offsets: scale still applies, so a unit vector may not stay unit length.
Vector3 Matrix4x4::multiplyVector(Vector3 v) const {
    return {at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z,
            at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z,
            at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z};
}

// ---- colours ----

Color Color::lerp(Color a, Color b, float t) {
    // Clamped once for all four channels; alpha blends like the colours, with no premultiplying.
    t = mathf::clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

}  // namespace engine
