/*
 * Paints pictures pixel by pixel on the CPU. Shapes and paints are closures that can be nested,
 * and Canvas::fill evaluates them at each pixel centre, turning distance into coverage for blend.
 * Surfaces enter through blit, in pixels instead of art units, and the result leaves through
 * toSurface. Later calls paint over earlier ones, so call order is stacking order.
 */
#include "platform/render/raster.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace render::raster {

namespace {

float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// Colours are weighted by their alpha and divided by the resulting alpha, because pixels are
// stored unpremultiplied. Half-opaque red over opaque blue gives outA 1 and (0.5, 0, 0.5); over a
// clear pixel the source colour comes through unchanged.
void blend(Color& dst, Color src, float coverage) {
    float a = src.a * coverage;
    if (a <= 0) return;
    float outA = a + dst.a * (1 - a);
    if (outA <= 0) return;
    dst.r = (src.r * a + dst.r * dst.a * (1 - a)) / outA;
    dst.g = (src.g * a + dst.g * dst.a * (1 - a)) / outA;
    dst.b = (src.b * a + dst.b * dst.a * (1 - a)) / outA;
    dst.a = outA;
}

}  // namespace

Shape circle(Vector2 c, float r) {
    return [=](Vector2 p) { return Vector2::distance(p, c) - r; };
}

Shape ellipse(Vector2 c, Vector2 radii) {
    return [=](Vector2 p) {
        float dx = (p.x - c.x) / radii.x, dy = (p.y - c.y) / radii.y;
        // k is 1 on the edge, and its excess is scaled by the smaller radius. With radii 10 and 5,
        // a point 20 to the right of the centre has k = 2 and yields 5, although the true distance
        // is 10.
        float k = std::sqrt(dx * dx + dy * dy);
        return (k - 1) * std::min(radii.x, radii.y);
    };
}

Shape roundRect(float x0, float y0, float x1, float y1, float radius) {
    float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    float hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
    // A radius above half the shorter side would make the corner arcs overlap, so it is capped
    // there.
    radius = std::min({radius, hx, hy});
    return [=](Vector2 p) {
        // qx and qy measure how far the point lies past the centre of the nearest corner arc. In a
        // 10 by 10 box with radius 2, the middle has q = -3 on both axes, so the result is 0 - 3 -
        // 2 = -5, the distance to the nearest side.
        float qx = std::fabs(p.x - cx) - hx + radius, qy = std::fabs(p.y - cy) - hy + radius;
        float outside =
            std::sqrt(std::max(qx, 0.0f) * std::max(qx, 0.0f) + std::max(qy, 0.0f) * std::max(qy, 0.0f));
        return outside + std::min(std::max(qx, qy), 0.0f) - radius;
    };
}

Shape segment(Vector2 a, Vector2 b, float halfWidth) {
    return [=](Vector2 p) {
        Vector2 pa = p - a, ba = b - a;
        float denom = Vector2::dot(ba, ba);
        // When a and b coincide h stays 0, and the capsule becomes a circle round a.
        float h = denom > 0 ? std::clamp(Vector2::dot(pa, ba) / denom, 0.0f, 1.0f) : 0;
        return (pa - ba * h).magnitude() - halfWidth;
    };
}

Shape polygon(std::vector<Vector2> v) {
    return [v = std::move(v)](Vector2 p) {
        // Distance to the nearest edge, negative when an odd number of edges lie to the right.
        float d = Vector2::dot(p - v[0], p - v[0]);
        bool inside = false;
        for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
            Vector2 e = v[j] - v[i], w = p - v[i];
            // The floor keeps the division finite when two neighbouring points are equal.
            float t = std::clamp(Vector2::dot(w, e) / std::max(Vector2::dot(e, e), 1e-6f), 0.0f, 1.0f);
            Vector2 b = w - e * t;
            d = std::min(d, Vector2::dot(b, b));
            // The strict comparison on both ends counts a shared corner for only one side of the
            // ray, and it rejects horizontal edges before the division by their zero height.
            if ((v[i].y > p.y) != (v[j].y > p.y) &&
                p.x < (v[j].x - v[i].x) * (p.y - v[i].y) / (v[j].y - v[i].y) + v[i].x)
                inside = !inside;
        }
        return inside ? -std::sqrt(d) : std::sqrt(d);
    };
}

Shape unite(Shape a, Shape b) {
    return [=](Vector2 p) { return std::min(a(p), b(p)); };
}
// Negating b turns it inside out, so the maximum is negative only inside a and outside b.
Shape subtract(Shape a, Shape b) {
    return [=](Vector2 p) { return std::max(a(p), -b(p)); };
}
Shape ring(Shape s, float halfWidth) {
    return [=](Vector2 p) { return std::fabs(s(p)) - halfWidth; };
}

Paint solid(Color c) {
    return [=](Vector2) { return c; };
}
Paint verticalGradient(float y0, Color top, float y1, Color bottom) {
    return [=](Vector2 p) { return Color::lerp(top, bottom, (p.y - y0) / std::max(y1 - y0, 1e-3f)); };
}

Canvas::Canvas(int width, int height, float sx, float sy)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      sx_(sx > 0 ? sx : 1),
      sy_(sy > 0 ? sy : 1),
      px_(static_cast<std::size_t>(width_) * height_, Color::clear) {}

void Canvas::fill(const Shape& shape, const Paint& paint) {
    float k = std::min(sx_, sy_);  // pixels per art unit, for the one-pixel soft edge
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            Vector2 p{(x + 0.5f) / sx_, (y + 0.5f) / sy_};
            // Coverage is 0.5 on the edge, 1 from half a pixel inside and 0 from half a pixel
            // outside. At scale 2, a point 0.125 units inside gives 0.5 + 0.25 = 0.75.
            float coverage = clamp01(0.5f - shape(p) * k);
            if (coverage > 0) blend(px_[static_cast<std::size_t>(y) * width_ + x], paint(p), coverage);
        }
}

void Canvas::blit(const SDL_Surface* src, int ox, int oy, Color tint) {
    if (!src) return;
    // Converting first gives every source the channel order that the shifts below expect. The copy
    // is freed at the end; src stays the caller's.
    SDL_Surface* conv = SDL_ConvertSurfaceFormat(const_cast<SDL_Surface*>(src), SDL_PIXELFORMAT_ARGB8888, 0);
    if (!conv) return;
    SDL_LockSurface(conv);
    for (int y = 0; y < conv->h; ++y)
        for (int x = 0; x < conv->w; ++x) {
            int tx = ox + x, ty = oy + y;
            if (tx < 0 || ty < 0 || tx >= width_ || ty >= height_) continue;
            auto v = static_cast<const Uint32*>(conv->pixels)[y * (conv->pitch / 4) + x];
            Color c{tint.r * ((v >> 16) & 255) / 255.0f, tint.g * ((v >> 8) & 255) / 255.0f,
                    tint.b * (v & 255) / 255.0f, tint.a * (v >> 24) / 255.0f};
            blend(px_[static_cast<std::size_t>(ty) * width_ + tx], c, 1);
        }
    SDL_UnlockSurface(conv);
    SDL_FreeSurface(conv);
}

void Canvas::blitCentered(const SDL_Surface* src, Vector2 center, Color tint) {
    if (src)
        blit(src, static_cast<int>(std::lround(center.x * sx_ - src->w / 2.0f)),
             static_cast<int>(std::lround(center.y * sy_ - src->h / 2.0f)), tint);
}

void Canvas::toGrey(float keep) {
    for (auto& c : px_) {
        float l = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
        // Squeezes the grey into 0.1 to 0.9, so black and white soften too: with keep 0.25 black
        // ends at 0.075 and white at 0.925.
        l = l * 0.8f + 0.1f;
        c.r = l + (c.r - l) * keep;
        c.g = l + (c.g - l) * keep;
        c.b = l + (c.b - l) * keep;
    }
}

Color Canvas::pixel(int x, int y) const {
    return px_.at(static_cast<std::size_t>(y) * width_ + x);
}

SDL_Surface* Canvas::toSurface() const {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return nullptr;
    SDL_LockSurface(s);
    for (int y = 0; y < height_; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < width_; ++x) {
            const Color& c = px_[static_cast<std::size_t>(y) * width_ + x];
            // Clamping comes before packing: a value above 1 would otherwise spill into the
            // neighbouring channel's bits.
            auto b8 = [](float v) { return static_cast<Uint32>(std::lround(clamp01(v) * 255)); };
            row[x] = (b8(c.a) << 24) | (b8(c.r) << 16) | (b8(c.g) << 8) | b8(c.b);
        }
    }
    SDL_UnlockSurface(s);
    return s;
}

}  // namespace render::raster
