#pragma once
// Window input to engine input (input.hpp): SDL events are turned into raw input events in logical
// screen pixels (minding the letterbox bars; y flipped, the engine's origin being bottom-left).
//
//   mouse          pointer, buttons 0 primary / 1 secondary / 2 middle, wheel -> "Mouse ScrollWheel"
//   keyboard       typed text (SDL_TEXTINPUT) and keys: Backspace, Delete, Return, Escape, Tab, Space,
//                  arrows, + and -, digits, letters
//   touch screen   fingers -> touches (the first acting as the pointer, as on a phone)
// Desktop stand-ins for the phone gestures of the map camera (feeding touches):
//   wheel or + / -           a two-finger pinch at the pointer (up / + spreads the fingers: zoom in)
//   right-button drag        a one-finger drag (orbit); with Shift or Ctrl held it is the real secondary
//                            button instead (the map's pan)
//   arrow keys               a one-finger drag while held (orbit)
//   M                        mutes the sound or lets it be heard again (kept in the profile's settings)
// Keys make no gesture while a text field is being edited (a '-' typed into a name zooms nothing, an 'm'
// mutes nothing).
// While a stand-in gesture runs, its touches do not drive the pointer. Points over the letterbox bars
// are held at the screen's edge; a press or a touch that begins over them is ignored.

#include <SDL.h>

#include <array>
#include <map>

#include "platform/engine/input.hpp"
#include "platform/render/letterbox.hpp"

namespace render {

engine::KeyCode keyFor(SDL_Keycode key);  // KeyCode::None for keys the game does not read

class WindowInput {
public:
    static constexpr int kPinchFingerA = 1001, kPinchFingerB = 1002, kDragFinger = 1003, kKeyFinger = 1004;
    static constexpr float kPinchSpread = 400;    // logical pixels between the fingers at a pinch's start
    static constexpr float kPinchStep = 60;       // logical pixels the spread changes per wheel notch
    static constexpr float kKeyOrbitSpeed = 600;  // logical pixels per second an arrow key drags

    // Feeds one SDL event. box: where the logical screen lies in the window; windowW/H: window pixels
    // (touch positions come as fractions of the window).
    void handle(const SDL_Event& e, const Letterbox& box, int windowW, int windowH);
    // Once a frame, before the engine steps: advances the stand-in gestures by dt real seconds.
    void frame(float dt);
    bool gestureActive() const { return pinch_ || drag_ || keyDrag_ || cooldown_ > 0; }

private:
    void touch(int finger, engine::TouchPhase phase, engine::Vector2 at);
    int fingerFor(SDL_FingerID id, bool create);

    engine::Vector2 pointer_{engine::kScreenWidth / 2, engine::kScreenHeight / 2};  // logical
    // Pinch stand-in.
    bool pinch_ = false;
    float pinchPending_ = 0;  // notches not yet applied
    float spread_ = kPinchSpread;
    engine::Vector2 pinchCentre_;
    int pinchIdle_ = 0;  // frames without a notch
    // Right-button drag stand-in; secondary button proper when it began with Shift/Ctrl.
    bool drag_ = false, dragMoved_ = false, secondaryHeld_ = false;
    // Arrow-key drag stand-in.
    bool keyDrag_ = false;
    engine::Vector2 keyPos_;
    int keyIdle_ = 0;
    int cooldown_ = 0;  // frames after a gesture during which touches still stay off the pointer
    bool savedSimulate_ = true;
    bool simulateSaved_ = false;
    std::map<SDL_FingerID, int> fingers_;    // real fingers to small ids
    std::array<bool, 6> pressedOverBars_{};  // by SDL button number: pressed over the bars, so ignored
};

}  // namespace render
