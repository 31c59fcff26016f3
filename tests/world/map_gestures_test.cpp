// The desktop stand-ins of the window (wheel, right-button drag, Shift with it) move the map camera as
// a pinch, a one-finger orbit and the secondary-button pan.
#include <gtest/gtest.h>

#include "platform/engine/camera.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/input.hpp"
#include "platform/render/window_input.hpp"
#include "world/MapboxCameraNew.hpp"

using namespace engine;

namespace {

// Feeds hand-built SDL events through the window's input layer into an engine that holds one
// camera object, then compares the camera's distance, angles and pan offset before and after. An
// event shows its effect over frames: send() hands it to the input, and frames() runs the input's
// frame and then the engine's step, so a test must step before it reads the camera. SDL's modifier
// state and Input outlive a test, so both are cleared before and after each one.
struct MapGesturesTest : ::testing::Test {
    Engine engine;
    render::WindowInput input;
    render::Letterbox box = render::Letterbox::fit(540, 960);
    MapboxCameraNew* cam = nullptr;

    void SetUp() override {
        Input::reset();
        SDL_SetModState(KMOD_NONE);
        GameObject& o = createObject("Map Camera");
        o.transform().setPosition({0, 4.096f, -2.868f});
        o.transform().setEulerAngles({55, 0, 0});
        o.addComponent<Camera>();
        cam = &o.addComponent<MapboxCameraNew>();
    }
    void TearDown() override {
        SDL_SetModState(KMOD_NONE);
        Input::reset();
    }
    void send(SDL_Event e) { input.handle(e, box, 540, 960); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            input.frame(1.0f / 60);
            engine.step(1.0f / 60);
        }
    }
    // SDL_Event is a union, so the coordinates go into the motion or the button part according to
    // the type. The button argument has no effect on a motion.
    void mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_RIGHT) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.button = button;
            e.button.x = x;
            e.button.y = y;
        }
        send(e);
    }
    // Presses in the middle of the 540 by 960 window and moves in five steps of one frame: a dx of
    // 100 gives x = 290, 310, 330, 350, 370. Multiplying before dividing makes the last step land
    // exactly on the release point.
    void rightDrag(int dx) {
        mouse(SDL_MOUSEMOTION, 270, 480);
        mouse(SDL_MOUSEBUTTONDOWN, 270, 480);
        frames(1);
        for (int i = 1; i <= 5; ++i) {
            mouse(SDL_MOUSEMOTION, 270 + dx * i / 5, 480);
            frames(1);
        }
        mouse(SDL_MOUSEBUTTONUP, 270 + dx, 480);
        frames(20);
    }
};

}  // namespace

TEST_F(MapGesturesTest, should_zoom_in_when_the_wheel_turns_away_and_out_when_it_turns_back) {
    frames(1);
    float start = cam->desiredDistance;
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    // Both the whole and the precise amount are set, so a notch reads the same from either field.
    e.wheel.y = 1;
    e.wheel.preciseY = 1;
    for (int i = 0; i < 3; ++i) {
        send(e);
        frames(2);
    }
    frames(30);
    EXPECT_LT(cam->desiredDistance, start);
    // The zoomed-in distance is the new baseline: turning back must move outward, but need not
    // return exactly to the start.
    float in = cam->desiredDistance;
    e.wheel.y = -1;
    e.wheel.preciseY = -1;
    for (int i = 0; i < 3; ++i) {
        send(e);
        frames(2);
    }
    frames(30);
    EXPECT_GT(cam->desiredDistance, in);
}

TEST_F(MapGesturesTest, should_orbit_with_a_right_drag_and_pan_with_shift_held) {
    frames(1);
    rightDrag(100);
    EXPECT_GT(cam->xDeg, 0.1f) << "a one-finger drag turns the view";
    EXPECT_EQ(cam->targetOffset, Vector3::zero);
    float turned = cam->xDeg;
    for (SDL_Keymod held : {KMOD_LSHIFT, KMOD_LCTRL}) {
        SCOPED_TRACE(held == KMOD_LSHIFT ? "Shift" : "Ctrl");
        // Taken again in each pass, because the Shift pass has already moved the offset; the angle
        // is held against the one value from before both passes.
        Vector3 offset = cam->targetOffset;
        // Set before the press and cleared after the release has settled, so the whole drag runs
        // under one modifier.
        SDL_SetModState(held);
        rightDrag(100);
        SDL_SetModState(KMOD_NONE);
        EXPECT_FLOAT_EQ(cam->xDeg, turned) << "with the key held it is the secondary button: no turn";
        EXPECT_GT((cam->targetOffset - offset).magnitude(), 0.1f) << "but a pan";
    }
}

TEST_F(MapGesturesTest, should_zoom_with_plus_and_minus_and_turn_while_an_arrow_is_held) {
    auto key = [&](SDL_Keycode k) {
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            // Down and up each get a frame of their own, so three calls count as three separate
            // presses.
            SDL_Event e{};
            e.type = type;
            e.key.keysym.sym = k;
            send(e);
            frames(1);
        }
    };
    frames(1);
    float start = cam->desiredDistance;
    for (int i = 0; i < 3; ++i) key(SDLK_PLUS);
    frames(30);
    EXPECT_LT(cam->desiredDistance, start) << "+ zooms in";
    float in = cam->desiredDistance;
    for (int i = 0; i < 3; ++i) key(SDLK_MINUS);
    frames(30);
    EXPECT_GT(cam->desiredDistance, in) << "- zooms out";

    // The window reads held arrows from SDL's key state; without a window the test sets it there.
    auto* keys = const_cast<Uint8*>(SDL_GetKeyboardState(nullptr));
    struct Case {
        SDL_Scancode arrow;
        float dx, dy;  // the sign the angles must move by
    } cases[] = {{SDL_SCANCODE_RIGHT, 1, 0}, {SDL_SCANCODE_LEFT, -1, 0}, {SDL_SCANCODE_UP, 0, -1},
                 {SDL_SCANCODE_DOWN, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.arrow));
        float x = cam->xDeg, y = cam->yDeg;
        keys[c.arrow] = 1;
        frames(30);
        // Released before the reading, with five frames for the turn to finish; a key left at 1
        // would also mix into the next arrow's case.
        keys[c.arrow] = 0;
        frames(5);
        float movedX = cam->xDeg - x, movedY = cam->yDeg - y;
        // One of dx and dy is zero, so the sum picks the arrow's own axis and makes the expected
        // direction positive: for the left arrow a movedX of -5 gives 5.
        EXPECT_GT(movedX * c.dx + movedY * c.dy, 0.1f);
        EXPECT_NEAR(c.dx == 0 ? movedX : movedY, 0, 1e-4f) << "only the arrow's own direction";
    }
    EXPECT_EQ(cam->targetOffset, Vector3::zero) << "arrows turn, they do not pan";
}
