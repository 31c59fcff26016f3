// Drawing cost of a hub-like frame in software at the default window size (540 x 960): a screen
// canvas with about thirty UI elements (top bar with counters, labels, buttons with captions, a row
// of cards with cost badges, a filled bar, chest slots) over a small 3D scene (ground, a few boxes and
// cylinders). Goal: under 4 ms a frame. Set WIJK_RENDER_SHOT=file.png to also write one frame.
// Also the game's own first hub frame (BM_FirstHubFrame).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "content/BuildList.hpp"
#include "platform/engine/camera.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/settings.hpp"
#include "platform/engine/ui_controls.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "platform/engine/ui_rect.hpp"
#include "platform/render/offscreen.hpp"
#include "platform/render/painter.hpp"
#include "platform/render/visuals.hpp"

namespace {

using engine::Color;
using engine::GameObject;
using engine::Vector2;
using engine::Vector3;

GameObject& element(GameObject& parent, Vector2 centre, Vector2 size) {
    auto& o = engine::createObject("Element", &parent);
    auto& rt = engine::RectTransform::of(o);
    rt.setSizeDelta(size);
    o.transform().setPosition({centre.x, centre.y, 0});
    return o;
}

engine::Image& image(GameObject& parent, Vector2 centre, Vector2 size, std::string sprite,
                     Color c = Color::white) {
    auto& img = element(parent, centre, size).addComponent<engine::Image>();
    img.sprite = std::move(sprite);
    img.color = c;
    return img;
}

engine::Text& label(GameObject& parent, Vector2 centre, Vector2 size, std::string text, int fontSize,
                    Color c = Color::white, engine::TextAnchor align = engine::TextAnchor::MiddleCenter) {
    auto& t = element(parent, centre, size).addComponent<engine::Text>();
    t.text = std::move(text);
    t.fontSize = fontSize;
    t.color = c;
    t.alignment = align;
    t.fontStyle = engine::FontStyle::Bold;
    return t;
}

void button(GameObject& parent, Vector2 centre, Vector2 size, std::string caption, std::string sprite) {
    auto& img = image(parent, centre, size, std::move(sprite));
    img.gameObject().addComponent<engine::Button>();
    label(img.gameObject(), centre, size, std::move(caption), 48);
}

// The world behind the hub: a street corner with a few buildings and two figures.
void buildWorld() {
    auto& cam = engine::createObject("Main Camera");
    cam.tag = "MainCamera";
    cam.transform().localPosition = {0, 9, -12};
    cam.transform().lookAt({0, 0, 2});
    cam.addComponent<engine::Camera>().backgroundColor = Color::rgb(110, 170, 230);
    auto& ground = engine::createObject("Ground").addComponent<render::PlaneVisual>();
    ground.size = {40, 40};
    ground.color = Color::rgb(90, 160, 80);
    auto& street = engine::createObject("Street").addComponent<render::LineStrip>();
    street.points = {{-20, 0.01f, 1}, {0, 0.01f, 1}, {0, 0.01f, 20}};
    street.width = 2.5f;
    street.color = Color::rgb(70, 70, 80);
    const Color kWalls[] = {Color::rgb(200, 120, 90), Color::rgb(220, 200, 160), Color::rgb(150, 150, 170),
                            Color::rgb(190, 90, 80), Color::rgb(230, 220, 200)};
    for (int i = 0; i < 5; ++i) {
        auto& b = engine::createObject("Building").addComponent<render::BoxVisual>();
        b.transform().localPosition = {-6.0f + i * 3.2f, 1.0f + (i % 3), 5.0f + (i % 2) * 3};
        b.size = {2.5f, 2.0f + 2 * (i % 3), 2.5f};
        b.color = kWalls[i];
    }
    for (int i = 0; i < 2; ++i) {
        auto& c = engine::createObject("Figure").addComponent<render::CylinderVisual>();
        c.transform().localPosition = {-1.5f + 3.0f * i, 0.9f, 0};
        c.radius = 0.4f;
        c.height = 1.8f;
        c.color = i ? Color::rgb(60, 90, 200) : Color::rgb(200, 50, 50);
    }
}

// The hub's screen: counters on top, the player's name, a chest row, cards, a bar and buttons.
void buildHub() {
    auto& canvas = engine::createObject("Canvas");
    engine::RectTransform::of(canvas);
    canvas.addComponent<engine::Canvas>();
    image(canvas, {540, 1840}, {1080, 160}, "panel", Color::rgb(40, 40, 60));
    image(canvas, {90, 1840}, {90, 90}, "coin");
    label(canvas, {250, 1840}, {220, 80}, "12 480", 52, Color::white, engine::TextAnchor::MiddleLeft);
    image(canvas, {460, 1840}, {100, 80}, "goldbar");
    label(canvas, {610, 1840}, {200, 80}, "37", 52, Color::white, engine::TextAnchor::MiddleLeft);
    image(canvas, {860, 1840}, {90, 90}, "trophy");
    label(canvas, {980, 1840}, {140, 80}, "1 204", 44);
    label(canvas, {540, 1690}, {900, 90}, "De Baas van de Wijk", 60, Color::rgb(255, 230, 120));
    label(canvas, {540, 1610}, {900, 60}, "Level 7  -  3 gebouwen", 40, Color::rgb(230, 230, 240));
    for (int i = 0; i < 4; ++i)
        image(canvas, {165.0f + i * 250, 560}, {200, 170}, i == 0 ? "chest" : "panel",
              i == 0 ? Color::white : Color::rgb(70, 60, 50, 200));
    const char* kCards[] = {"Don", "BuffBill", "MarlonSquad", "Colt"};
    for (int i = 0; i < 4; ++i) {
        auto& card = image(canvas, {165.0f + i * 250, 300}, {200, 256}, kCards[i]);
        image(card.gameObject(), {165.0f + i * 250 - 70, 400}, {80, 80}, std::to_string(3 + i));
    }
    auto& barBack = image(canvas, {540, 120}, {900, 60}, "bar", Color::rgb(40, 20, 60));
    auto& bar = image(barBack.gameObject(), {540, 120}, {900, 60}, "elixirBar");
    bar.setFillAmount(0.6f);
    label(canvas, {540, 120}, {300, 60}, "6 / 10", 40);
    button(canvas, {280, 760}, {440, 140}, "Aanvallen", "greenButton");
    button(canvas, {800, 760}, {440, 140}, "Verdediging", "blueButton");
}

// range(0): 3 the whole frame; 1 the world only, 2 the UI only, 0 neither (clearing and bars).
void BM_DrawHubFrame(benchmark::State& state) {
    engine::Engine engine;
    if (state.range(0) & 1) buildWorld();
    if (state.range(0) & 2) buildHub();
    engine.step(1.0f / 60);
    render::OffscreenCanvas canvas(540, 960);
    for (int i = 0; i < 4; ++i) canvas.draw(engine);  // first frames: sprites and texts are made and cached
    if (const char* shot = std::getenv("WIJK_RENDER_SHOT")) canvas.savePng(shot);
    for (auto _ : state) {
        canvas.draw(engine);
        benchmark::ClobberMemory();
    }
    state.counters["ui_elements"] = static_cast<double>(canvas.painter().ui().lastElementCount());
    state.counters["triangles"] = static_cast<double>(canvas.painter().scene().lastTriangleCount());
    state.counters["goal_ms"] = 4;
}
BENCHMARK(BM_DrawHubFrame)->Unit(benchmark::kMillisecond)->Arg(3)->Arg(1)->Arg(2)->Arg(0)->ArgName("parts");

// The game's own first hub frame, as a windowed start draws it: the painter has drawn the loading
// screen (so its fonts are open), then the hub and the map come in and their first frame is drawn with
// every text and sprite of the hub new to the caches. Goal: within the frame budget of 1/60 s.
// "next_ms": the frame after it, which draws what the first one left for later.
// range(0): 1 with the window's time for new art in a frame, 0 with no limit.
void BM_FirstHubFrame(benchmark::State& state) {
    const double budget = state.range(0) ? render::kWindowArtMsPerFrame : 0;
    engine::Settings settings("");
    engine::Settings::setCurrent(&settings);
    settings.setInt("HasPlayed", 1);
    double next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            engine::Engine engine;
            content::registerScenes(engine.scenes());
            render::OffscreenCanvas canvas(540, 960);
            canvas.painter().sprites().frameBudgetMs = budget;  // as the window paints
            engine.scenes().loadNow(engine.scenes().buildName(0), engine::LoadMode::Single);
            engine.step(1.0f / 60);
            for (int i = 0; i < 4; ++i) canvas.draw(engine);  // the loading screen
            engine.scenes().loadNow("VODERURAV", engine::LoadMode::Single);
            engine.scenes().loadNow("Mapbox", engine::LoadMode::Additive);
            engine.step(1.0f / 60);
            state.ResumeTiming();
            canvas.draw(engine);
            state.PauseTiming();
            auto t0 = std::chrono::steady_clock::now();
            canvas.draw(engine);
            next += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            if (const char* shot = std::getenv("WIJK_RENDER_SHOT")) canvas.savePng(shot);
        }
        state.ResumeTiming();
    }
    state.counters["next_ms"] = next / static_cast<double>(state.iterations());
    state.counters["budget_ms"] = 1000.0 / 60;
    engine::Settings::setCurrent(nullptr);
}
BENCHMARK(BM_FirstHubFrame)->Unit(benchmark::kMillisecond)->Iterations(10)->Arg(1)->Arg(0)->ArgName("window");

}  // namespace

BENCHMARK_MAIN();
