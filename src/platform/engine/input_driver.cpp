/*
 * Plays scripted gestures by turning them into queued Input events, and finds the screen points
 * they should aim at. Gestures put frame breaks between their steps, so later snapshots play them
 * out one frame at a time while the calls return at once. The named variants look up a shown
 * object, turn it into a screen point and pass that to the plain tap. No state is kept here; the
 * Input queue holds whatever is still to come.
 */
#include "platform/engine/input_driver.hpp"

#include <algorithm>

#include "platform/engine/camera.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/ui_controls.hpp"
#include "platform/engine/ui_hierarchy.hpp"
#include "platform/engine/ui_rect.hpp"

namespace engine {

void InputDriver::pointerMove(Vector2 p) {
    Input::queuePointerMove(p);
}

void InputDriver::pointerDown(Vector2 p, int button) {
    Input::queuePointerMove(p);
    Input::queueButton(button, true);
}

void InputDriver::pointerUp(Vector2 p, int button) {
    Input::queuePointerMove(p);
    Input::queueButton(button, false);
}

void InputDriver::tap(Vector2 p) {
    pointerDown(p);
    nextFrame();
    pointerUp(p);
    nextFrame();
}

void InputDriver::drag(Vector2 from, Vector2 to, int steps) {
    // Keeps the division below from being by zero and leaves at least one move frame.
    steps = std::max(1, steps);
    pointerDown(from);
    for (int i = 1; i <= steps; ++i) {
        nextFrame();
        // The cast avoids integer division, which would give 0 until the last step. Dragging from
        // x 0 to 80 in 8 steps moves 10 a frame; with press and release the gesture spans 10
        // frames.
        pointerMove(Vector2::lerp(from, to, static_cast<float>(i) / steps));
    }
    nextFrame();
    pointerUp(to);
    nextFrame();
}

void InputDriver::scroll(float amount) {
    Input::queueScroll(amount);
}

void InputDriver::secondary(bool down, Vector2 p) {
    Input::queuePointerMove(p);
    Input::queueButton(1, down);
}

void InputDriver::touch(int fingerId, TouchPhase phase, Vector2 p) {
    Input::queueTouch(fingerId, phase, p);
}
void InputDriver::typeText(std::string utf8) {
    Input::queueText(std::move(utf8));
}

void InputDriver::pressKey(KeyCode key) {
    Input::queueKey(key, true);
    nextFrame();
    // No break follows, so another key can go down in this release's frame; the same key waits one
    // more, since a snapshot accepts one change per key.
    Input::queueKey(key, false);
}

void InputDriver::nextFrame() {
    Input::queueFrameBreak();
}

GameObject* InputDriver::findShown(std::string_view nameOrPath) {
    std::string_view first = nameOrPath.substr(0, nameOrPath.find('/'));
    // "Shop/List/Row" splits into "Shop" and "List/Row"; without a slash the rest is empty and the
    // object itself is the match.
    std::string_view rest =
        first.size() < nameOrPath.size() ? nameOrPath.substr(first.size() + 1) : std::string_view{};
    GameObject* found = nullptr;
    forEachShownObject([&](GameObject& o) {
        if (found) return false;
        if (o.name == first) {
            GameObject* match = rest.empty() ? &o : o.find(rest);
            // When the rest of the path is missing or hidden, found stays null and a later object
            // with the same first name can still match.
            if (match && match->activeInHierarchy()) found = match;
        }
        return !found;
    });
    return found;
}

std::optional<Rect> InputDriver::screenRectOf(GameObject& object) {
    if (auto* rt = object.getComponent<RectTransform>()) return rt->screenRect();
    return std::nullopt;
}

std::optional<Rect> InputDriver::screenRectOf(std::string_view nameOrPath) {
    GameObject* o = findShown(nameOrPath);
    return o ? screenRectOf(*o) : std::nullopt;
}

std::optional<Vector2> InputDriver::screenPointOf(GameObject& object) {
    if (auto r = screenRectOf(object)) return r->center();
    Camera* cam = Camera::main();
    if (!cam) return std::nullopt;
    Vector3 s = cam->worldToScreenPoint(object.transform().position());
    // A depth of zero or less means the point is not in front of the camera, so its x and y are no
    // use as a target.
    if (s.z <= 0) return std::nullopt;
    return Vector2{s.x, s.y};
}

GameObject* InputDriver::buttonUnder(std::string_view nameOrPath) {
    GameObject* o = findShown(nameOrPath);
    if (!o) return nullptr;
    Button* b = o->getComponentInChildren<Button>();
    return b ? &b->gameObject() : nullptr;
}

bool InputDriver::tap(std::string_view nameOrPath) {
    GameObject* o = findShown(nameOrPath);
    if (!o) return false;
    if (Button* b = o->getComponentInChildren<Button>()) o = &b->gameObject();
    // The point is fixed now, but the press happens in a later snapshot, so an object that moves
    // in between can be missed. True means the tap was queued, not that something received it.
    auto p = screenPointOf(*o);
    if (!p) return false;
    tap(*p);
    return true;
}

bool InputDriver::tapWorld(Vector3 world) {
    Camera* cam = Camera::main();
    if (!cam) return false;
    Vector3 s = cam->worldToScreenPoint(world);
    // The upper edges are exclusive: x equal to kScreenWidth is already off the screen.
    if (s.z <= 0 || s.x < 0 || s.x >= kScreenWidth || s.y < 0 || s.y >= kScreenHeight) return false;
    tap(Vector2{s.x, s.y});
    return true;
}

}  // namespace engine
