/*
 * Breaks boxes, cylinders, planes, spheres, prisms, lines and particles into world space triangles
 * and passes them to a TriangleSink. emitMesh picks the builder by a visual's class and emitPart
 * by a model part's shape, and both share the same builders. Each builder opens a group at the
 * piece's centre before its first triangle, since the sink sorts by group. Lighting is baked into
 * the corner colours here; closed solids are marked one-sided so the sink can cull by normal,
 * while flat pieces are visible from both sides.
 */
#include "platform/render/scene_mesh.hpp"

#include <algorithm>
#include <cmath>

#include "platform/engine/model.hpp"
#include "platform/engine/object.hpp"
#include "platform/engine/particles.hpp"
#include "platform/render/visuals.hpp"

namespace render {

using engine::Color;
using engine::Matrix4x4;
using engine::Vector3;

namespace {

// Must have unit length, as lightFor uses the dot product directly as a cosine.
const Vector3 kLight =
    Vector3{0.3f, 1.0f, -0.5f}.normalized();  // towards the light: above, behind the viewer

// Normalised again because a scaled transform changes the length of the direction.
Vector3 worldNormal(const Matrix4x4& m, Vector3 local) {
    return m.multiplyVector(local).normalized();
}

void emitBox(const Matrix4x4& m, Vector3 size, Vector3 center, Color color, bool shaded, int layer,
             TriangleSink& sink) {
    Vector3 h = size * 0.5f;
    sink.beginGroup(m.multiplyPoint3x4(center), layer);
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
        // The normal and the two signed axes add up to a corner of a cube from -1 to 1, which half
        // the size then stretches. For the +x face with su = -1, sv = 1 and size (2, 4, 6), (1,
        // -1, 1) becomes (1, -2, 3).
        auto corner = [&](float su, float sv) {
            Vector3 p = Vector3::scale(f.n + f.u * su + f.v * sv, h) + center;
            return m.multiplyPoint3x4(p);
        };
        Vector3 n = worldNormal(m, f.n);
        Color c = lit(color, n, shaded);
        Vector3 p0 = corner(-1, -1), p1 = corner(1, -1), p2 = corner(1, 1), p3 = corner(-1, 1);
        sink.triangle(p0, p1, p2, c, c, c, true, n);
        sink.triangle(p0, p2, p3, c, c, c, true, n);
    }
}

struct CylinderShape {
    float radius, height;
    int segments;
    Vector3 center;
    Color color;
    bool shaded;
    int layer;
};

void emitCylinder(const Matrix4x4& m, const CylinderShape& cy, TriangleSink& sink) {
    // At least three sides are needed to enclose an area; the upper limit bounds the triangles per
    // cylinder. Negative radii and heights count as zero.
    int n = std::clamp(cy.segments, 3, 64);
    float r = std::max(cy.radius, 0.0f), hh = std::max(cy.height, 0.0f) / 2;
    sink.beginGroup(m.multiplyPoint3x4(cy.center), cy.layer);
    Vector3 up = worldNormal(m, {0, 1, 0});
    Vector3 topC = m.multiplyPoint3x4(cy.center + Vector3{0, hh, 0});
    Vector3 botC = m.multiplyPoint3x4(cy.center - Vector3{0, hh, 0});
    Color topColour = lit(cy.color, up, cy.shaded), botColour = lit(cy.color, -up, cy.shaded);
    for (int i = 0; i < n; ++i) {
        // The last segment ends at a full turn, back at the first one's start, so the side closes.
        float a0 = 2 * engine::mathf::kPi * i / n, a1 = 2 * engine::mathf::kPi * (i + 1) / n;
        Vector3 d0{std::cos(a0), 0, std::sin(a0)}, d1{std::cos(a1), 0, std::sin(a1)};
        Vector3 t0 = m.multiplyPoint3x4(cy.center + d0 * r + Vector3{0, hh, 0});
        Vector3 t1 = m.multiplyPoint3x4(cy.center + d1 * r + Vector3{0, hh, 0});
        Vector3 b0 = m.multiplyPoint3x4(cy.center + d0 * r - Vector3{0, hh, 0});
        Vector3 b1 = m.multiplyPoint3x4(cy.center + d1 * r - Vector3{0, hh, 0});
        // Sides shaded per corner by the round surface's normal, so the cylinder looks round.
        Vector3 n0 = worldNormal(m, d0), n1 = worldNormal(m, d1), face = worldNormal(m, (d0 + d1) * 0.5f);
        Color c0 = lit(cy.color, n0, cy.shaded), c1 = lit(cy.color, n1, cy.shaded);
        // With no height the sides have no area and the bottom would coincide with the top, so a
        // flat disc facing up is all that remains.
        if (hh > 0) {
            sink.triangle(b0, b1, t1, c0, c1, c1, true, face);
            sink.triangle(b0, t1, t0, c0, c1, c0, true, face);
        }
        sink.triangle(topC, t0, t1, topColour, topColour, topColour, true, up);
        if (hh > 0) sink.triangle(botC, b1, b0, botColour, botColour, botColour, true, -up);
    }
}

void emitPlane(const Matrix4x4& m, engine::Vector2 size, Vector3 center, Color color, bool shaded, int layer,
               TriangleSink& sink) {
    // The plane lies in local x and z: size.y is its extent along z.
    float hx = size.x / 2, hz = size.y / 2;
    sink.beginGroup(m.multiplyPoint3x4(center), layer);
    Vector3 n = worldNormal(m, {0, 1, 0});
    // In an orthographic view the direction to the viewer is the same everywhere; in perspective
    // it depends on where the plane stands.
    Vector3 toCamera =
        sink.orthographic() ? -sink.cameraForward() : sink.cameraPosition() - m.multiplyPoint3x4(center);
    // Without the flip, a plane seen from below would be lit as if seen from above.
    Vector3 shadeN = Vector3::dot(n, toCamera) >= 0 ? n : -n;  // the side that is seen
    Color c = lit(color, shadeN, shaded);
    auto at = [&](float x, float z) { return m.multiplyPoint3x4(center + Vector3{x, 0, z}); };
    Vector3 a = at(-hx, -hz), b = at(hx, -hz), cc = at(hx, hz), d = at(-hx, hz);
    sink.triangle(a, b, cc, c, c, c, false, n);
    sink.triangle(a, cc, d, c, c, c, false, n);
}

// A sphere (an ellipsoid for unequal diameters) of 8 rings by 12 sides, shaded per corner.
void emitSphere(const Matrix4x4& m, Vector3 size, Vector3 center, Color color, bool shaded, int layer,
                TriangleSink& sink) {
    constexpr int kRings = 8, kSides = 12;
    Vector3 r = size * 0.5f;
    sink.beginGroup(m.multiplyPoint3x4(center), layer);
    auto dirAt = [](int ring, int side) {
        // Latitude runs from -90 degrees at ring 0 to +90 at ring 8, in steps of 22.5; longitude
        // takes steps of 30.
        float lat = engine::mathf::kPi * ring / kRings - engine::mathf::kPi / 2;
        float lon = 2 * engine::mathf::kPi * side / kSides;
        return Vector3{std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon)};
    };
    auto point = [&](Vector3 d) { return m.multiplyPoint3x4(center + Vector3::scale(d, r)); };
    auto shade = [&](Vector3 d) { return lit(color, worldNormal(m, d), shaded); };
    for (int ring = 0; ring < kRings; ++ring)
        for (int side = 0; side < kSides; ++side) {
            Vector3 d00 = dirAt(ring, side), d01 = dirAt(ring, side + 1);
            Vector3 d10 = dirAt(ring + 1, side), d11 = dirAt(ring + 1, side + 1);
            // One normal, from the mean direction of the four corners, decides the culling of both
            // triangles of a patch.
            Vector3 face = worldNormal(m, (d00 + d01 + d10 + d11) * 0.25f);
            // At the bottom pole d00 and d01 coincide, so this half of the patch has no area.
            if (ring > 0)
                sink.triangle(point(d00), point(d11), point(d01), shade(d00), shade(d11), shade(d01), true,
                              face);
            // At the top pole d10 and d11 coincide and the other half is empty. That leaves 192 -
            // 24 = 168 triangles per sphere.
            if (ring < kRings - 1)
                sink.triangle(point(d00), point(d10), point(d11), shade(d00), shade(d10), shade(d11), true,
                              face);
        }
}

void emitPrism(const PrismVisual& p, TriangleSink& sink) {
    std::size_t n = p.outline.size();
    if (n < 3) return;
    Matrix4x4 m = p.transform().localToWorld();
    // The shoelace sum: its sign tells which way round the outline runs, so outlines in either
    // direction work.
    float twiceArea = 0;
    engine::Vector2 mid;
    for (std::size_t i = 0; i < n; ++i) {
        const auto &a = p.outline[i], &b = p.outline[(i + 1) % n];
        twiceArea += a.x * b.y - b.x * a.y;
        // The mean of the corners, used only as the group's centre for depth sorting.
        mid += a / static_cast<float>(n);
    }
    float out = twiceArea >= 0 ? 1.0f : -1.0f;  // which side of an edge is outside
    float y0 = p.base, y1 = p.base + std::max(p.height, 0.0f);
    sink.beginGroup(m.multiplyPoint3x4({mid.x, (y0 + y1) / 2, mid.y}), p.layer);
    auto at = [&](engine::Vector2 v, float y) { return m.multiplyPoint3x4({v.x, y, v.y}); };
    if (y1 > y0)
        for (std::size_t i = 0; i < n; ++i) {
            const auto &a = p.outline[i], &b = p.outline[(i + 1) % n];
            // The edge turned by a right angle, pointing outwards. For the square (0,0), (1,0),
            // (1,1), (0,1) the sum is 2 and out is 1; the first edge gives (0, 0, -1), away from
            // the square. The outline's y becomes z.
            Vector3 normal = worldNormal(m, Vector3{b.y - a.y, 0, a.x - b.x} * out);
            Color c = lit(p.color, normal, p.shaded);
            sink.triangle(at(a, y0), at(b, y0), at(b, y1), c, c, c, true, normal);
            sink.triangle(at(a, y0), at(b, y1), at(a, y1), c, c, c, true, normal);
        }
    Vector3 up = worldNormal(m, {0, 1, 0});
    Color top = lit(p.color, up, p.shaded);
    // The roof is a list of index triples into the outline; one or two left over at the end are
    // ignored. No floor is emitted.
    for (std::size_t i = 0; i + 2 < p.roof.size(); i += 3) {
        int a = p.roof[i], b = p.roof[i + 1], c = p.roof[i + 2];
        // A triple that names a point outside the outline is skipped, and the others still draw.
        if (std::max({a, b, c}) >= static_cast<int>(n) || std::min({a, b, c}) < 0) continue;
        sink.triangle(at(p.outline[a], y1), at(p.outline[b], y1), at(p.outline[c], y1), top, top, top, true,
                      up);
    }
}

void emitLine(const LineStrip& l, TriangleSink& sink) {
    if (l.points.size() < 2 || l.width <= 0) return;
    Matrix4x4 m = l.transform().localToWorld();
    auto world = [&](std::size_t i) { return l.worldSpace ? l.points[i] : m.multiplyPoint3x4(l.points[i]); };
    // A loop adds one segment from the last point back to the first: four points give four
    // segments instead of three.
    std::size_t count = l.points.size(), segments = l.loop ? count : count - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        Vector3 a = world(i), b = world((i + 1) % count);
        Vector3 dir = b - a;
        // Repeated points have no direction to build a ribbon along.
        if (dir.sqrMagnitude() <= 0) continue;
        Vector3 mid = (a + b) * 0.5f;
        Vector3 toCamera = sink.orthographic() ? -sink.cameraForward() : sink.cameraPosition() - mid;
        // Perpendicular to both the segment and the line of sight, so the ribbon turns its full
        // width to the viewer. The width is in world units and ignores the transform's scale, even
        // for local points.
        Vector3 side = Vector3::cross(dir, toCamera).normalized() * (l.width / 2);
        if (side.sqrMagnitude() <= 0) continue;  // seen exactly end-on
        // Extend each end by half the width so that the segments of a bend overlap instead of gapping.
        Vector3 ext = dir.normalized() * (l.width / 2);
        // With width 2, a segment from x = 0 to 10 covers -1 to 11.
        Vector3 a0 = a - ext, b0 = b + ext;
        // This order of the product makes the normal point towards the viewer, so the visible side
        // is the one lit.
        Vector3 n = Vector3::cross(side, dir).normalized();
        Color c = lit(l.color, n, l.shaded);
        // A group for each segment lets a long line pass in front of one object and behind
        // another.
        sink.beginGroup(mid, l.layer);
        sink.triangle(a0 - side, a0 + side, b0 + side, c, c, c, false, n);
        sink.triangle(a0 - side, b0 + side, b0 - side, c, c, c, false, n);
    }
}

}  // namespace

// Ranges from 0.45 for surfaces turned away from the light to 1 facing it; at 60 degrees it is
// 0.45 + 0.55 * 0.5 = 0.725.
float lightFor(Vector3 n) {
    return 0.45f + 0.55f * std::max(0.0f, Vector3::dot(n, kLight));
}

// Only the colour is dimmed; alpha stays, so shading never makes a piece more transparent.
Color lit(Color c, Vector3 n, bool shaded) {
    if (!shaded) return c;
    float k = lightFor(n);
    return {c.r * k, c.g * k, c.b * k, c.a};
}

// Returns false, with nothing sent to the sink, for a visual of none of these classes. The comma
// expressions run the builder and then yield true.
bool emitMesh(const Visual& v, TriangleSink& sink) {
    Matrix4x4 m = v.transform().localToWorld();
    if (auto* b = dynamic_cast<const BoxVisual*>(&v))
        return emitBox(m, b->size, b->center, b->color, b->shaded, b->layer, sink), true;
    if (auto* c = dynamic_cast<const CylinderVisual*>(&v))
        return emitCylinder(m, {c->radius, c->height, c->segments, c->center, c->color, c->shaded, c->layer},
                            sink),
               true;
    if (auto* p = dynamic_cast<const PlaneVisual*>(&v))
        return emitPlane(m, p->size, p->center, p->color, p->shaded, p->layer, sink), true;
    if (auto* l = dynamic_cast<const LineStrip*>(&v)) return emitLine(*l, sink), true;
    if (auto* pr = dynamic_cast<const PrismVisual*>(&v)) return emitPrism(*pr, sink), true;
    return false;
}

}  // namespace render

namespace render {

// The fallback for sinks without pictures: two unlit triangles in the tint colour. They are
// two-sided, so the normal does not cull them.
void TriangleSink::spriteQuad(const std::string&, Vector3 a, Vector3 b, Vector3 c, Vector3 d, Color tint) {
    triangle(a, b, c, tint, tint, tint, false, Vector3::up);
    triangle(a, c, d, tint, tint, tint, false, Vector3::up);
}

void emitPart(const engine::MeshPart& part, TriangleSink& sink) {
    const engine::Material* mat = part.material();
    // A part without a material draws nothing.
    if (!mat) return;
    Matrix4x4 m = part.transform().localToWorld();
    int layer = part.findRenderer()->layer;
    Vector3 s = part.size;
    switch (part.shape) {
        case engine::PrimitiveShape::Box:
            emitBox(m, s, part.center, mat->color, mat->shaded, layer, sink);
            break;
        case engine::PrimitiveShape::Cylinder:
            // An elliptic cylinder for unequal x and z: the circle of radius 0.5 scaled.
            emitCylinder(
                m * Matrix4x4::trs({}, engine::Quaternion::identity(), {s.x, 1, s.z}),
                {0.5f, s.y, 16,
                 Vector3::scale(part.center, {1 / std::max(s.x, 1e-6f), 1, 1 / std::max(s.z, 1e-6f)}),
                 mat->color, mat->shaded, layer},
                sink);
            break;
        case engine::PrimitiveShape::Sphere:
            emitSphere(m, s, part.center, mat->color, mat->shaded, layer, sink);
            break;
        case engine::PrimitiveShape::Plane:
            if (mat->sprite.empty()) {
                emitPlane(m, {s.x, s.z}, part.center, mat->color, mat->shaded, layer, sink);
            } else {
                // The picture upright along local +z, its bottom edge at -z.
                auto at = [&](float x, float z) {
                    return m.multiplyPoint3x4(part.center + Vector3{x, 0, z});
                };
                float hx = s.x / 2, hz = s.z / 2;
                sink.beginGroup(m.multiplyPoint3x4(part.center), layer);
                // Corners run from bottom left round to top left, the order in which spriteQuad
                // lays out the picture. The material's colour is used as the tint, without
                // lighting.
                sink.spriteQuad(mat->sprite, at(-hx, -hz), at(hx, -hz), at(hx, hz), at(-hx, hz), mat->color);
            }
            break;
    }
}

void emitParticles(const engine::ParticleSystem& ps, TriangleSink& sink) {
    // Camera-facing quads: spanned by the camera's right and up.
    Vector3 fwd = sink.cameraForward();
    Vector3 right = Vector3::cross(Vector3::up, fwd).normalized();
    // Looking straight up or down makes the product above zero, so a fixed axis stands in for it;
    // otherwise the quads would collapse.
    if (right.sqrMagnitude() == 0) right = Vector3::right;
    Vector3 up = Vector3::cross(fwd, right).normalized();
    for (const auto& p : ps.particles()) {
        Color c = ps.colorOf(p);
        float h = ps.sizeOf(p) / 2;
        // Fully transparent or shrunken particles are dropped before they open a group.
        if (c.a <= 0 || h <= 0) continue;
        // Named a, b, d, e in order round the quad, from bottom left to top left; c is already the
        // colour.
        Vector3 a = p.position - right * h - up * h, b = p.position + right * h - up * h;
        Vector3 d = p.position + right * h + up * h, e = p.position - right * h + up * h;
        // Every particle is its own group, so it sorts separately against the solid pieces around
        // it.
        sink.beginGroup(p.position, ps.layer);
        if (!ps.sprite.empty()) {
            sink.spriteQuad(ps.sprite, a, b, d, e, c);
            continue;
        }
        sink.triangle(a, b, d, c, c, c, false, -fwd);
        sink.triangle(a, d, e, c, c, c, false, -fwd);
    }
}

}  // namespace render
