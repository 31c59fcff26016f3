#pragma once
// Input: the pointer, touches, the scroll wheel, typed text and a few keys, as seen by this frame.
//
// Sources (the window, the input driver of tests and bots) queue raw events at any time; the frame's
// input snapshot (step 1 of Engine::step) applies them, so every component of a frame sees the same
// state. A snapshot stops early, leaving the rest for the next frame, at a frame break and before a
// second change of the same button, key or finger, so a press and a release queued together still
// show as a press in one frame and a release in the next.
//
// Positions are logical screen pixels, origin bottom-left, y up (ui_screen.hpp).
// The first touch acts as the pointer (button 0 held while it is down) unless simulateMouseWithTouches
// is switched off.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/math.hpp"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position;       // logical pixels
    Vector2 deltaPosition;  // logical pixels moved since the previous frame
    TouchPhase phase = TouchPhase::Began;
};

enum class KeyCode {
    None, Backspace, Delete, Tab, Return, Escape, Space,
    LeftArrow, RightArrow, UpArrow, DownArrow, Plus, Minus,
    Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Count
};

// One raw event from a source. Only the fields of its kind are read.
struct RawInput {
    enum class Kind { PointerMove, ButtonDown, ButtonUp, Scroll, Text, KeyDown, KeyUp, TouchDown, TouchMove,
                      TouchUp, TouchCancel, FrameBreak };
    Kind kind = Kind::PointerMove;
    Vector2 position;    // PointerMove, Touch*: logical pixels
    int button = 0;      // Button*: 0 primary, 1 secondary, 2 middle
    float scroll = 0;    // Scroll: axis units, + away from the user (one wheel notch = kWheelNotch)
    std::string text;    // Text: UTF-8
    KeyCode key = KeyCode::None;  // Key*
    int fingerId = 0;    // Touch*
};

class Input {
public:
    static constexpr float kWheelNotch = 0.1f;  // "Mouse ScrollWheel" per wheel notch
    static constexpr int kButtons = 3;

    // State of this frame.
    static Vector2 mousePosition();                 // logical pixels
    static Vector2 mouseDelta();                    // logical pixels moved since the previous frame
    static bool getMouseButtonDown(int button);     // went down this frame [Limits: 0..2]
    static bool getMouseButton(int button);         // held
    static bool getMouseButtonUp(int button);       // went up this frame
    // "Mouse ScrollWheel" (axis units this frame), "Mouse X"/"Mouse Y" (pointer movement, logical pixels
    // / 10), "Horizontal"/"Vertical" (-1, 0 or 1 from the arrow keys). Unknown names log once and give 0.
    static float getAxis(std::string_view name);
    static int touchCount();
    static Touch getTouch(int index);               // a default Touch when out of range
    static const std::vector<Touch>& touches();     // this frame, in the order the fingers went down
    static bool touchSupported();                   // false on a desktop unless a source says otherwise
    static void setTouchSupported(bool on);
    static const std::string& inputString();        // UTF-8 text typed this frame
    static bool getKeyDown(KeyCode key);
    static bool getKey(KeyCode key);
    static bool getKeyUp(KeyCode key);
    static inline bool simulateMouseWithTouches = true;  // the first touch drives the pointer and button 0

    // Sources: queue raw events for the next snapshot. Main thread.
    static void queue(RawInput event);
    static void queuePointerMove(Vector2 position);
    static void queueButton(int button, bool down);
    static void queueScroll(float amount);          // axis units; kWheelNotch per notch
    static void queueText(std::string utf8);
    static void queueKey(KeyCode key, bool down);
    static void queueTouch(int fingerId, TouchPhase phase, Vector2 position);  // Began, Moved, Ended or Canceled
    static void queueFrameBreak();                  // later events wait for the next snapshot
    static std::size_t pendingCount();              // raw events not applied yet

    static void snapshot();  // applies queued events; the engine's input step
    static void reset();     // forgets every state and queued event (a new engine starts clean)
};

}  // namespace engine
