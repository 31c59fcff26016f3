/*
 * Turns queued raw events into one frame's picture of the pointer, buttons, keys, text and
 * touches. The queue functions append to a pending list under a mutex. snapshot() clears the
 * values that last one frame, applies events from the front through apply() until one has to wait,
 * then lets a touch drive the pointer. The getters read the shared State without a lock, so they
 * belong on the thread that runs snapshot().
 */
#include "platform/engine/input.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <set>

#include "platform/engine/log.hpp"

namespace engine {

namespace {

constexpr int kKeys = static_cast<int>(KeyCode::Count);

// held and keyHeld carry over from frame to frame, while down, up, keyDown, keyUp, scroll and text
// are cleared at the start of each snapshot. previous is the pointer position before the frame's
// events, the base of mouseDelta().
struct State {
    std::mutex mutex;  // guards `pending` only; sources may queue from anywhere on the main thread
    std::deque<RawInput> pending;

    Vector2 position, previous;
    std::array<bool, Input::kButtons> held{}, down{}, up{};
    float scroll = 0;
    std::string text;
    std::array<bool, kKeys> keyHeld{}, keyDown{}, keyUp{};
    std::vector<Touch> touches;
    bool touchSupported = false;
    int pointerFinger = -1;  // finger driving the pointer, -1 when none
    // Names getAxis() has already reported, so a lookup repeated every frame logs one error.
    std::set<std::string, std::less<>> unknownAxes;
};

State& state() {
    static State s;
    return s;
}

bool validButton(int b) {
    return b >= 0 && b < Input::kButtons;
}
int keyIndex(KeyCode k) {
    return static_cast<int>(k);
}
bool validKey(KeyCode k) {
    // None is 0 and Count is one past the last key, so both are turned away before they can index
    // the key arrays.
    return keyIndex(k) > 0 && keyIndex(k) < kKeys;
}

// Passes over touches that finished this frame but stay listed until the next snapshot, so the
// same finger coming down again counts as a new touch.
Touch* findTouch(State& s, int finger) {
    for (auto& t : s.touches)
        if (t.fingerId == finger && t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled)
            return &t;
    return nullptr;
}

// Applies one event; false when it must wait for the next frame (a second change of the same thing).
bool apply(State& s, const RawInput& e, std::array<bool, Input::kButtons>& buttonChanged,
           std::array<bool, kKeys>& keyChanged, std::set<int>& fingerChanged) {
    using K = RawInput::Kind;
    // True consumes the event, even one that is ignored. False leaves it at the front and
    // everything behind it waits too, which keeps the events in order. Down, up and down of one
    // button queued together take three snapshots: held turns true, then false, then true.
    switch (e.kind) {
        case K::PointerMove:
            s.position = e.position;
            return true;
        case K::ButtonDown:
        case K::ButtonUp: {
            if (!validButton(e.button)) return true;
            bool d = e.kind == K::ButtonDown;
            // Tested before buttonChanged, so a repeated press is dropped instead of holding up
            // the queue for a frame.
            if (s.held[e.button] == d) return true;  // no change
            if (buttonChanged[e.button]) return false;
            buttonChanged[e.button] = true;
            s.held[e.button] = d;
            (d ? s.down : s.up)[e.button] = true;
            return true;
        }
        case K::Scroll:
            s.scroll += e.scroll;
            return true;
        case K::Text:
            s.text += e.text;
            return true;
        case K::KeyDown:
        case K::KeyUp: {
            if (!validKey(e.key)) return true;
            int k = keyIndex(e.key);
            bool d = e.kind == K::KeyDown;
            if (s.keyHeld[k] == d) return true;
            if (keyChanged[k]) return false;
            keyChanged[k] = true;
            s.keyHeld[k] = d;
            (d ? s.keyDown : s.keyUp)[k] = true;
            return true;
        }
        case K::TouchDown: {
            if (Touch* t = findTouch(s, e.fingerId)) {  // already down: a move
                // Deltas add up within a frame: from x 100, events at 104 and 109 give 4 + 5 = 9.
                t->deltaPosition += e.position - t->position;
                t->position = e.position;
                if (t->phase == TouchPhase::Stationary) t->phase = TouchPhase::Moved;
                return true;
            }
            // Gets here with the finger marked when it lifted earlier in this snapshot. Waiting
            // lets readers see that touch end and keeps one entry per finger in the list.
            if (fingerChanged.count(e.fingerId)) return false;
            fingerChanged.insert(e.fingerId);
            s.touches.push_back({e.fingerId, e.position, {}, TouchPhase::Began});
            return true;
        }
        case K::TouchMove: {
            Touch* t = findTouch(s, e.fingerId);
            if (!t) return true;  // a move of a finger that is not down
            t->deltaPosition += e.position - t->position;
            t->position = e.position;
            // A touch that went down this frame stays Began even when it moves, so readers still
            // see the press.
            if (t->phase == TouchPhase::Stationary) t->phase = TouchPhase::Moved;
            return true;
        }
        case K::TouchUp:
        case K::TouchCancel: {
            Touch* t = findTouch(s, e.fingerId);
            if (!t) return true;
            // A finger that went down in this snapshot lifts in the next one, so Began is visible
            // for a frame.
            if (fingerChanged.count(e.fingerId)) return false;
            fingerChanged.insert(e.fingerId);
            t->deltaPosition += e.position - t->position;
            if (e.kind == K::TouchUp) t->position = e.position;
            t->phase = e.kind == K::TouchUp ? TouchPhase::Ended : TouchPhase::Canceled;
            return true;
        }
        case K::FrameBreak:
            return true;
    }
    return true;
}

}  // namespace

Vector2 Input::mousePosition() {
    return state().position;
}
Vector2 Input::mouseDelta() {
    return state().position - state().previous;
}
bool Input::getMouseButtonDown(int b) {
    return validButton(b) && state().down[b];
}
bool Input::getMouseButton(int b) {
    return validButton(b) && state().held[b];
}
bool Input::getMouseButtonUp(int b) {
    return validButton(b) && state().up[b];
}

float Input::getAxis(std::string_view name) {
    State& s = state();
    auto keyAxis = [&](KeyCode neg, KeyCode pos) {
        // Opposite arrows held together cancel out: 1 - 1 = 0.
        return (s.keyHeld[keyIndex(pos)] ? 1.0f : 0.0f) - (s.keyHeld[keyIndex(neg)] ? 1.0f : 0.0f);
    };
    if (name == "Mouse ScrollWheel") return s.scroll;
    // A move of 25 pixels to the right within the frame reads as 2.5.
    if (name == "Mouse X") return mouseDelta().x / 10;
    if (name == "Mouse Y") return mouseDelta().y / 10;
    if (name == "Horizontal") return keyAxis(KeyCode::LeftArrow, KeyCode::RightArrow);
    if (name == "Vertical") return keyAxis(KeyCode::DownArrow, KeyCode::UpArrow);
    // insert() reports true only the first time a name is added, which limits the error to once
    // per name until reset().
    if (s.unknownAxes.insert(std::string(name)).second) log::errorf("Input: unknown axis \"{}\"", name);
    return 0;
}

int Input::touchCount() {
    return static_cast<int>(state().touches.size());
}
Touch Input::getTouch(int index) {
    auto& t = state().touches;
    return index >= 0 && index < static_cast<int>(t.size()) ? t[index] : Touch{};
}
// Refers to the live list, which the next snapshot rewrites in place; copy whatever must outlast
// the frame.
const std::vector<Touch>& Input::touches() {
    return state().touches;
}
bool Input::touchSupported() {
    return state().touchSupported;
}
void Input::setTouchSupported(bool on) {
    state().touchSupported = on;
}
const std::string& Input::inputString() {
    return state().text;
}
bool Input::getKeyDown(KeyCode k) {
    return validKey(k) && state().keyDown[keyIndex(k)];
}
bool Input::getKey(KeyCode k) {
    return validKey(k) && state().keyHeld[keyIndex(k)];
}
bool Input::getKeyUp(KeyCode k) {
    return validKey(k) && state().keyUp[keyIndex(k)];
}

// Locks the mutex that snapshot() holds while it applies events, so apply() must never queue
// anything itself.
void Input::queue(RawInput event) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.pending.push_back(std::move(event));
}

void Input::queuePointerMove(Vector2 p) {
    RawInput e;
    e.kind = RawInput::Kind::PointerMove;
    e.position = p;
    queue(std::move(e));
}

void Input::queueButton(int button, bool down) {
    RawInput e;
    e.kind = down ? RawInput::Kind::ButtonDown : RawInput::Kind::ButtonUp;
    e.button = button;
    queue(std::move(e));
}

void Input::queueScroll(float amount) {
    RawInput e;
    e.kind = RawInput::Kind::Scroll;
    e.scroll = amount;
    queue(std::move(e));
}

void Input::queueText(std::string utf8) {
    RawInput e;
    e.kind = RawInput::Kind::Text;
    e.text = std::move(utf8);
    queue(std::move(e));
}

void Input::queueKey(KeyCode key, bool down) {
    RawInput e;
    e.kind = down ? RawInput::Kind::KeyDown : RawInput::Kind::KeyUp;
    e.key = key;
    queue(std::move(e));
}

void Input::queueTouch(int fingerId, TouchPhase phase, Vector2 position) {
    RawInput e;
    switch (phase) {
        case TouchPhase::Began:
            e.kind = RawInput::Kind::TouchDown;
            break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary:
            e.kind = RawInput::Kind::TouchMove;
            break;
        case TouchPhase::Ended:
            e.kind = RawInput::Kind::TouchUp;
            break;
        case TouchPhase::Canceled:
            e.kind = RawInput::Kind::TouchCancel;
            break;
    }
    e.fingerId = fingerId;
    e.position = position;
    queue(std::move(e));
}

void Input::queueFrameBreak() {
    RawInput e;
    e.kind = RawInput::Kind::FrameBreak;
    queue(std::move(e));
}

std::size_t Input::pendingCount() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Frame breaks count as well: one InputDriver::tap() at a point adds six entries, two moves,
    // two button changes and two breaks.
    return s.pending.size();
}

void Input::snapshot() {
    State& s = state();
    // Saved before any event is applied, so mouseDelta() spans all the pointer movement of this
    // frame.
    s.previous = s.position;
    s.down.fill(false);
    s.up.fill(false);
    s.keyDown.fill(false);
    s.keyUp.fill(false);
    s.scroll = 0;
    s.text.clear();
    // Finished touches have been shown for one frame and leave now. The others start as Stationary
    // with no delta, and only an event of this frame changes that.
    std::erase_if(s.touches, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (auto& t : s.touches) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {};
    }

    // These mark what has already changed in this snapshot. They start empty each time, so an
    // event held back by the last snapshot can be applied now.
    std::array<bool, kButtons> buttonChanged{};
    std::array<bool, kKeys> keyChanged{};
    std::set<int> fingerChanged;
    {
        std::lock_guard lock(s.mutex);
        while (!s.pending.empty()) {
            RawInput& e = s.pending.front();
            // The break is used up and ends this snapshot. Two breaks in a row therefore give a
            // frame without new events.
            if (e.kind == RawInput::Kind::FrameBreak) {
                s.pending.pop_front();
                break;
            }
            // e refers to the front element, so it is popped only after apply() has read it.
            if (!apply(s, e, buttonChanged, keyChanged, fingerChanged)) break;
            s.pending.pop_front();
        }
    }

    // The first touch acts as the pointer: it moves it and holds the primary button while down.
    if (!simulateMouseWithTouches) {
        s.pointerFinger = -1;
        return;
    }
    if (s.pointerFinger < 0) {
        // A primary button that is held or has changed this frame keeps the pointer away from
        // touches. A touch can take it only in its Began frame, so a second finger already down
        // does not take over when the first lifts.
        if (!s.held[0] && !buttonChanged[0])
            for (auto& t : s.touches)
                if (t.phase == TouchPhase::Began) {
                    s.pointerFinger = t.fingerId;
                    // The jump counts as movement: from x 10, a touch beginning at x 110 gives a
                    // mouseDelta() of 100.
                    s.position = t.position;
                    s.held[0] = s.down[0] = true;
                    break;
                }
    } else {
        auto it = std::find_if(s.touches.begin(), s.touches.end(),
                               [&](const Touch& t) { return t.fingerId == s.pointerFinger; });
        if (it == s.touches.end()) {
            s.pointerFinger = -1;
        } else {
            // Runs after the queue, so while a finger drives the pointer its position replaces
            // that of any pointer move applied this frame.
            s.position = it->position;
            if (it->phase == TouchPhase::Ended || it->phase == TouchPhase::Canceled) {
                s.pointerFinger = -1;
                // A queued button release may have let go already; the test prevents a second
                // release from showing.
                if (s.held[0]) {
                    s.held[0] = false;
                    s.up[0] = true;
                }
            }
        }
    }
}

// Clears State field by field, so a new field needs its own line here. simulateMouseWithTouches
// lives outside State and keeps its value.
void Input::reset() {
    State& s = state();
    {
        std::lock_guard lock(s.mutex);
        s.pending.clear();
    }
    s.position = s.previous = {};
    s.held.fill(false);
    s.down.fill(false);
    s.up.fill(false);
    s.scroll = 0;
    s.text.clear();
    s.keyHeld.fill(false);
    s.keyDown.fill(false);
    s.keyUp.fill(false);
    s.touches.clear();
    s.touchSupported = false;
    s.pointerFinger = -1;
    s.unknownAxes.clear();
}

}  // namespace engine
