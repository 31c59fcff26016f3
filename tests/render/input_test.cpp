// Window events become engine input in logical screen pixels; desktop stand-ins make phone gestures.
#include "platform/engine/input.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/engine/audio.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/settings.hpp"
#include "platform/engine/ui_controls.hpp"
#include "platform/render/window_input.hpp"

using namespace render;
using engine::Input;
using engine::KeyCode;
using engine::TouchPhase;
using engine::Vector2;

namespace {

// Fixture for feeding SDL events through the window layer. send() hands an event over at once, but
// the engine's Input answers from its last snapshot, so a check made before frame() still sees the
// frame before.
struct WindowInputTest : ::testing::Test {
    WindowInput input;
    Letterbox box = Letterbox::fit(540, 960);
    int winW = 540, winH = 960;

    void SetUp() override {
        // Input and SDL's modifier keys are process-wide, so each test starts by putting them
        // back. Touch simulation is switched on explicitly because a pinch still running at the
        // end of a test leaves it off, and a shift left set would change what a right drag does.
        Input::reset();
        Input::simulateMouseWithTouches = true;
        SDL_SetModState(KMOD_NONE);
    }
    void TearDown() override { Input::reset(); }
    void send(SDL_Event e) { input.handle(e, box, winW, winH); }
    void motion(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        send(e);
    }
    void button(Uint8 which, bool down, int x, int y) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = which;
        e.button.x = x;
        e.button.y = y;
        send(e);
    }
    void wheel(float y) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        // The wheel's movement comes both as a float and as a whole number; the cast drops the
        // fraction, so 0.5 would give preciseY 0.5 and y 0.
        e.wheel.preciseY = y;
        e.wheel.y = static_cast<Sint32>(y);
        send(e);
    }
    void key(SDL_Keycode k, bool down, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = k;
        e.key.repeat = repeat;
        send(e);
    }
    // One frame: the stand-ins advance, then the engine's input snapshot.
    void frame() {
        input.frame(1.0f / 60);
        Input::snapshot();
    }
};

// Searches by finger id and phase together, so a check does not depend on the order in which the
// touches are listed.
bool hasFinger(int id, TouchPhase phase) {
    for (const auto& t : Input::touches())
        if (t.fingerId == id && t.phase == phase) return true;
    return false;
}

}  // namespace

TEST_F(WindowInputTest, should_map_window_pixels_to_logical_points_minding_bars_and_the_flipped_y) {
    struct Case {
        int winW, winH, x, y;
        Vector2 logical;
    };
    // The logical screen is 1080 x 1920 with y going up. At 540 x 960 one window pixel is two
    // logical ones: y 480 gives 1920 - 960 = 960. In the 1000 wide window the picture keeps 540,
    // leaving (1000 - 540) / 2 = 230 on either side, so x 500 gives (500 - 230) * 2 = 540. In the
    // 1200 high one the bar above is (1200 - 960) / 2 = 120, so y 120 is the top, 1920.
    const Case cases[] = {
        {540, 960, 0, 0, {0, 1920}},  // top-left of the window is the screen's top-left
        {540, 960, 270, 480, {540, 960}},
        {540, 960, 540, 960, {1080, 0}},
        {1000, 960, 230, 960, {0, 0}},  // wider window: bars of 230 pixels left and right
        {1000, 960, 500, 480, {540, 960}},
        {540, 1200, 270, 120, {540, 1920}},  // taller window: bars above and below
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.winW) + "x" + std::to_string(c.winH));
        box = Letterbox::fit(c.winW, c.winH);
        motion(c.x, c.y);
        frame();
        EXPECT_NEAR(Input::mousePosition().x, c.logical.x, 0.01f);
        EXPECT_NEAR(Input::mousePosition().y, c.logical.y, 0.01f);
    }
}

TEST_F(WindowInputTest, should_keep_the_pointer_on_the_screen_and_ignore_presses_over_the_bars) {
    box = Letterbox::fit(1000, 960);  // bars of 230 window pixels left and right
    winW = 1000;
    // A press over a bar (and its release) presses nothing, with either button.
    for (Uint8 b : {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT}) {
        SCOPED_TRACE(int(b));
        // x 100 lies in the left bar, which ends at 230.
        button(b, true, 100, 480);
        frame();
        EXPECT_FALSE(Input::getMouseButton(0));
        EXPECT_EQ(Input::touchCount(), 0);
        // The release comes over the screen itself, at x 500: a press that was ignored must not
        // produce a button-up, wherever its release lands.
        button(b, false, 500, 480);
        frame();
        EXPECT_FALSE(Input::getMouseButtonUp(0));
        EXPECT_EQ(Input::touchCount(), 0);
    }
    // The edge pixel of the screen still presses.
    button(SDL_BUTTON_LEFT, true, 230, 480);
    frame();
    EXPECT_TRUE(Input::getMouseButtonDown(0));
    // A drag from the screen into a bar stops at the screen's edge and is released there.
    motion(50, 2000);
    frame();
    // Unclamped, the motion would give x (50 - 230) * 2 = -360 and y 1920 - 4000 = -2080; both
    // stop at 0 while the button stays held.
    EXPECT_NEAR(Input::mousePosition().x, 0, 0.01f);
    EXPECT_NEAR(Input::mousePosition().y, 0, 0.01f);
    EXPECT_TRUE(Input::getMouseButton(0));
    // No motion comes before this release, so the pointer has to take its place from the button
    // event: x (990 - 230) * 2 = 1520 stops at 1080, y 1920 + 80 = 2000 stops at 1920.
    button(SDL_BUTTON_LEFT, false, 990, -40);
    frame();
    EXPECT_TRUE(Input::getMouseButtonUp(0));
    EXPECT_NEAR(Input::mousePosition().x, 1080, 0.01f);
    EXPECT_NEAR(Input::mousePosition().y, 1920, 0.01f);
}

TEST_F(WindowInputTest, should_pass_buttons_typed_text_and_editing_keys) {
    button(SDL_BUTTON_LEFT, true, 270, 480);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // In UTF-8 the first letter takes two bytes, so this also checks that text outside ASCII
    // arrives whole.
    std::strcpy(text.text.text, "é!");
    send(text);
    key(SDLK_BACKSPACE, true);
    frame();
    EXPECT_TRUE(Input::getMouseButtonDown(0));
    EXPECT_EQ(Input::inputString(), "é!");
    EXPECT_TRUE(Input::getKeyDown(KeyCode::Backspace));
    key(SDLK_BACKSPACE, true, true);  // held: repeats as a fresh press
    frame();
    // The key was never let go, so the repeat's new press is looked for in the second snapshot
    // after it, not the first.
    frame();
    EXPECT_TRUE(Input::getKeyDown(KeyCode::Backspace));
    key(SDLK_RETURN, true);
    button(SDL_BUTTON_LEFT, false, 270, 480);
    frame();
    EXPECT_TRUE(Input::getKeyDown(KeyCode::Return));
    EXPECT_TRUE(Input::getMouseButtonUp(0));
}

TEST_F(WindowInputTest, should_turn_the_wheel_into_the_scroll_axis_and_a_pinch_that_spreads_for_zooming_in) {
    motion(270, 480);
    wheel(1);
    frame();
    EXPECT_FLOAT_EQ(Input::getAxis("Mouse ScrollWheel"), Input::kWheelNotch);
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_FALSE(Input::getMouseButton(0)) << "stand-in touches do not press what lies under the pointer";
    // Measured before the second notch, since only the change in distance between the two fingers
    // tells a zoom in from a zoom out.
    float before = Vector2::distance(Input::getTouch(0).position, Input::getTouch(1).position);
    wheel(1);
    frame();
    ASSERT_EQ(Input::touchCount(), 2);
    float after = Vector2::distance(Input::getTouch(0).position, Input::getTouch(1).position);
    EXPECT_GT(after, before);
    EXPECT_TRUE(hasFinger(WindowInput::kPinchFingerA, TouchPhase::Moved));
    // The limit of six frames, a tenth of a second, keeps the loop from hanging if the fingers
    // never lift; the check after it then fails.
    for (int i = 0; i < 6 && Input::touchCount() > 0; ++i) frame();
    EXPECT_EQ(Input::touchCount(), 0) << "the fingers lift once the wheel rests";
    // The minus key counts as one notch of the wheel the other way. The earlier fingers are gone
    // by now, so the two touches found here belong to a new pinch.
    key(SDLK_MINUS, true);
    frame();
    EXPECT_FLOAT_EQ(Input::getAxis("Mouse ScrollWheel"), -Input::kWheelNotch);
    EXPECT_EQ(Input::touchCount(), 2);
}

TEST_F(WindowInputTest,
       should_orbit_with_a_right_drag_as_one_finger_and_pan_with_shift_as_the_secondary_button) {
    button(SDL_BUTTON_RIGHT, true, 100, 100);
    // This frame lets the finger land before it moves; the motion after it can then show up as the
    // Moved phase with a delta of its own.
    frame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_FALSE(Input::getMouseButton(1));
    motion(150, 100);
    frame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Moved);
    EXPECT_NEAR(Input::getTouch(0).deltaPosition.x, 100, 0.01f);  // 50 window pixels = 100 logical
    EXPECT_FALSE(Input::getMouseButton(0));
    button(SDL_BUTTON_RIGHT, false, 150, 100);
    // Two frames, because a lifted finger may still be listed with its final phase in the first
    // one.
    frame();
    frame();
    EXPECT_EQ(Input::touchCount(), 0);

    // The shift is set in SDL's modifier state and not sent as a key event, so the button's
    // handling has to look there.
    SDL_SetModState(KMOD_LSHIFT);
    button(SDL_BUTTON_RIGHT, true, 150, 100);
    frame();
    EXPECT_TRUE(Input::getMouseButton(1));
    EXPECT_EQ(Input::touchCount(), 0);
    // Shift goes up before the button does. The release must still end the secondary button, so
    // what a right press means is settled when it goes down, not when it comes up.
    SDL_SetModState(KMOD_NONE);
    button(SDL_BUTTON_RIGHT, false, 150, 100);
    frame();
    EXPECT_TRUE(Input::getMouseButtonUp(1));
}

TEST(KeyMapping, should_map_the_keys_the_game_reads_and_ignore_the_rest) {
    EXPECT_EQ(keyFor(SDLK_a), KeyCode::A);
    EXPECT_EQ(keyFor(SDLK_z), KeyCode::Z);
    EXPECT_EQ(keyFor(SDLK_7), KeyCode::Alpha7);
    EXPECT_EQ(keyFor(SDLK_KP_ENTER), KeyCode::Return);
    // On many keyboards plus is shift with the equals key, so the unshifted key counts as plus as
    // well.
    EXPECT_EQ(keyFor(SDLK_EQUALS), KeyCode::Plus);
    EXPECT_EQ(keyFor(SDLK_KP_MINUS), KeyCode::Minus);
    EXPECT_EQ(keyFor(SDLK_F5), KeyCode::None);
}

TEST(WindowTyping, should_edit_the_focused_input_field_with_typed_text_and_backspace) {
    engine::Engine engine;
    Input::reset();
    auto& o = engine::createObject("Field");
    auto& field = o.addComponent<engine::InputField>();
    field.activate();
    WindowInput input;
    Letterbox box = Letterbox::fit(540, 960);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "Wijk");
    input.handle(text, box, 540, 960);
    engine.step(1.0f / 60);
    EXPECT_EQ(field.text(), "Wijk");
    SDL_Event back{};
    back.type = SDL_KEYDOWN;
    back.key.keysym.sym = SDLK_BACKSPACE;
    input.handle(back, box, 540, 960);
    engine.step(1.0f / 60);
    EXPECT_EQ(field.text(), "Wij");
    Input::reset();
}

TEST(WindowTyping, should_make_no_zoom_from_plus_or_minus_typed_into_a_focused_field) {
    engine::Engine engine;
    Input::reset();
    auto& field = engine::createObject("Field").addComponent<engine::InputField>();
    field.activate();
    WindowInput input;
    Letterbox box = Letterbox::fit(540, 960);
    for (SDL_Keycode k : {SDLK_MINUS, SDLK_PLUS}) {
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.keysym.sym = k;
        // One keystroke arrives from SDL as a key event and then a text event. Both are sent, as
        // the zoom must ignore the first while the field still gets the second.
        input.handle(key, box, 540, 960);
        SDL_Event text{};
        text.type = SDL_TEXTINPUT;
        std::strcpy(text.text.text, k == SDLK_MINUS ? "-" : "+");
        input.handle(text, box, 540, 960);
        input.frame(1.0f / 60);
        engine.step(1.0f / 60);
        EXPECT_EQ(Input::getAxis("Mouse ScrollWheel"), 0);
        EXPECT_EQ(Input::touchCount(), 0) << "no pinch begins";
    }
    EXPECT_EQ(field.text(), "-+");
    field.deactivate();  // not editing any more: the key zooms again
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_MINUS;
    input.handle(key, box, 540, 960);
    input.frame(1.0f / 60);
    engine.step(1.0f / 60);
    EXPECT_FLOAT_EQ(Input::getAxis("Mouse ScrollWheel"), -Input::kWheelNotch);
    Input::reset();
    Input::simulateMouseWithTouches = true;  // the pinch left running had turned it off
}

TEST(WindowTyping, should_mute_and_unmute_with_m_keeping_it_in_the_profile_but_not_while_typing) {
    engine::Engine engine;
    Input::reset();
    engine::Settings store("");
    // The store is a local object, so the pointer to it is cleared at the end of the test. The
    // checks are all EXPECT, which carry on after a failure, so that line is still reached.
    engine::Settings::setCurrent(&store);
    WindowInput input;
    Letterbox box = Letterbox::fit(540, 960);
    // Presses and releases the key with no engine step in between: the mute has to switch inside
    // handle() itself.
    auto press = [&](bool repeat = false) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = SDLK_m;
        e.key.repeat = repeat;
        input.handle(e, box, 540, 960);
        e.type = SDL_KEYUP;
        input.handle(e, box, 540, 960);
    };
    press();
    EXPECT_TRUE(engine::Audio::muted());
    // The default of -1 tells a value never written apart from a stored 0.
    EXPECT_EQ(store.getInt(engine::Audio::kMutedKey, -1), 1);
    press(true);  // a held key's repeats change nothing
    EXPECT_TRUE(engine::Audio::muted());
    press();
    EXPECT_FALSE(engine::Audio::muted());
    EXPECT_EQ(store.getInt(engine::Audio::kMutedKey, -1), 0);

    auto& field = engine::createObject("Field").addComponent<engine::InputField>();
    field.activate();
    // Sound is on at this point, so a press that wrongly toggled would show as muted.
    press();
    EXPECT_FALSE(engine::Audio::muted()) << "an m typed into a name";
    engine::Settings::setCurrent(nullptr);
    Input::reset();
}
