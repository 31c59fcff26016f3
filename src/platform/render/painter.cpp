/*
 * Fits the logical screen into the output, paints bars and background, then draws the world
 * through the main camera and the UI over it, both clipped to that screen. The constructor throws
 * unless it has a renderer and both font weights.
 */
#include "platform/render/painter.hpp"

#include <stdexcept>

#include "platform/engine/camera.hpp"
#include "platform/render/draw2d.hpp"

namespace render {

namespace {
const engine::Color kNoCamera =
    engine::Color::rgb(24, 26, 32);  // screen colour when no camera shows the world
}

Painter::Painter(SDL_Renderer* renderer)
    : r_(renderer), texts_(renderer, fonts_), sprites_(renderer, fonts_) {
    if (!renderer) throw std::runtime_error("no renderer to draw with");
    for (bool bold : {false, true})
        if (!findFont(bold)) throw std::runtime_error(fontError(bold));
}

void Painter::drawFrame(int width, int height) {
    box_ = Letterbox::fit(width, height);
    SDL_RenderSetClipRect(r_, nullptr);
    SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);
    engine::Camera* cam = engine::Camera::main();
    SDL_Color bg = toSdl(cam ? cam->backgroundColor : kNoCamera);
    SDL_FRect screen{box_.x, box_.y, box_.width, box_.height};
    // A margin under half a pixel counts as no bar: at 0.4 the background colour simply covers it.
    bool bars = box_.x >= 0.5f || box_.y >= 0.5f;
    // One pass over the output when the screen fills it; else black bars, then the screen.
    SDL_SetRenderDrawColor(r_, bars ? 0 : bg.r, bars ? 0 : bg.g, bars ? 0 : bg.b, 255);
    SDL_RenderClear(r_);
    if (bars) {
        SDL_SetRenderDrawColor(r_, bg.r, bg.g, bg.b, 255);
        SDL_RenderFillRectF(r_, &screen);
    }
    SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);

    // Truncates the position but rounds the size: a box at 100.7 with width 800.6 clips from 100
    // over 801 pixels.
    SDL_Rect clip{static_cast<int>(box_.x), static_cast<int>(box_.y), static_cast<int>(box_.width + 0.5f),
                  static_cast<int>(box_.height + 0.5f)};
    SDL_RenderSetClipRect(r_, &clip);
    // Without a main camera the UI still appears, over the plain kNoCamera colour.
    if (cam) scene_.draw(r_, box_, texts_, *cam, &sprites_);
    ui_.draw(r_, box_, texts_, sprites_);
    SDL_RenderSetClipRect(r_, nullptr);
}

}  // namespace render
