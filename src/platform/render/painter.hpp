#pragma once
// One frame of the game on an SDL renderer: bars round the logical screen, the main camera's
// background and world, then the UI. Owns the font, text and sprite caches of that renderer.

#include <SDL.h>

#include "platform/render/fonts.hpp"
#include "platform/render/letterbox.hpp"
#include "platform/render/scene_draw.hpp"
#include "platform/render/sprites.hpp"
#include "platform/render/ui_draw.hpp"

namespace render {

class Painter {
public:
    // The renderer stays the caller's. Throws std::runtime_error when the game's fonts are missing.
    explicit Painter(SDL_Renderer* renderer);
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    // Draws everything into an output of width x height pixels (does not present).
    void drawFrame(int width, int height);
    const Letterbox& letterbox() const { return box_; }  // of the last frame

    FontCache& fonts() { return fonts_; }
    TextCache& texts() { return texts_; }
    SpriteCache& sprites() { return sprites_; }
    const SceneDrawer& scene() const { return scene_; }
    const UiDrawer& ui() const { return ui_; }

private:
    SDL_Renderer* r_;
    FontCache fonts_;
    TextCache texts_;
    SpriteCache sprites_;
    SceneDrawer scene_;
    UiDrawer ui_;
    Letterbox box_;
};

}  // namespace render
