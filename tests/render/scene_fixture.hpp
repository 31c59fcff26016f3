#pragma once
// A small scene for drawing tests: an engine, a main camera at (0, 0, -10) looking along +z, a screen
// canvas, and helpers that place things and read pixels of a 540 x 960 offscreen canvas (half the
// logical screen, so logical (x, y) is pixel (x / 2, (1920 - y) / 2)).

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/engine/camera.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "platform/engine/ui_rect.hpp"
#include "platform/render/offscreen.hpp"
#include "platform/render/visuals.hpp"

namespace render::test {

using engine::Color;
using engine::Vector2;
using engine::Vector3;

inline bool near(Color a, Color b, float tolerance = 0.06f) {
    return std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance &&
           std::fabs(a.b - b.b) <= tolerance;
}

inline std::string describe(Color c) {
    return "(" + std::to_string(std::lround(c.r * 255)) + ", " + std::to_string(std::lround(c.g * 255)) +
           ", " + std::to_string(std::lround(c.b * 255)) + ")";
}

constexpr Vector2 kScreenCentre{540, 960};  // logical point where the camera sees the world origin

struct SceneFixture : ::testing::Test {
    static constexpr Color kSky = Color::rgb(10, 20, 90);  // the camera's background

    engine::Engine engine;
    engine::Camera* camera = nullptr;
    engine::GameObject* canvas = nullptr;
    OffscreenCanvas out{540, 960};

    void SetUp() override {
        auto& cam = engine::createObject("Main Camera");
        cam.tag = "MainCamera";
        cam.transform().localPosition = {0, 0, -10};
        camera = &cam.addComponent<engine::Camera>();
        camera->backgroundColor = kSky;
        canvas = &engine::createObject("Canvas");
        engine::RectTransform::of(*canvas);
        canvas->addComponent<engine::Canvas>();
    }

    BoxVisual& box(Vector3 at, Color c, Vector3 size = Vector3::one * 2) {
        auto& b = engine::createObject("Box").addComponent<BoxVisual>();
        b.transform().localPosition = at;
        b.size = size;
        b.color = c;
        return b;
    }

    // A UI element centred at a logical screen point, size in logical pixels.
    engine::GameObject& element(Vector2 centre, Vector2 size, engine::GameObject* parent = nullptr) {
        auto& o = engine::createObject("Element", parent ? parent : canvas);
        auto& rt = engine::RectTransform::of(o);
        rt.setSizeDelta(size);
        o.transform().setPosition({centre.x, centre.y, 0});
        return o;
    }

    void drawFrame() {
        engine.step(1.0f / 60);
        out.draw(engine);
    }
    // Pixel of the canvas at a logical screen point.
    Color at(Vector2 logical) const {
        return out.pixel(static_cast<int>(logical.x / 2),
                         static_cast<int>((engine::kScreenHeight - logical.y) / 2));
    }
};

}  // namespace render::test
