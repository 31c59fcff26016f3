#pragma once
// Flat drawing on the window: an element's quad (its four corners in window pixels) filled with a
// colour or a texture, whole, nine-sliced or partly (fill amount), and text laid out in a rectangle.

#include <SDL.h>

#include <string>
#include <vector>

#include "platform/engine/math.hpp"
#include "platform/engine/ui_graphic.hpp"

namespace render {

class TextCache;
struct SpriteTexture;
class SpriteCache;

SDL_Color toSdl(engine::Color c);

// A parallelogram in window pixels; (s, t) in 0..1 run from the bottom-left corner to the right and up.
struct Quad {
    engine::Vector2 bl, tl, tr, br;
    engine::Vector2 at(float s, float t) const { return bl + (br - bl) * s + (tl - bl) * t; }
    bool axisAligned() const;  // sides along the window's axes, not mirrored
    float width() const { return engine::Vector2::distance(bl, br); }   // pixels
    float height() const { return engine::Vector2::distance(bl, tl); }  // pixels
    SDL_FRect bounds() const;
    int pixelWidth() const;  // whole pixels it covers across (straight quads: between rounded edges)
    int pixelHeight() const;
};

// Part of an element: a rectangle of its (s, t) space and the texture coordinates there (u right,
// v down, 0..1 of the texture).
struct Patch {
    float s0, t0, s1, t1;
    float u0, v0, u1, v1;
};

// Draws patches of a quad, textured when texture is given (tinted by colour), else plain colour.
void drawPatches(SDL_Renderer* r, const Quad& quad, SDL_Texture* texture, int texWidth, int texHeight,
                 const std::vector<Patch>& patches, engine::Color colour);

// The whole look of an Image: its sprite (or plain colour) painted at the quad's pixel size when the
// cache has it (else the sprite's own art scaled, nine-sliced), with preserve-aspect and fill.
// elementSize: the element's size in logical pixels (sets the on-screen size of corners and borders).
void drawImage(SDL_Renderer* r, const Quad& quad, engine::Vector2 elementSize, SpriteCache* sprites,
               const engine::Image& image, engine::Color colour);

// Text laid out in a window-pixel box: lines broken at words (when wrapPx > 0) and at "\n", aligned.
struct TextStyle {
    int pixelSize = 16;
    bool bold = false;
    engine::TextAnchor alignment = engine::TextAnchor::UpperLeft;
    float lineSpacing = 1;
    bool wrap = true;
};
// Returns where a caret after the text would stand: its top-left point in window pixels and its height.
SDL_FRect drawText(SDL_Renderer* r, TextCache& texts, const std::string& text, const SDL_FRect& box,
                   const TextStyle& style, engine::Color colour);

}  // namespace render
