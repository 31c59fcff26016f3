#include "platform/render/window_input.hpp"

#include <algorithm>

#include "platform/engine/audio.hpp"
#include "platform/engine/object.hpp"
#include "platform/engine/settings.hpp"
#include "platform/engine/ui_controls.hpp"
#include "platform/engine/ui_event_system.hpp"

namespace render {

using engine::Input;
using engine::KeyCode;
using engine::TouchPhase;
using engine::Vector2;

KeyCode keyFor(SDL_Keycode k) {
    // Relies on KeyCode listing A to Z, and Alpha0 onwards, without gaps in SDL's order: SDLK_c is
    // 2 past SDLK_a, so it gives A + 2.
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (k - SDLK_0));
    switch (k) {
        case SDLK_BACKSPACE:
            return KeyCode::Backspace;
        case SDLK_DELETE:
            return KeyCode::Delete;
        case SDLK_TAB:
            return KeyCode::Tab;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return KeyCode::Return;
        case SDLK_ESCAPE:
            return KeyCode::Escape;
        case SDLK_SPACE:
            return KeyCode::Space;
        case SDLK_LEFT:
            return KeyCode::LeftArrow;
        case SDLK_RIGHT:
            return KeyCode::RightArrow;
        case SDLK_UP:
            return KeyCode::UpArrow;
        case SDLK_DOWN:
            return KeyCode::DownArrow;
        case SDLK_PLUS:
        // SDL reports the unshifted key, so on a US layout '+' arrives as SDLK_EQUALS, with or
        // without Shift.
        case SDLK_EQUALS:
        case SDLK_KP_PLUS:
            return KeyCode::Plus;
        case SDLK_MINUS:
        case SDLK_KP_MINUS:
            return KeyCode::Minus;
        default:
            return KeyCode::None;
    }
}

namespace {

Vector2 clampToScreen(Vector2 p) {
    return {std::clamp(p.x, 0.0f, engine::kScreenWidth), std::clamp(p.y, 0.0f, engine::kScreenHeight)};
}

// Keys typed into a focused text field are the field's: they make no map gesture.
bool editingText() {
    // Nothing may be selected, or the selected object may have no InputField; both count as not
    // editing, as does a field that is selected but not focused.
    engine::GameObject* o = engine::EventSystem::selected();
    auto* field = o ? o->getComponent<engine::InputField>() : nullptr;
    return field && field->isFocused();
}

// Reads SDL's live key state, which is refreshed as events are pumped, so no press or release has
// to be tracked here.
bool arrowHeld() {
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    return keys[SDL_SCANCODE_LEFT] || keys[SDL_SCANCODE_RIGHT] || keys[SDL_SCANCODE_UP] ||
           keys[SDL_SCANCODE_DOWN];
}

}  // namespace

void WindowInput::touch(int finger, TouchPhase phase, Vector2 at) {
    Input::queueTouch(finger, phase, at);
}

// Returns the small id of a real finger, or -1 for an unknown one unless create is set.
int WindowInput::fingerFor(SDL_FingerID id, bool create) {
    if (auto it = fingers_.find(id); it != fingers_.end()) return it->second;
    if (!create) return -1;
    int next = 0;
    // Tries 0, 1, 2 and so on until no held finger has the number; the break leaves before ++next,
    // so next is the free one. With 0 and 2 held, a new finger gets 1.
    for (bool taken = true; taken; ++next) {
        taken = false;
        for (auto& [k, v] : fingers_) taken |= v == next;
        if (!taken) break;
    }
    fingers_[id] = next;
    return next;
}

void WindowInput::handle(const SDL_Event& e, const Letterbox& box, int windowW, int windowH) {
    // The game sees only its screen: a point over the bars is held at the screen's edge, as a finger
    // cannot leave a phone's screen, and a press that begins over the bars presses nothing.
    auto logical = [&](float x, float y) { return clampToScreen(box.toScreen({x, y})); };
    auto overBars = [&](float x, float y) {  // by more than a window pixel, so an edge pixel still counts
        Vector2 p = box.toScreen({x, y});
        // One window pixel expressed in logical pixels: at scale 0.5 it is 2, so x = -1.5 still
        // counts as on the screen. A scale of 0 would divide by zero, hence the test.
        float slack = box.scale > 0 ? 1 / box.scale : 0;
        return p.x < -slack || p.x > engine::kScreenWidth + slack || p.y < -slack ||
               p.y > engine::kScreenHeight + slack;
    };
    switch (e.type) {
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;  // touches arrive as touches
            pointer_ = logical(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
            Input::queuePointerMove(pointer_);
            if (drag_) dragMoved_ = true;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            if (e.button.button < pressedOverBars_.size()) {
                // Only the press decides. One that begins on the screen and is released over the
                // bars still gets its release, held at the edge, so no button stays down.
                bool& ignored = pressedOverBars_[e.button.button];
                if (down) ignored = overBars(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
                if (ignored) {
                    if (!down) ignored = false;  // its release is dropped with it
                    break;
                }
            }
            pointer_ = logical(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            Input::queuePointerMove(pointer_);
            if (e.button.button == SDL_BUTTON_LEFT) Input::queueButton(0, down);
            if (e.button.button == SDL_BUTTON_MIDDLE) Input::queueButton(2, down);
            if (e.button.button == SDL_BUTTON_RIGHT) {
                bool modifier = (SDL_GetModState() & (KMOD_SHIFT | KMOD_CTRL)) != 0;
                if (down && (modifier || keyDrag_)) {
                    secondaryHeld_ = true;
                    Input::queueButton(1, true);
                } else if (down) {
                    drag_ = true;
                    dragMoved_ = false;
                    touch(kDragFinger, TouchPhase::Began, pointer_);
                } else if (secondaryHeld_) {
                    // The release follows what the press began, not the modifiers of the moment:
                    // letting go of Shift before the button still releases button 1.
                    secondaryHeld_ = false;
                    Input::queueButton(1, false);
                } else if (drag_) {
                    drag_ = false;
                    cooldown_ = 2;
                    touch(kDragFinger, TouchPhase::Ended, pointer_);
                }
            }
            break;
        }
        case SDL_MOUSEWHEEL: {
            float y = e.wheel.preciseY;
            // A flipped wheel reports the opposite sign; undoing it keeps up as zoom in.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
            if (y == 0) break;
            Input::queueScroll(y * Input::kWheelNotch);
            pinchPending_ += y;
            break;
        }
        case SDL_TEXTINPUT:
            Input::queueText(e.text.text);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            bool down = e.type == SDL_KEYDOWN;
            KeyCode k = keyFor(e.key.keysym.sym);
            if (k == KeyCode::None) break;
            if (down && e.key.repeat) {
                // Held Backspace and Delete repeat as fresh presses; other keys just stay held.
                if (k == KeyCode::Backspace || k == KeyCode::Delete) {
                    // The release comes first because the key is already down, and a second press
                    // alone would not be a fresh one.
                    Input::queueKey(k, false);
                    Input::queueKey(k, true);
                }
                break;
            }
            Input::queueKey(k, down);
            if (down && k == KeyCode::M && !editingText()) {  // mute, kept in the profile
                engine::Audio::setMuted(!engine::Audio::muted());
                engine::Audio::keepSettings(engine::Settings::current());
            }
            if (down && (k == KeyCode::Plus || k == KeyCode::Minus) && !editingText()) {
                float notch = k == KeyCode::Plus ? 1.0f : -1.0f;
                Input::queueScroll(notch * Input::kWheelNotch);
                pinchPending_ += notch;
            }
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            float x = e.tfinger.x * windowW, y = e.tfinger.y * windowH;
            // An id is made only by a touch that begins on the screen. One that begins over the
            // bars gets -1, and its later moves and release, finding no entry, are dropped too.
            int id = fingerFor(e.tfinger.fingerId, e.type == SDL_FINGERDOWN && !overBars(x, y));
            if (id < 0) break;
            Vector2 at = logical(x, y);
            TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                               : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                        : TouchPhase::Moved;
            touch(id, phase, at);
            // Erased only after the Ended touch is queued; from then on the id is free for the
            // next finger.
            if (phase == TouchPhase::Ended) fingers_.erase(e.tfinger.fingerId);
            break;
        }
        default:
            break;
    }
}

void WindowInput::frame(float dt) {
    // Pinch: two fingers either side of the pointer, spreading or closing by one step per notch.
    if (pinchPending_ != 0) {
        // The first call only puts the fingers down and leaves pinchPending_ as it is, so the next
        // call applies it as a move. One notch up: 400 apart, then 460, then Ended on the third
        // call without a notch.
        if (!pinch_) {
            pinch_ = true;
            spread_ = kPinchSpread;
            pinchCentre_ = clampToScreen(pointer_);
            touch(kPinchFingerA, TouchPhase::Began, pinchCentre_ - Vector2{spread_ / 2, 0});
            touch(kPinchFingerB, TouchPhase::Began, pinchCentre_ + Vector2{spread_ / 2, 0});
        } else {
            // The lower limit keeps the fingers from meeting or crossing: ten notches down at once
            // would make 400 - 600 = -200, held at 40.
            spread_ = std::clamp(spread_ + pinchPending_ * kPinchStep, 40.0f, 2000.0f);
            pinchPending_ = 0;
            touch(kPinchFingerA, TouchPhase::Moved, pinchCentre_ - Vector2{spread_ / 2, 0});
            touch(kPinchFingerB, TouchPhase::Moved, pinchCentre_ + Vector2{spread_ / 2, 0});
        }
        pinchIdle_ = 0;
    } else if (pinch_ && ++pinchIdle_ >= 3) {
        pinch_ = false;
        cooldown_ = 2;
        touch(kPinchFingerA, TouchPhase::Ended, pinchCentre_ - Vector2{spread_ / 2, 0});
        touch(kPinchFingerB, TouchPhase::Ended, pinchCentre_ + Vector2{spread_ / 2, 0});
    }

    // Right-button drag: the finger follows the pointer.
    if (drag_ && dragMoved_) {
        // However many mouse motions came since the last call, they make one move, to the latest
        // position.
        touch(kDragFinger, TouchPhase::Moved, pointer_);
        dragMoved_ = false;
    }

    // Arrow keys: a finger dragged from the screen centre while any arrow is held.
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    // Starting a pinch or right-button drag, or focusing a text field, makes this false and ends a
    // running key drag below, even with the arrow still held.
    if (!drag_ && !pinch_ && arrowHeld() && !editingText()) {
        // Opposite arrows cancel out and leave the finger resting in place; up is positive because
        // the logical origin is at the bottom.
        Vector2 step{(keys[SDL_SCANCODE_RIGHT] ? 1.0f : 0.0f) - (keys[SDL_SCANCODE_LEFT] ? 1.0f : 0.0f),
                     (keys[SDL_SCANCODE_UP] ? 1.0f : 0.0f) - (keys[SDL_SCANCODE_DOWN] ? 1.0f : 0.0f)};
        if (!keyDrag_) {
            keyDrag_ = true;
            keyPos_ = {engine::kScreenWidth / 2, engine::kScreenHeight / 2};
            touch(kKeyFinger, TouchPhase::Began, keyPos_);
        } else {
            // Speed holds for each axis, so a diagonal is faster. With dt 0.02 the finger moves 12
            // pixels a call.
            keyPos_ = keyPos_ + step * (kKeyOrbitSpeed * dt);
            // Keep the finger on the screen: jump back to the centre with a fresh touch at an edge.
            if (keyPos_ != clampToScreen(keyPos_)) {
                touch(kKeyFinger, TouchPhase::Ended, clampToScreen(keyPos_));
                keyDrag_ = false;
            } else {
                touch(kKeyFinger, TouchPhase::Moved, keyPos_);
            }
        }
        keyIdle_ = 0;
    } else if (keyDrag_ && ++keyIdle_ >= 1) {
        keyDrag_ = false;
        cooldown_ = 2;
        touch(kKeyFinger, TouchPhase::Ended, keyPos_);
    }

    // Stand-in touches must not press UI under them: the pointer ignores touches while they run.
    if (pinch_ || drag_ || keyDrag_ || cooldown_ > 0) {
        // Saved once per run of gestures; saving on each call would store the false set below and
        // lose the caller's value.
        if (!simulateSaved_) {
            savedSimulate_ = Input::simulateMouseWithTouches;
            simulateSaved_ = true;
        }
        Input::simulateMouseWithTouches = false;
        // Counts down only when no gesture runs. From 2, the call that first sees the gesture over
        // leaves 1, the next leaves 0, and the third restores the saved value, so the Ended
        // touches are read with the pointer still detached.
        if (!pinch_ && !drag_ && !keyDrag_) --cooldown_;
    } else if (simulateSaved_) {
        Input::simulateMouseWithTouches = savedSimulate_;
        simulateSaved_ = false;
    }
}

}  // namespace render
