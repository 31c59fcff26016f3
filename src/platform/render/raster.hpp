#pragma once
// A small software canvas for generated art: shapes given as signed distance functions, painted with
// one pixel of anti-aliasing and blended source-over. Pixels are straight (not premultiplied) RGBA.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/engine/math.hpp"

struct SDL_Surface;

namespace render::raster {

using engine::Color;
using engine::Vector2;

// Signed distance in pixels from a point to a shape's edge: negative inside.
using Shape = std::function<float(Vector2)>;
using Paint = std::function<Color(Vector2)>;  // colour at a point (for gradients)

Shape circle(Vector2 center, float radius);
Shape ellipse(Vector2 center, Vector2 radii);  // approximate distance, fine for art
Shape roundRect(float x0, float y0, float x1, float y1, float radius);
Shape segment(Vector2 a, Vector2 b, float halfWidth);  // a capsule between a and b
Shape polygon(std::vector<Vector2> points);            // any simple polygon
Shape unite(Shape a, Shape b);
Shape subtract(Shape a, Shape b);      // a without b
Shape ring(Shape s, float halfWidth);  // the outline of s, 2*halfWidth wide

Paint solid(Color c);
Paint verticalGradient(float y0, Color top, float y1, Color bottom);  // y grows downwards

// Shapes are given in art units; a canvas made larger or smaller than its art (sx, sy pixels per art
// unit) paints the same picture at that resolution.
class Canvas {
public:
    Canvas(int width, int height, float sx = 1, float sy = 1);  // transparent
    float scaleX() const { return sx_; }
    float scaleY() const { return sy_; }
    float artWidth() const { return width_ / sx_; }  // art units across
    float artHeight() const { return height_ / sy_; }
    int width() const { return width_; }
    int height() const { return height_; }

    void fill(const Shape& shape, const Paint& paint);
    void fill(const Shape& shape, Color c) { fill(shape, solid(c)); }
    void blit(const SDL_Surface* src, int x, int y, Color tint = Color::white);  // pixels; any SDL format
    void blitCentered(const SDL_Surface* src, Vector2 center,
                      Color tint = Color::white);  // centre in art units
    void toGrey(float keep = 0.25f);               // desaturates, keeping `keep` of the colour
    Color pixel(int x, int y) const;

    SDL_Surface* toSurface() const;  // new ARGB8888 surface; caller frees it

private:
    int width_, height_;
    float sx_, sy_;
    std::vector<Color> px_;
};

}  // namespace render::raster
