#pragma once
// Where the logical screen (1080 x 1920, origin bottom-left, y up) lies in a window of real pixels
// (origin top-left, y down): scaled to fit, centred, with bars where the aspects differ.

#include <algorithm>

#include "platform/engine/math.hpp"
#include "platform/engine/ui_screen.hpp"

namespace render {

struct Letterbox {
    float scale = 1;     // window pixels per logical pixel
    float x = 0, y = 0;  // window pixels of the logical screen's top-left corner
    float width = engine::kScreenWidth, height = engine::kScreenHeight;  // window pixels of the screen

    static Letterbox fit(int windowWidth, int windowHeight) {
        Letterbox b;
        b.scale = std::max(
            0.0f, std::min(windowWidth / engine::kScreenWidth, windowHeight / engine::kScreenHeight));
        b.width = engine::kScreenWidth * b.scale;
        b.height = engine::kScreenHeight * b.scale;
        b.x = (windowWidth - b.width) / 2;
        b.y = (windowHeight - b.height) / 2;
        return b;
    }
    // Logical screen point to window pixels.
    engine::Vector2 toWindow(engine::Vector2 screen) const {
        return {x + screen.x * scale, y + (engine::kScreenHeight - screen.y) * scale};
    }
    // Window pixels to a logical screen point (outside 0..1080 x 0..1920 over the bars).
    engine::Vector2 toScreen(engine::Vector2 window) const {
        if (scale <= 0) return {};
        return {(window.x - x) / scale, engine::kScreenHeight - (window.y - y) / scale};
    }
};

}  // namespace render
