#include "platform/render/scene_mesh.hpp"

#include <algorithm>
#include <cmath>

#include "platform/engine/object.hpp"
#include "platform/render/visuals.hpp"

namespace render {

using engine::Color;
using engine::Matrix4x4;
using engine::Vector3;

namespace {

const Vector3 kLight =
    Vector3{0.3f, 1.0f, -0.5f}.normalized();  // towards the light: above, behind the viewer

Vector3 worldNormal(const Matrix4x4& m, Vector3 local) {
    return m.multiplyVector(local).normalized();
}

void emitBox(const BoxVisual& b, TriangleSink& sink) {
    Matrix4x4 m = b.transform().localToWorld();
    Vector3 h = b.size * 0.5f;
    sink.beginGroup(m.multiplyPoint3x4(b.center), b.layer);
    // Each face: outward normal and the two axes spanning it (right-handed order seen from outside
    // does not matter: culling uses the normal).
    struct Face {
        Vector3 n, u, v;
    };
    static const Face kFaces[6] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
    };
    for (const auto& f : kFaces) {
        auto corner = [&](float su, float sv) {
            Vector3 p = Vector3::scale(f.n + f.u * su + f.v * sv, h) + b.center;
            return m.multiplyPoint3x4(p);
        };
        Vector3 n = worldNormal(m, f.n);
        Color c = lit(b.color, n, b.shaded);
        Vector3 p0 = corner(-1, -1), p1 = corner(1, -1), p2 = corner(1, 1), p3 = corner(-1, 1);
        sink.triangle(p0, p1, p2, c, c, c, true, n);
        sink.triangle(p0, p2, p3, c, c, c, true, n);
    }
}

void emitCylinder(const CylinderVisual& cy, TriangleSink& sink) {
    Matrix4x4 m = cy.transform().localToWorld();
    int n = std::clamp(cy.segments, 3, 64);
    float r = std::max(cy.radius, 0.0f), hh = std::max(cy.height, 0.0f) / 2;
    sink.beginGroup(m.multiplyPoint3x4(cy.center), cy.layer);
    Vector3 up = worldNormal(m, {0, 1, 0});
    Vector3 topC = m.multiplyPoint3x4(cy.center + Vector3{0, hh, 0});
    Vector3 botC = m.multiplyPoint3x4(cy.center - Vector3{0, hh, 0});
    Color topColour = lit(cy.color, up, cy.shaded), botColour = lit(cy.color, -up, cy.shaded);
    for (int i = 0; i < n; ++i) {
        float a0 = 2 * engine::mathf::kPi * i / n, a1 = 2 * engine::mathf::kPi * (i + 1) / n;
        Vector3 d0{std::cos(a0), 0, std::sin(a0)}, d1{std::cos(a1), 0, std::sin(a1)};
        Vector3 t0 = m.multiplyPoint3x4(cy.center + d0 * r + Vector3{0, hh, 0});
        Vector3 t1 = m.multiplyPoint3x4(cy.center + d1 * r + Vector3{0, hh, 0});
        Vector3 b0 = m.multiplyPoint3x4(cy.center + d0 * r - Vector3{0, hh, 0});
        Vector3 b1 = m.multiplyPoint3x4(cy.center + d1 * r - Vector3{0, hh, 0});
        // Sides shaded per corner by the round surface's normal, so the cylinder looks round.
        Vector3 n0 = worldNormal(m, d0), n1 = worldNormal(m, d1), face = worldNormal(m, (d0 + d1) * 0.5f);
        Color c0 = lit(cy.color, n0, cy.shaded), c1 = lit(cy.color, n1, cy.shaded);
        if (hh > 0) {
            sink.triangle(b0, b1, t1, c0, c1, c1, true, face);
            sink.triangle(b0, t1, t0, c0, c1, c0, true, face);
        }
        sink.triangle(topC, t0, t1, topColour, topColour, topColour, true, up);
        if (hh > 0) sink.triangle(botC, b1, b0, botColour, botColour, botColour, true, -up);
    }
}

void emitPlane(const PlaneVisual& p, TriangleSink& sink) {
    Matrix4x4 m = p.transform().localToWorld();
    float hx = p.size.x / 2, hz = p.size.y / 2;
    sink.beginGroup(m.multiplyPoint3x4(p.center), p.layer);
    Vector3 n = worldNormal(m, {0, 1, 0});
    Vector3 toCamera =
        sink.orthographic() ? -sink.cameraForward() : sink.cameraPosition() - m.multiplyPoint3x4(p.center);
    Vector3 shadeN = Vector3::dot(n, toCamera) >= 0 ? n : -n;  // the side that is seen
    Color c = lit(p.color, shadeN, p.shaded);
    auto at = [&](float x, float z) { return m.multiplyPoint3x4(p.center + Vector3{x, 0, z}); };
    Vector3 a = at(-hx, -hz), b = at(hx, -hz), cc = at(hx, hz), d = at(-hx, hz);
    sink.triangle(a, b, cc, c, c, c, false, n);
    sink.triangle(a, cc, d, c, c, c, false, n);
}

void emitPrism(const PrismVisual& p, TriangleSink& sink) {
    std::size_t n = p.outline.size();
    if (n < 3) return;
    Matrix4x4 m = p.transform().localToWorld();
    float twiceArea = 0;
    engine::Vector2 mid;
    for (std::size_t i = 0; i < n; ++i) {
        const auto &a = p.outline[i], &b = p.outline[(i + 1) % n];
        twiceArea += a.x * b.y - b.x * a.y;
        mid += a / static_cast<float>(n);
    }
    float out = twiceArea >= 0 ? 1.0f : -1.0f;  // which side of an edge is outside
    float y0 = p.base, y1 = p.base + std::max(p.height, 0.0f);
    sink.beginGroup(m.multiplyPoint3x4({mid.x, (y0 + y1) / 2, mid.y}), p.layer);
    auto at = [&](engine::Vector2 v, float y) { return m.multiplyPoint3x4({v.x, y, v.y}); };
    if (y1 > y0)
        for (std::size_t i = 0; i < n; ++i) {
            const auto &a = p.outline[i], &b = p.outline[(i + 1) % n];
            Vector3 normal = worldNormal(m, Vector3{b.y - a.y, 0, a.x - b.x} * out);
            Color c = lit(p.color, normal, p.shaded);
            sink.triangle(at(a, y0), at(b, y0), at(b, y1), c, c, c, true, normal);
            sink.triangle(at(a, y0), at(b, y1), at(a, y1), c, c, c, true, normal);
        }
    Vector3 up = worldNormal(m, {0, 1, 0});
    Color top = lit(p.color, up, p.shaded);
    for (std::size_t i = 0; i + 2 < p.roof.size(); i += 3) {
        int a = p.roof[i], b = p.roof[i + 1], c = p.roof[i + 2];
        if (std::max({a, b, c}) >= static_cast<int>(n) || std::min({a, b, c}) < 0) continue;
        sink.triangle(at(p.outline[a], y1), at(p.outline[b], y1), at(p.outline[c], y1), top, top, top, true, up);
    }
}

void emitLine(const LineStrip& l, TriangleSink& sink) {
    if (l.points.size() < 2 || l.width <= 0) return;
    Matrix4x4 m = l.transform().localToWorld();
    auto world = [&](std::size_t i) { return l.worldSpace ? l.points[i] : m.multiplyPoint3x4(l.points[i]); };
    std::size_t count = l.points.size(), segments = l.loop ? count : count - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        Vector3 a = world(i), b = world((i + 1) % count);
        Vector3 dir = b - a;
        if (dir.sqrMagnitude() <= 0) continue;
        Vector3 mid = (a + b) * 0.5f;
        Vector3 toCamera = sink.orthographic() ? -sink.cameraForward() : sink.cameraPosition() - mid;
        Vector3 side = Vector3::cross(dir, toCamera).normalized() * (l.width / 2);
        if (side.sqrMagnitude() <= 0) continue;  // seen exactly end-on
        // Extend each end by half the width so that the segments of a bend overlap instead of gapping.
        Vector3 ext = dir.normalized() * (l.width / 2);
        Vector3 a0 = a - ext, b0 = b + ext;
        Vector3 n = Vector3::cross(side, dir).normalized();
        Color c = lit(l.color, n, l.shaded);
        sink.beginGroup(mid, l.layer);
        sink.triangle(a0 - side, a0 + side, b0 + side, c, c, c, false, n);
        sink.triangle(a0 - side, b0 + side, b0 - side, c, c, c, false, n);
    }
}

}  // namespace

float lightFor(Vector3 n) {
    return 0.45f + 0.55f * std::max(0.0f, Vector3::dot(n, kLight));
}

Color lit(Color c, Vector3 n, bool shaded) {
    if (!shaded) return c;
    float k = lightFor(n);
    return {c.r * k, c.g * k, c.b * k, c.a};
}

bool emitMesh(const Visual& v, TriangleSink& sink) {
    if (auto* b = dynamic_cast<const BoxVisual*>(&v)) return emitBox(*b, sink), true;
    if (auto* c = dynamic_cast<const CylinderVisual*>(&v)) return emitCylinder(*c, sink), true;
    if (auto* p = dynamic_cast<const PlaneVisual*>(&v)) return emitPlane(*p, sink), true;
    if (auto* l = dynamic_cast<const LineStrip*>(&v)) return emitLine(*l, sink), true;
    if (auto* pr = dynamic_cast<const PrismVisual*>(&v)) return emitPrism(*pr, sink), true;
    return false;
}

}  // namespace render
