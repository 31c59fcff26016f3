/*
 * Paints the camera's 3D view without a depth buffer: triangles are projected into one shared
 * list, sorted and drawn from back to front. draw first copies the camera and letterbox into
 * members that the other methods read, so triangle, spriteQuad and drawBillboard depend on it
 * having set them. It then passes itself as the sink to the emitters of visuals, mesh parts and
 * particles. A group is an index range in the triangle list; groups are ordered as wholes by layer
 * and depth, and triangles only within their group. Texts join as groups without triangles, which
 * gives them a place in the same order.
 */
#include "platform/render/scene_draw.hpp"

#include <algorithm>
#include <cmath>

#include "platform/engine/model.hpp"
#include "platform/engine/object.hpp"
#include "platform/engine/particles.hpp"
#include "platform/render/draw2d.hpp"
#include "platform/render/fonts.hpp"
#include "platform/render/sprites.hpp"
#include "platform/render/visuals.hpp"

namespace render {

using engine::Color;
using engine::Vector2;
using engine::Vector3;
using engine::Vector4;

namespace {

// Clipping happens in view space, before the perspective divide, so positions and colours can be
// interpolated linearly along an edge.
struct ClipVertex {
    Vector3 view;  // view space (x right, y up, z forward)
    Color colour;
};

ClipVertex mix(const ClipVertex& a, const ClipVertex& b, float t) {
    return {Vector3::lerpUnclamped(a.view, b.view, t),
            {a.colour.r + (b.colour.r - a.colour.r) * t, a.colour.g + (b.colour.g - a.colour.g) * t,
             a.colour.b + (b.colour.b - a.colour.b) * t, a.colour.a + (b.colour.a - a.colour.a) * t}};
}

// Sutherland-Hodgman against one plane: keeps the part where dist(v) >= 0.
template <class Dist>
int clipPolygon(const ClipVertex* in, int n, ClipVertex* out, Dist dist) {
    // Walks the edges a to b, wrapping at the end. A convex polygon gains at most one vertex per
    // plane, so a triangle cut by the five planes in use has at most 8, within the callers' 12.
    // With n = 0 the loop does not run and the result stays empty.
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const ClipVertex& a = in[i];
        const ClipVertex& b = in[(i + 1) % n];
        float da = dist(a), db = dist(b);
        if (da >= 0) out[m++] = a;
        // The signs differ here, so da - db cannot be zero and the fraction stays within 0..1.
        // With da = 1 and db = -3 the cut lies at 1 / 4 of the way from a to b.
        if ((da >= 0) != (db >= 0)) out[m++] = mix(a, b, da / (da - db));
    }
    return m;
}

}  // namespace

// Closes the previous group first, because a group's count is known only once the next one starts.
// The depth is the view z of the centre alone, so it places the whole group, however far its
// triangles reach.
void SceneDrawer::beginGroup(Vector3 center, int layer) {
    endGroup();
    groups_.push_back({layer, view_.multiplyPoint3x4(center).z, tris_.size(), 0, nullptr});
}

// Can be called repeatedly: the count is recomputed from the list's current size. A group starting
// at 10 with 16 triangles in the list gets 6.
void SceneDrawer::endGroup() {
    if (!groups_.empty()) groups_.back().count = tris_.size() - groups_.back().first;
}

void SceneDrawer::triangle(Vector3 a, Vector3 b, Vector3 c, Color ca, Color cb, Color cc, bool oneSided,
                           Vector3 normal) {
    ClipVertex poly[3] = {
        {view_.multiplyPoint3x4(a), ca}, {view_.multiplyPoint3x4(b), cb}, {view_.multiplyPoint3x4(c), cc}};
    if (oneSided) {
        // Only the sign of the dot product matters, so the normal need not have unit length. With
        // a vertex at (0, 0, 5) and a normal of (0, 0, -1) it is -5 and the triangle stays; an
        // edge-on one gives 0 and is dropped.
        Vector3 n = view_.multiplyVector(normal);
        Vector3 eye = ortho_ ? Vector3{0, 0, 1} : poly[0].view;  // from the camera to the triangle
        if (Vector3::dot(n, eye) >= 0) return;                   // facing away
    }
    float zMin = std::min({poly[0].view.z, poly[1].view.z, poly[2].view.z});
    float zMax = std::max({poly[0].view.z, poly[1].view.z, poly[2].view.z});
    // Only triangles wholly beyond the far plane go; one that straddles it is kept uncut, since no
    // later step clips against far.
    if (zMax < near_ || zMin > far_) return;
    // Taken before clipping, so all pieces cut from one triangle sort at the same depth.
    float depth = (poly[0].view.z + poly[1].view.z + poly[2].view.z) / 3;

    // Near plane, then the sides of the view with a wide guard band: keeps the rasteriser's numbers
    // small for triangles that reach far outside the screen.
    ClipVertex bufA[12], bufB[12];
    int n = clipPolygon(poly, 3, bufA, [&](const ClipVertex& v) { return v.view.z - near_; });
    if (n < 3) return;
    // Keeps x / w and y / w within -1.5..1.5, written without the division. Across the 1080 wide
    // logical screen that is -270 to 1350.
    const float g = 1.5f;
    auto clipSide = [&](int axis, float sign, ClipVertex* in, int count, ClipVertex* out) {
        return clipPolygon(in, count, out, [&](const ClipVertex& v) {
            Vector4 h = proj_ * Vector4{v.view.x, v.view.y, v.view.z, 1};
            return g * h.w - sign * (axis == 0 ? h.x : h.y);
        });
    };
    // The two buffers swap roles at each pass, since a clip cannot write over its own input; after
    // four passes the result is back in bufA.
    n = clipSide(0, 1, bufA, n, bufB);
    n = clipSide(0, -1, bufB, n, bufA);
    n = clipSide(1, 1, bufA, n, bufB);
    n = clipSide(1, -1, bufB, n, bufA);
    if (n < 3) return;

    SDL_Vertex out[12];
    for (int i = 0; i < n; ++i) {
        Vector4 h = proj_ * Vector4{bufA[i].view.x, bufA[i].view.y, bufA[i].view.z, 1};
        float w = std::fabs(h.w) > 1e-6f ? h.w : 1e-6f;
        Vector2 screen{(h.x / w + 1) * 0.5f * engine::kScreenWidth,
                       (h.y / w + 1) * 0.5f * engine::kScreenHeight};
        Vector2 px = box_.toWindow(screen);
        out[i] = {{px.x, px.y}, toSdl(bufA[i].colour), {0, 0}};
    }
    // A convex polygon splits into a fan round its first vertex: 5 vertices give (0,1,2), (0,2,3)
    // and (0,3,4).
    for (int i = 1; i + 1 < n; ++i) tris_.push_back({{out[0], out[i], out[i + 1]}, depth});
}

void SceneDrawer::spriteQuad(const std::string& sprite, Vector3 a, Vector3 b, Vector3 c, Vector3 d,
                             Color tint) {
    if (!sprites_) return TriangleSink::spriteQuad(sprite, a, b, c, d, tint);
    SDL_Texture* texture = sprites_->get(sprite).texture;
    if (!texture) return TriangleSink::spriteQuad(sprite, a, b, c, d, tint);
    // Pictures are small: one that reaches behind the near plane is left out rather than clipped.
    Vector3 world[4] = {a, b, c, d};
    SDL_Vertex out[4];
    // Texture v runs down, so the corners are expected as bottom-left, bottom-right, top-right,
    // top-left of the picture.
    static const SDL_FPoint kUv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    float depth = 0;
    for (int i = 0; i < 4; ++i) {
        Vector3 v = view_.multiplyPoint3x4(world[i]);
        // Returns before anything is pushed, so a picture is listed whole or not at all.
        if (v.z < near_ || v.z > far_) return;
        depth += v.z / 4;
        Vector4 h = proj_ * Vector4{v.x, v.y, v.z, 1};
        Vector2 screen{(h.x / h.w + 1) * 0.5f * engine::kScreenWidth,
                       (h.y / h.w + 1) * 0.5f * engine::kScreenHeight};
        Vector2 px = box_.toWindow(screen);
        out[i] = {{px.x, px.y}, toSdl(tint), kUv[i]};
    }
    tris_.push_back({{out[0], out[1], out[2]}, depth, texture});
    tris_.push_back({{out[0], out[2], out[3]}, depth, texture});
}

void SceneDrawer::drawBillboard(SDL_Renderer* r, TextCache& texts, const TextBillboard& b) {
    Vector3 pos = b.transform().position() + b.offset;
    Vector3 v = view_.multiplyPoint3x4(pos);
    if (v.z < near_ || v.z > far_ || b.text.empty()) return;
    // On the logical screen first: the shift is in logical pixels.
    auto project = [&](Vector3 view) {
        Vector4 h = proj_ * Vector4{view.x, view.y, view.z, 1};
        return Vector2{(h.x / h.w + 1) * 0.5f * engine::kScreenWidth,
                       (h.y / h.w + 1) * 0.5f * engine::kScreenHeight} +
               b.screenShift;
    };
    // The font size comes from projecting a second point b.size higher in view space and measuring
    // the gap in window pixels. The screen shift is added to both points, so it moves the text
    // without changing its size.
    Vector2 centre = box_.toWindow(project(v)), above = box_.toWindow(project(v + Vector3{0, b.size, 0}));
    int px = static_cast<int>(std::lround(Vector2::distance(centre, above)));
    // Text under 4 pixels is skipped; above 300 it stops growing, however near the camera comes.
    if (px < 4) return;
    px = std::min(px, 300);
    TextStyle style;
    style.pixelSize = px;
    style.bold = b.bold;
    style.alignment = engine::TextAnchor::MiddleCenter;
    style.wrap = false;
    // A tiny box round the point is enough: with centred alignment and no wrapping, the text is
    // placed about its middle.
    SDL_FRect at{centre.x - 1, centre.y - 1, 2, 2};
    drawText(r, texts, b.text, at, style, b.color);
}

void SceneDrawer::draw(SDL_Renderer* r, const Letterbox& box, TextCache& texts, const engine::Camera& camera,
                       SpriteCache* sprites) {
    box_ = box;
    sprites_ = sprites;
    view_ = camera.worldToCameraMatrix();
    proj_ = camera.projectionMatrix();
    camPos_ = camera.transform().position();
    camForward_ = camera.transform().forward();
    ortho_ = camera.orthographic;
    // A near distance above zero keeps the perspective divide away from zero, and far is at least
    // twice near so the range is not empty: near 0.1 with far 0.05 gives far 0.2.
    near_ = std::max(camera.nearClipPlane, 1e-4f);
    far_ = std::max(camera.farClipPlane, near_ * 2);
    tris_.clear();
    groups_.clear();

    for (Visual* v : Visual::all()) {
        if (!v->drawable()) continue;
        if (auto* b = dynamic_cast<const TextBillboard*>(v)) {
            // The open group must be closed before the text's entry is added, as endGroup only
            // updates the last one.
            endGroup();
            groups_.push_back({b->layer, view_.multiplyPoint3x4(b->transform().position() + b->offset).z,
                               tris_.size(), 0, b});
            continue;
        }
        emitMesh(*v, *this);
    }
    for (engine::MeshPart* part : engine::Registered<engine::MeshPart>::all())
        if (part->drawable()) emitPart(*part, *this);
    for (engine::ParticleSystem* ps : engine::Registered<engine::ParticleSystem>::all())
        if (!ps->destroyed() && ps->isActiveAndEnabled()) emitParticles(*ps, *this);
    endGroup();

    // Back to front: layers ascending, then farther pieces first; a text over a piece at the same depth.
    order_.clear();
    // order_ holds pointers into groups_, so no group may be added from here until drawing ends.
    // Groups whose triangles were all culled or clipped away are left out.
    for (const auto& g : groups_)
        if (g.count > 0 || g.billboard) order_.push_back(&g);
    // The stable sort keeps emission order for groups that tie on layer, depth and kind.
    std::stable_sort(order_.begin(), order_.end(), [](const Group* a, const Group* b) {
        if (a->layer != b->layer) return a->layer < b->layer;
        if (a->depth != b->depth) return a->depth > b->depth;
        return !a->billboard && b->billboard;
    });

    // Opaque triangles go without blending, which the software rasteriser fills much faster.
    bool batchOpaque = true;
    SDL_Texture* batchTexture = nullptr;
    auto flush = [&] {
        if (!batch_.empty()) {
            // SDL takes the blend mode from the renderer for untextured geometry and from the
            // texture for textured geometry, so both are set.
            SDL_SetRenderDrawBlendMode(r, batchOpaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
            if (batchTexture) SDL_SetTextureBlendMode(batchTexture, SDL_BLENDMODE_BLEND);
            SDL_RenderGeometry(r, batchTexture, batch_.data(), static_cast<int>(batch_.size()), nullptr, 0);
        }
        batch_.clear();
    };
    for (const Group* g : order_) {
        if (g->billboard) {
            // Text is drawn at once, so the triangles waiting in the batch, which lie behind it in
            // the order, must reach the renderer first.
            flush();
            drawBillboard(r, texts, *g->billboard);
            continue;
        }
        // Sorts indices rather than the triangles, so the ranges held by the other groups stay
        // valid.
        triOrder_.resize(g->count);
        for (std::size_t i = 0; i < g->count; ++i) triOrder_[i] = g->first + i;
        std::sort(triOrder_.begin(), triOrder_.end(),
                  [&](std::size_t a, std::size_t b) { return tris_[a].depth > tris_[b].depth; });
        for (std::size_t i : triOrder_) {
            const SDL_Vertex* v = tris_[i].v;
            // Pictures have see-through edges: always blended.
            bool opaque =
                !tris_[i].texture && v[0].color.a == 255 && v[1].color.a == 255 && v[2].color.a == 255;
            // Only neighbours in the sorted order may share a batch, or the back-to-front order
            // would break: opaque, translucent, opaque takes three draw calls.
            if (opaque != batchOpaque || tris_[i].texture != batchTexture) {
                flush();
                batchOpaque = opaque;
                batchTexture = tris_[i].texture;
            }
            batch_.insert(batch_.end(), v, v + 3);
        }
    }
    // The loop flushes only on a change or before a text, so the last batch is still waiting here.
    flush();
    // The last flush may have left blending off; drawing that follows on this renderer starts with
    // it on.
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
}

}  // namespace render
