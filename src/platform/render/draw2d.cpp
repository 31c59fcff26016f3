#include "platform/render/draw2d.hpp"

#include <algorithm>
#include <cmath>

#include "platform/render/fonts.hpp"
#include "platform/render/sprites.hpp"

namespace render {

using engine::Color;
using engine::Vector2;

SDL_Color toSdl(Color c) {
    // Rounds to the nearest step, so 0.5 becomes 128; clamping comes first because a byte cannot
    // hold values outside 0 to 255.
    auto b = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

// Also false for a mirrored or upside-down rectangle, which sends it to the triangle path.
bool Quad::axisAligned() const {
    constexpr float e = 0.01f;
    return std::fabs(bl.x - tl.x) < e && std::fabs(br.x - tr.x) < e && std::fabs(bl.y - br.y) < e &&
           std::fabs(tl.y - tr.y) < e && br.x >= bl.x && bl.y >= tl.y;
}

SDL_FRect Quad::bounds() const {
    float x0 = std::min({bl.x, tl.x, tr.x, br.x}), x1 = std::max({bl.x, tl.x, tr.x, br.x});
    float y0 = std::min({bl.y, tl.y, tr.y, br.y}), y1 = std::max({bl.y, tl.y, tr.y, br.y});
    return {x0, y0, x1 - x0, y1 - y0};
}

// Counts pixels between rounded edges, as drawPatches() does: edges at 0.4 and 10.6 give 11 - 0 =
// 11, though the width of 10.2 would round to 10. Art made to this size can then be copied without
// scaling.
int Quad::pixelWidth() const {
    return axisAligned() ? static_cast<int>(std::lround(br.x) - std::lround(bl.x))
                         : static_cast<int>(std::lround(width()));
}

int Quad::pixelHeight() const {
    return axisAligned() ? static_cast<int>(std::lround(bl.y) - std::lround(tl.y))
                         : static_cast<int>(std::lround(height()));
}

void drawPatches(SDL_Renderer* r, const Quad& q, SDL_Texture* tex, int tw, int th,
                 const std::vector<Patch>& patches, Color colour) {
    SDL_Color c = toSdl(colour);
    if (c.a == 0 || patches.empty()) return;
    if (q.axisAligned()) {
        // Straight rectangles go through the blitter, which is much quicker than triangles in software.
        if (tex) {
            // Tint and alpha stay set on the texture, which other draws may share, so they are set
            // anew for each draw.
            SDL_SetTextureColorMod(tex, c.r, c.g, c.b);
            SDL_SetTextureAlphaMod(tex, c.a);
        } else {
            SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
            SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a);
        }
        // A texture of exactly the quad's size is copied pixel for pixel, without scaling.
        bool exact = tex && tw == q.pixelWidth() && th == q.pixelHeight();
        long ox = std::lround(q.tl.x), oy = std::lround(q.tl.y);
        for (const auto& p : patches) {
            Vector2 a = q.at(p.s0, p.t1), b = q.at(p.s1, p.t0);  // top-left and bottom-right
            // Whole-pixel edges, so patches meet without gaps or double-blended seams.
            long x0 = std::lround(a.x), y0 = std::lround(a.y), x1 = std::lround(b.x), y1 = std::lround(b.y);
            if (x1 <= x0 || y1 <= y0) continue;
            SDL_Rect dst{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                         static_cast<int>(y1 - y0)};
            if (!tex) {
                SDL_RenderFillRect(r, &dst);
                continue;
            }
            SDL_Rect src;
            if (exact) {
                // The source follows from the offset in the quad, not from u and v: a patch
                // starting at x = 60 in a quad starting at 10 reads from column 50.
                src = {static_cast<int>(x0 - ox), static_cast<int>(y0 - oy), dst.w, dst.h};
            } else {
                src = {static_cast<int>(std::lround(p.u0 * tw)), static_cast<int>(std::lround(p.v0 * th)), 0,
                       0};
                // The difference of rounded edges lets neighbouring patches share a texel edge;
                // the minimum of 1 keeps a sliver from having an empty source.
                src.w = std::max(1, static_cast<int>(std::lround(p.u1 * tw)) - src.x);
                src.h = std::max(1, static_cast<int>(std::lround(p.v1 * th)) - src.y);
            }
            SDL_RenderCopy(r, tex, &src, &dst);
        }
        return;
    }
    // Other quads become two triangles per patch, six vertices without an index list, and carry
    // the colour in the vertices.
    std::vector<SDL_Vertex> v;
    v.reserve(patches.size() * 6);
    for (const auto& p : patches) {
        auto vert = [&](float s, float t, float u, float w) {
            Vector2 at = q.at(s, t);
            return SDL_Vertex{{at.x, at.y}, c, {u, w}};
        };
        SDL_Vertex a = vert(p.s0, p.t0, p.u0, p.v1), b = vert(p.s0, p.t1, p.u0, p.v0);
        SDL_Vertex cc = vert(p.s1, p.t1, p.u1, p.v0), d = vert(p.s1, p.t0, p.u1, p.v1);
        v.insert(v.end(), {a, b, cc, a, cc, d});
    }
    SDL_RenderGeometry(r, tex, v.data(), static_cast<int>(v.size()), nullptr, 0);
}

namespace {

// Cuts patches down to the part s0..s1 x t0..t1 of the element, texture coordinates following.
void clipPatches(std::vector<Patch>& patches, float s0, float t0, float s1, float t1) {
    std::vector<Patch> out;
    for (Patch p : patches) {
        float ns0 = std::max(p.s0, s0), ns1 = std::min(p.s1, s1), nt0 = std::max(p.t0, t0),
              nt1 = std::min(p.t1, t1);
        if (ns0 >= ns1 || nt0 >= nt1) continue;
        // The overlap test above has passed, so s1 - s0 and t1 - t0 are above zero and can be
        // divided by.
        auto lerpU = [&](float s) { return p.u0 + (p.u1 - p.u0) * (s - p.s0) / (p.s1 - p.s0); };
        // t runs up while v runs down: t0 matches v1.
        auto lerpV = [&](float t) { return p.v1 + (p.v0 - p.v1) * (t - p.t0) / (p.t1 - p.t0); };
        // Keeping t from 0 to 0.25 of a whole patch gives v from 0.75 to 1, the bottom quarter of
        // the texture.
        out.push_back({ns0, nt0, ns1, nt1, lerpU(ns0), lerpV(nt1), lerpU(ns1), lerpV(nt0)});
    }
    patches = std::move(out);
}

// Logical pixels per art pixel for the corners and borders of stretchable art on an element of a size.
float borderScale(const SpriteTexture& s, Vector2 size) {
    if (s.width <= 0 || s.height <= 0) return 1;
    // A 200 x 32 element with 64 x 64 art gets 32 / 64 = 0.5; the limits stop borders from
    // vanishing on small elements or swelling on large ones.
    return std::clamp(std::min(size.x, size.y) / std::min<float>(s.width, s.height), 0.25f, 1.5f);
}

// Nine patches with the sprite's border kept at a fixed on-screen size.
std::vector<Patch> slicedPatches(const SpriteTexture& s, Vector2 size) {
    if (s.border <= 0 || size.x <= 0 || size.y <= 0) return {{0, 0, 1, 1, 0, 0, 1, 1}};
    float b = s.border * borderScale(s, size);  // logical pixels of each border on screen
    // Capped at half the element so that opposite borders meet instead of overlapping; the middle
    // strip is then empty and left out below. With 64 x 64 art, border 16 and a 200 x 32 element,
    // b is 8, bs 0.04 and bt 0.25, while bu and bv are 0.25.
    float bs = std::min(b / size.x, 0.5f), bt = std::min(b / size.y, 0.5f);
    float bu = static_cast<float>(s.border) / s.width, bv = static_cast<float>(s.border) / s.height;
    const float ss[4] = {0, bs, 1 - bs, 1}, ts[4] = {0, bt, 1 - bt, 1};
    const float us[4] = {0, bu, 1 - bu, 1}, vs[4] = {1, 1 - bv, bv, 0};  // v at t = 0 is the texture's bottom
    std::vector<Patch> out;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            if (ss[i + 1] > ss[i] && ts[j + 1] > ts[j])
                out.push_back({ss[i], ts[j], ss[i + 1], ts[j + 1], us[i], vs[j + 1], us[i + 1], vs[j]});
    return out;
}

// Radial fill: the part of the element swept from the origin direction by amount of a full turn.
void drawRadial(SDL_Renderer* r, const Quad& q, SDL_Texture* tex, float amount, int origin, bool clockwise,
                Color colour) {
    if (amount <= 0) return;
    const float kStart[4] = {-90, 0, 90,
                             180};  // bottom, right, top, left; degrees, counter-clockwise from right
    float a0 = kStart[std::clamp(origin, 0, 3)];
    float sweep = amount * 360 * (clockwise ? -1 : 1);
    // Boundary angles: the two ends and every corner between them.
    std::vector<float> angles{a0};
    // Without the corners a triangle would cut straight across them. The range of k covers -675 to
    // 765 degrees, enough for a full turn either way from each start angle. A quarter clockwise
    // from the bottom runs from -90 to -180 and picks up -135, giving two triangles.
    for (int k = -8; k <= 8; ++k) {
        float corner = 45 + 90.0f * k;
        if (clockwise ? (corner < a0 && corner > a0 + sweep) : (corner > a0 && corner < a0 + sweep))
            angles.push_back(corner);
    }
    angles.push_back(a0 + sweep);
    // Neighbours in this list bound one triangle of the fan, so the angles must be in order.
    std::sort(angles.begin(), angles.end());
    if (clockwise) std::reverse(angles.begin(), angles.end());
    SDL_Color c = toSdl(colour);
    auto vert = [&](float s, float t) {
        Vector2 p = q.at(s, t);
        // Stretches the whole texture over the element, without nine-patch borders.
        return SDL_Vertex{{p.x, p.y}, c, {s, 1 - t}};
    };
    auto edge = [](float deg, float& s, float& t) {
        float rad = deg * engine::mathf::kDeg2Rad, cx = std::cos(rad), cy = std::sin(rad);
        // Scales the direction until its longer part reaches 0.5, the edge of the unit square: 45
        // degrees gives k = 0.707 and s = t = 1. Angles are taken in that square, so 45 degrees
        // meets the corner of a wide element too.
        float k = 0.5f / std::max(std::fabs(cx), std::fabs(cy));
        s = 0.5f + cx * k;
        t = 0.5f + cy * k;
    };
    std::vector<SDL_Vertex> v;
    for (std::size_t i = 0; i + 1 < angles.size(); ++i) {
        float s1, t1, s2, t2;
        edge(angles[i], s1, t1);
        edge(angles[i + 1], s2, t2);
        v.insert(v.end(), {vert(0.5f, 0.5f), vert(s1, t1), vert(s2, t2)});
    }
    SDL_RenderGeometry(r, tex, v.data(), static_cast<int>(v.size()), nullptr, 0);
}

}  // namespace

void drawImage(SDL_Renderer* r, const Quad& quadIn, Vector2 size, SpriteCache* sprites,
               const engine::Image& image, Color colour) {
    Quad q = quadIn;
    const SpriteTexture* base = nullptr;
    if (sprites && !image.sprite.empty()) {
        base = sprites->ready(image.sprite);
        if (!base) return;  // its art is made in a coming frame: nothing of it shows until then
        if (!base->texture) base = nullptr;
    }
    if (base && image.preserveAspect && base->width > 0 && base->height > 0 && size.x > 0 && size.y > 0) {
        // Shrink the quad around its centre to the sprite's aspect.
        float art = static_cast<float>(base->width) / base->height, box = size.x / size.y;
        float fs = art < box ? art / box : 1, ft = art < box ? 1 : box / art;
        float s0 = (1 - fs) / 2, t0 = (1 - ft) / 2;
        q = {quadIn.at(s0, t0), quadIn.at(s0, 1 - t0), quadIn.at(1 - s0, 1 - t0), quadIn.at(1 - s0, t0)};
        size = {size.x * fs, size.y * ft};
    }
    float f = image.fillAmount();
    if (f <= 0) return;

    // The art painted at this very size, when the cache has it or can make it this frame.
    const SpriteTexture* art = base;
    bool sized = false;
    if (base && size.x > 0) {
        float cornerPx = borderScale(*base, size) * (q.width() / size.x);  // window pixels per art pixel
        if (const SpriteTexture* s =
                sprites->sized(image.sprite, q.pixelWidth(), q.pixelHeight(), cornerPx)) {
            art = s;
            sized = true;
        }
    }
    SDL_Texture* tex = art ? art->texture : nullptr;
    if (f < 1 && image.fillMethod == engine::FillMethod::Radial360) {
        drawRadial(r, q, tex, f, image.fillOrigin, image.fillClockwise, colour);
        return;
    }
    std::vector<Patch> patches = base && !sized && !image.preserveAspect
                                     ? slicedPatches(*base, size)
                                     : std::vector<Patch>{{0, 0, 1, 1, 0, 0, 1, 1}};
    if (f < 1) {
        bool fromEnd = image.fillOrigin == 1;
        if (image.fillMethod == engine::FillMethod::Horizontal)
            clipPatches(patches, fromEnd ? 1 - f : 0, 0, fromEnd ? 1 : f, 1);
        else
            clipPatches(patches, 0, fromEnd ? 1 - f : 0, 1, fromEnd ? 1 : f);
    }
    drawPatches(r, q, tex, art ? art->width : 0, art ? art->height : 0, patches, colour);
}

SDL_FRect drawText(SDL_Renderer* r, TextCache& texts, const std::string& text, const SDL_FRect& box,
                   const TextStyle& style, Color colour) {
    int col = static_cast<int>(style.alignment) % 3;  // 0 left, 1 centre, 2 right
    int row = static_cast<int>(style.alignment) / 3;  // 0 upper, 1 middle, 2 lower
    int wrapPx = style.wrap ? std::max(1, static_cast<int>(std::floor(box.w))) : 0;
    const TextLayout& lay = texts.layout(text, style.pixelSize, style.bold, text.empty() ? 0 : wrapPx);
    float skip = lay.lineSkip * style.lineSpacing;
    float blockH = lay.lines.empty() ? 0 : skip * (lay.lines.size() - 1) + lay.height;
    float y = row == 0 ? box.y : row == 1 ? box.y + (box.h - blockH) / 2 : box.y + box.h - blockH;
    SDL_Color c = toSdl(colour);
    // An empty text's caret stands where its one line would: a line's height, placed as the text is.
    const float lineH = static_cast<float>(lay.height);
    const float emptyY = row == 0 ? box.y : row == 1 ? box.y + (box.h - lineH) / 2 : box.y + box.h - lineH;
    SDL_FRect caret{box.x, lay.lines.empty() ? emptyY : y, 0, lineH};
    for (std::size_t i = 0; i < lay.lines.size(); ++i) {
        float w = static_cast<float>(lay.widths[i]);
        float x = col == 0 ? box.x : col == 1 ? box.x + (box.w - w) / 2 : box.x + box.w - w;
        float ly = y + skip * i;
        caret = {x + w, ly, 0, static_cast<float>(lay.height)};
        if (c.a == 0 || lay.lines[i].empty()) continue;
        TextTexture t = texts.get(lay.lines[i], style.pixelSize, style.bold);
        if (!t.texture) continue;
        SDL_SetTextureColorMod(t.texture, c.r, c.g, c.b);
        SDL_SetTextureAlphaMod(t.texture, c.a);
        SDL_FRect dst{std::round(x), std::round(ly), static_cast<float>(t.width),
                      static_cast<float>(t.height)};
        SDL_RenderCopyF(r, t.texture, nullptr, &dst);
    }
    return caret;
}

}  // namespace render
