// Pixels of drawn frames: 3D visuals, images with fills, labels, clipping and control looks.
#include <gtest/gtest.h>

#include "platform/engine/input.hpp"
#include "platform/engine/ui_controls.hpp"
#include "platform/engine/ui_scroll.hpp"
#include "scene_fixture.hpp"

using namespace render;
using namespace render::test;
using engine::Color;
using engine::Vector2;
using engine::Vector3;

namespace {

// Judges the hue, not the exact colour, because shading darkens the faces of a box by an amount
// the tests do not fix.
bool reddish(Color c) {
    return c.r > 0.3f && c.g < 0.1f && c.b < 0.1f;
}
// The high limit leaves out glyph edges that are blended with the sky, so only solid strokes are
// counted.
bool whitish(Color c) {
    return c.r > 0.85f && c.g > 0.85f && c.b > 0.85f;
}

}  // namespace

TEST_F(SceneFixture, should_draw_a_box_bar_and_label_where_they_are_and_nothing_elsewhere) {
    box({0, 0, 0}, Color::red);
    // A bar 600 x 80 centred at (540, 360), filled halfway from the left.
    auto& bar = element({540, 360}, {600, 80}).addComponent<engine::Image>();
    bar.color = Color::green;
    // The bar spans x from 240 to 840, so half of it ends at 540. The samples at 530 and 560 lie
    // close on either side of that edge.
    bar.setFillAmount(0.5f);
    // A label 600 x 160 centred at (540, 1600).
    auto& label = element({540, 1600}, {600, 160}).addComponent<engine::Text>();
    label.text = "MMMM";
    label.fontSize = 100;
    label.fontStyle = engine::FontStyle::Bold;
    label.alignment = engine::TextAnchor::MiddleCenter;
    label.color = Color::white;
    drawFrame();

    EXPECT_TRUE(reddish(at(kScreenCentre))) << describe(at(kScreenCentre));
    EXPECT_TRUE(near(at({540, 1300}), kSky)) << "above the box: " << describe(at({540, 1300}));
    EXPECT_TRUE(near(at({100, 960}), kSky)) << "left of the box";

    EXPECT_TRUE(near(at({300, 360}), Color::green)) << "filled half: " << describe(at({300, 360}));
    EXPECT_TRUE(near(at({530, 360}), Color::green));
    EXPECT_TRUE(near(at({560, 360}), kSky)) << "unfilled half: " << describe(at({560, 360}));
    EXPECT_TRUE(near(at({800, 360}), kSky));
    EXPECT_TRUE(near(at({540, 300}), kSky)) << "below the bar";

    // The label's glyphs: white pixels inside its box, none outside it.
    int inside = 0, outside = 0;
    // Screen positions have y going up in a 1080 x 1920 space, while the picture is half that size
    // with rows counted from the top. The label's top edge at y = 1680 is therefore row (1920 -
    // 1680) / 2 = 120, its bottom edge row 200, and its columns run from 120 to 420.
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            if (!whitish(out.pixel(x, y))) continue;
            bool inBox = x >= (540 - 300) / 2 && x < (540 + 300) / 2 && y >= (1920 - 1680) / 2 &&
                         y < (1920 - 1520) / 2;
            (inBox ? inside : outside)++;
        }
    EXPECT_GT(inside, 500);
    EXPECT_EQ(outside, 0);
}

TEST_F(SceneFixture, should_draw_nothing_for_a_hidden_object_or_a_disabled_visual) {
    // Both red boxes stand on the same spot, one switched off through its object and the other
    // through its visual, so a failure of either switch shows red at the centre.
    auto& hidden = box({0, 0, 0}, Color::red);
    hidden.gameObject().setActive(false);
    auto& disabled = box({0, 0, 0}, Color::red);
    disabled.setEnabled(false);
    auto& panel = element(kScreenCentre + Vector2{0, 500}, {200, 200}).addComponent<engine::Image>();
    panel.color = Color::green;
    panel.setEnabled(false);
    drawFrame();
    EXPECT_TRUE(near(at(kScreenCentre), kSky)) << describe(at(kScreenCentre));
    EXPECT_TRUE(near(at(kScreenCentre + Vector2{0, 500}), kSky));
}

TEST_F(SceneFixture, should_draw_the_nearer_of_two_overlapping_boxes_on_top_whatever_their_order) {
    // The far box is the larger one and fills the picture around the near box. Drawn simply in
    // order of creation, the far box would cover the near one in the first pass, so both orders
    // are needed.
    for (bool nearFirst : {true, false}) {
        SCOPED_TRACE(nearFirst ? "near box made first" : "far box made first");
        BoxVisual *nearBox, *farBox;
        if (nearFirst) {
            nearBox = &box({0, 0, -3}, Color::blue);
            farBox = &box({0, 0, 3}, Color::red, Vector3::one * 6);
        } else {
            farBox = &box({0, 0, 3}, Color::red, Vector3::one * 6);
            nearBox = &box({0, 0, -3}, Color::blue);
        }
        drawFrame();
        Color c = at(kScreenCentre);
        EXPECT_TRUE(c.b > 0.3f && c.r < 0.1f) << describe(c);
        // Both boxes go, so that the second pass sees only its own pair.
        engine::destroy(&nearBox->gameObject());
        engine::destroy(&farBox->gameObject());
    }
}

TEST_F(SceneFixture, should_draw_ground_planes_below_what_stands_on_them_and_shade_faces_apart) {
    auto& ground = engine::createObject("Ground").addComponent<PlaneVisual>();
    // The box reaches from -1 to 1, so the ground lies exactly level with its underside.
    ground.transform().localPosition = {0, -1, 0};
    ground.size = {40, 40};
    ground.color = Color::green;
    // Looking down at a box from above and in front: its top and front faces differ in brightness.
    camera->transform().localPosition = {0, 6, -8};
    camera->transform().lookAt({0, 0, 0});
    box({0, 0, 0}, Color::white);
    drawFrame();
    // The sample points are set in the world and projected through the camera, so they stay on the
    // top and front faces if the camera is moved. Red and green being equal below shows that the
    // white box and not the green ground was hit.
    Vector3 top = camera->worldToScreenPoint({0, 1, 0.5f}),
            front = camera->worldToScreenPoint({0, -0.5f, -1});
    Color topC = at({top.x, top.y}), frontC = at({front.x, front.y});
    EXPECT_TRUE(topC.r > 0.3f && std::fabs(topC.r - topC.g) < 0.02f) << "box top: " << describe(topC);
    EXPECT_TRUE(frontC.r > 0.3f && std::fabs(frontC.r - frontC.g) < 0.02f)
        << "box front: " << describe(frontC);
    // Both faces have the same colour, so a difference in brightness can come only from shading by
    // direction.
    EXPECT_GT(std::fabs(topC.r - frontC.r), 0.05f);
    // A point on the ground between the camera and the box, where the box cannot hide it.
    Vector3 beside = camera->worldToScreenPoint({0, -1, -3});
    Color g = at({beside.x, beside.y});
    EXPECT_TRUE(g.g > 0.3f && g.r < 0.05f) << "ground: " << describe(g);
}

TEST_F(SceneFixture, should_drop_what_lies_behind_the_camera_and_clip_what_crosses_the_near_plane) {
    box({0, 0, -20}, Color::red);  // wholly behind the camera
    drawFrame();
    EXPECT_TRUE(near(at(kScreenCentre), kSky));
    box({0, 0, -10}, Color::red, {4, 4, 4});  // the camera stands inside it: only far faces show
    drawFrame();
    EXPECT_TRUE(near(at(kScreenCentre), kSky)) << "inside a box its faces face away";
    auto& wall = engine::createObject("Wall").addComponent<PlaneVisual>();
    // The floor is 200 long and centred on the camera's depth, so it runs from z = -110 to 90.
    // Corners behind the camera have no valid projection; without a cut at the near plane the
    // whole shape would be distorted or dropped.
    wall.transform().localPosition = {0, -0.5f, -10};  // a floor running from behind the camera to far ahead
    wall.size = {4, 200};
    wall.color = Color::green;
    drawFrame();
    Color below = at({540, 200});
    EXPECT_TRUE(below.g > 0.3f && below.r < 0.1f) << describe(below);
}

TEST_F(SceneFixture, should_fill_images_by_method_and_origin) {
    struct Case {
        const char* what;
        engine::FillMethod method;
        int origin;
        float amount;
        Vector2 filled, empty;  // offsets from the image centre
    };
    // The images are 400 wide and high. A quarter from the right covers offsets 100 to 200, so 150
    // is filled and 50 is not. Radial fills turn clockwise: from the top a quarter covers the
    // upper right, and from the bottom three quarters cover lower left, upper left and upper
    // right, leaving the lower right empty.
    const Case cases[] = {
        {"horizontal from the right", engine::FillMethod::Horizontal, 1, 0.25f, {150, 0}, {50, 0}},
        {"vertical from the bottom", engine::FillMethod::Vertical, 0, 0.5f, {0, -100}, {0, 100}},
        {"vertical from the top", engine::FillMethod::Vertical, 1, 0.5f, {0, 100}, {0, -100}},
        {"radial from the top, a quarter clockwise",
         engine::FillMethod::Radial360,
         2,
         0.25f,
         {80, 80},
         {-80, 80}},
        {"radial from the bottom, three quarters",
         engine::FillMethod::Radial360,
         0,
         0.75f,
         {-80, 80},
         {80, -80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto& img = element(kScreenCentre, {400, 400}).addComponent<engine::Image>();
        img.color = Color::yellow;
        img.fillMethod = c.method;
        img.fillOrigin = c.origin;
        img.setFillAmount(c.amount);
        drawFrame();
        EXPECT_TRUE(near(at(kScreenCentre + c.filled), Color::yellow))
            << describe(at(kScreenCentre + c.filled));
        EXPECT_TRUE(near(at(kScreenCentre + c.empty), kSky)) << describe(at(kScreenCentre + c.empty));
        // Removed before the next case, whose empty sample could otherwise land on this image.
        engine::destroy(&img.gameObject());
    }
}

TEST_F(SceneFixture, should_clip_scroll_view_content_to_its_view) {
    auto& view = element(kScreenCentre, {400, 400});
    auto& scroll = view.addComponent<engine::ScrollRect>();
    // The content is three times as high as its view: it reaches 600 up and down from the centre,
    // the view only 200. The sample at 150 is inside both, and those at 300 are on the content but
    // outside the view.
    auto& content = element(kScreenCentre, {400, 1200}, &view);
    scroll.content = engine::Handle<engine::GameObject>(&content);
    content.addComponent<engine::Image>().color = Color::green;
    drawFrame();
    EXPECT_TRUE(near(at(kScreenCentre + Vector2{0, 150}), Color::green));
    EXPECT_TRUE(near(at(kScreenCentre + Vector2{0, 300}), kSky)) << "content outside the view is clipped";
    EXPECT_TRUE(near(at(kScreenCentre - Vector2{0, 300}), kSky));
}

TEST_F(SceneFixture, should_show_buttons_pressed_darker_and_disabled_greyed) {
    auto& o = element(kScreenCentre, {400, 200});
    auto& img = o.addComponent<engine::Image>();
    img.color = Color::rgb(200, 200, 200);
    auto& button = o.addComponent<engine::Button>();
    drawFrame();
    // Taken before the pointer comes near, so it shows the resting look.
    Color normal = at(kScreenCentre);
    // Input is queued and takes effect in the frame that follows, so each change needs its own
    // drawFrame before the pixel is read.
    engine::Input::queuePointerMove(kScreenCentre);
    engine::Input::queueButton(0, true);
    drawFrame();
    Color pressed = at(kScreenCentre);
    // Released and drawn once before the button is disabled, so that the pressed look does not
    // carry over into the disabled sample.
    engine::Input::queueButton(0, false);
    drawFrame();
    button.interactable = false;
    drawFrame();
    Color disabled = at(kScreenCentre);
    EXPECT_TRUE(near(normal, Color::rgb(200, 200, 200), 0.07f)) << describe(normal);
    EXPECT_LT(pressed.r, normal.r - 0.1f) << describe(pressed);
    EXPECT_LT(disabled.r, normal.r - 0.05f) << describe(disabled);
    // The two looks must also differ from each other, not only from the resting one.
    EXPECT_FALSE(near(disabled, pressed, 0.02f));
}

TEST_F(SceneFixture, should_keep_the_logical_screen_with_bars_in_a_window_of_another_shape) {
    OffscreenCanvas wide(600, 400);
    // The panel covers the whole logical screen, so a black pixel can only belong to a bar.
    auto& panel = element(kScreenCentre, {1080, 1920}).addComponent<engine::Image>();
    panel.color = Color::green;
    // Steps the engine directly because the picture goes to the wide canvas and not to the
    // fixture's own.
    engine.step(1.0f / 60);
    wide.draw(engine);
    // 400 high: a 225-wide screen in the middle, bars of 187.5 pixels each side.
    EXPECT_TRUE(near(wide.pixel(300, 200), Color::green));
    EXPECT_TRUE(near(wide.pixel(100, 200), Color::black)) << describe(wide.pixel(100, 200));
    EXPECT_TRUE(near(wide.pixel(500, 200), Color::black));
    // The screen spans 187.5 to 412.5, so 190 is just inside its left edge and 185 just outside.
    EXPECT_TRUE(near(wide.pixel(190, 200), Color::green));
    EXPECT_TRUE(near(wide.pixel(185, 200), Color::black));
}
