// Texts and ribbons in the world, world-space canvases, and the game's text field: its hint and the
// caret of a focused field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "content/UiBuilder.hpp"
#include "platform/engine/input_driver.hpp"
#include "platform/engine/ui_controls.hpp"
#include "scene_fixture.hpp"
#include "support/contrast.hpp"

using namespace render;
using namespace render::test;
using engine::Color;
using testsupport::contrast;
using testsupport::luminance;
using engine::Vector2;
using engine::Vector3;

namespace {

// Pixels of a colour in a window-pixel box.
int count(const OffscreenCanvas& out, int x0, int y0, int x1, int y1, Color c, float tolerance = 0.1f) {
    // The box takes in x0 and y0 but leaves out x1 and y1. It is clipped to the canvas first, so
    // one that sticks out counts just the pixels that exist, and one wholly outside gives 0.
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(out.height(), y1); ++y)
        for (int x = std::max(0, x0); x < std::min(out.width(), x1); ++x)
            if (near(out.pixel(x, y), c, tolerance)) ++n;
    return n;
}

}  // namespace

TEST_F(SceneFixture, should_draw_a_text_billboard_at_its_object_and_sized_by_distance) {
    auto& label = engine::createObject("Label").addComponent<TextBillboard>();
    label.transform().localPosition = {0, 2, 0};
    label.text = "WIJK";
    label.color = Color::white;
    label.size = 0.3f;
    drawFrame();
    Vector3 p = camera->worldToScreenPoint({0, 2, 0});
    int px = static_cast<int>(p.x / 2), py = static_cast<int>((engine::kScreenHeight - p.y) / 2);
    int nearText = count(out, px - 120, py - 50, px + 120, py + 50, Color::white);
    EXPECT_GT(nearText, 100);
    EXPECT_EQ(count(out, 0, 0, 540, 960, Color::white), nearText) << "no text anywhere else";
    // Shifted on the screen by 300 logical pixels to the right (150 window pixels): all of it moves.
    label.screenShift = {300, 0};
    drawFrame();
    EXPECT_EQ(count(out, px - 120, py - 50, px + 120 - 150, py + 50, Color::white), 0);
    EXPECT_NEAR(count(out, px - 120 + 150, py - 50, px + 120 + 150, py + 50, Color::white), nearText, nearText / 10);
    label.screenShift = {};
    label.transform().localPosition = {0, 2, 30};  // four times as far: a smaller text
    drawFrame();
    int far = count(out, 0, 0, 540, 960, Color::white);
    EXPECT_GT(far, 0);
    EXPECT_LT(far, nearText / 4);
    label.setEnabled(false);
    drawFrame();
    EXPECT_EQ(count(out, 0, 0, 540, 960, Color::white), 0);
}

TEST_F(SceneFixture, should_draw_a_line_strip_through_its_points_as_a_ribbon_of_its_width) {
    auto& line = engine::createObject("Street").addComponent<LineStrip>();
    line.points = {{-3, -1, 0}, {3, -1, 0}, {3, 1, 0}};
    line.width = 0.4f;
    line.color = Color::yellow;
    drawFrame();
    for (Vector3 onLine : {Vector3{-2, -1, 0}, Vector3{0, -1, 0}, Vector3{3, 0, 0}}) {
        Vector3 p = camera->worldToScreenPoint(onLine);
        EXPECT_TRUE(near(at({p.x, p.y}), Color::yellow)) << describe(at({p.x, p.y}));
    }
    // The ribbon is 0.4 wide around y = -1, so it ends at -0.8 and this point lies 0.3 clear of
    // it.
    Vector3 off = camera->worldToScreenPoint({0, -0.5f, 0});
    EXPECT_TRUE(near(at({off.x, off.y}), kSky)) << "beside the ribbon";
    // A closing edge from (3, 1) back to (-3, -1) would run through the origin, which is what the
    // centre of the screen shows.
    EXPECT_TRUE(near(at(kScreenCentre), kSky)) << "the strip does not close without loop";
}

TEST_F(SceneFixture, should_draw_a_world_canvas_at_its_place_over_the_world) {
    box({0, 0, 2}, Color::red);
    auto& world = engine::createObject("Health");
    engine::RectTransform::of(world).setSizeDelta({2, 2});
    world.addComponent<engine::Canvas>().renderMode = engine::RenderMode::WorldSpace;
    world.transform().localPosition = {0, 0, 0};
    auto& bar = engine::createObject("Bar", &world);
    engine::RectTransform::of(bar).setSizeDelta({2, 0.5f});
    bar.addComponent<engine::Image>().color = Color::green;
    drawFrame();
    EXPECT_TRUE(near(at(kScreenCentre), Color::green)) << describe(at(kScreenCentre));
    // The bar is 0.5 high around the origin and ends at y = 0.25. At 0.6 the canvas has nothing of
    // its own to draw, so the box behind must show through.
    Vector3 above = camera->worldToScreenPoint({0, 0.6f, 0});
    EXPECT_TRUE(at({above.x, above.y}).r > 0.3f) << "the box around the bar still shows";
    camera->transform().localPosition = {0, 0, 5};  // the canvas is now behind the camera
    drawFrame();
    EXPECT_EQ(count(out, 0, 0, 540, 960, Color::green), 0);
}

TEST_F(SceneFixture, should_show_a_caret_in_a_focused_input_field_only) {
    auto& o = element(kScreenCentre, {600, 120});
    o.addComponent<engine::Image>().color = Color::white;
    auto& field = o.addComponent<engine::InputField>();
    // The field is 560 wide around logical x 540, which puts its left edge at 540 - 280 = 260.
    auto& textObject = element(kScreenCentre, {560, 100}, &o);
    auto& text = textObject.addComponent<engine::Text>();
    text.color = Color::black;
    text.alignment = engine::TextAnchor::MiddleLeft;
    field.textComponent = engine::Handle<engine::Text>(&text);
    // The caret stands at the text's left edge while the field is empty: logical x 260, window x 130.
    drawFrame();
    // With no text and no focus nothing black may be here, so black pixels in the next frame can
    // come from the caret alone.
    EXPECT_EQ(count(out, 128, 460, 135, 500, Color::black, 0.2f), 0);
    field.activate();
    drawFrame();
    EXPECT_GT(count(out, 128, 460, 135, 500, Color::black, 0.2f), 20);
}

// The game's text field on a paper-coloured box, as the name entry has it: a light field whose hint
// reads clearly on it, and a caret that blinks once the field is focused.
TEST_F(SceneFixture, should_show_the_name_field_light_with_a_clear_hint_and_a_blinking_caret) {
    auto& box = element(kScreenCentre, {940, 400});
    box.addComponent<engine::Image>().color = Color::rgb(246, 240, 226);
    auto& field = content::ui::inputField(box, "NameField", {{0.5f, 0.5f}, {0, 0}, {780, 130}}, "Your name");
    drawFrame();
    // Field pixels right of the hint, where nothing is written: light.
    Color inside = at({540 + 300, 960});
    EXPECT_GT(luminance(inside), 0.75f) << describe(inside);
    // The hint's darkest pixels against the field.
    Color darkest = Color::white;
    for (int y = 960 - 30; y < 960 + 30; y += 2)
        for (int x = 540 - 370; x < 540; x += 2)
            if (Color c = at({static_cast<float>(x), static_cast<float>(y)}); luminance(c) < luminance(darkest))
                darkest = c;
    EXPECT_GT(contrast(darkest, inside), 4.5f) << describe(darkest) << " on " << describe(inside);

    // The caret stands at the text's left edge: logical x 150 + 24 (the text's inset), about 3 px wide.
    auto caretPixels = [&] {
        return count(out, (150 + 24) / 2 - 2, 960 / 2 - 20, (150 + 24) / 2 + 4, 960 / 2 + 20, Color::rgb(30, 30, 30),
                     0.2f);
    };
    EXPECT_EQ(caretPixels(), 0) << "no caret before the field is focused";
    field.activate();
    std::vector<bool> seen;
    for (int frame = 0; frame < 70; frame += 10) {  // 0 to 1 s after the focus, every 1/6 s
        drawFrame();
        seen.push_back(caretPixels() > 20);
        for (int i = 0; i < 9; ++i) engine.step(1.0f / 60);
    }
    EXPECT_TRUE(seen.front()) << "the caret shows at once";
    EXPECT_NE(std::count(seen.begin(), seen.end(), false), 0) << "and blinks";
    // Typing while it is hidden shows it again at once.
    for (int i = 0; i < 60 && field.caretShown(); ++i) engine.step(1.0f / 60);
    ASSERT_FALSE(field.caretShown());
    field.setText("Kees");
    EXPECT_TRUE(field.caretShown());
    field.deactivate();
    EXPECT_FALSE(field.caretShown());
}

// The screen of a fault that stops the start (a data folder in use): the error's red box with its
// words, drawn in the window, and its Quit control answers a tap.
TEST_F(SceneFixture, should_draw_the_error_screen_in_the_error_look_and_quit_from_its_control) {
    bool quit = false;
    content::ui::errorScreen(*canvas, "Wijk is already running", "Close it, then start Wijk again.", "Data folder /d",
                             [&quit] { quit = true; });
    drawFrame();
    const Color red = Color::rgb(200, 60, 50);
    EXPECT_GT(count(out, 100, 250, 440, 350, red, 0.12f), 5000) << "the red box behind the words";
    EXPECT_GT(count(out, 100, 250, 440, 350, Color::white, 0.1f), 200) << "the words, in white";
    EXPECT_TRUE(engine::InputDriver::tap("QuitButton"));
    for (int i = 0; i < 5 && !quit; ++i) drawFrame();
    EXPECT_TRUE(quit);
}
