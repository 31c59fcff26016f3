#pragma once
// Input driver for tests and bots: pointer, touches, wheel, typing and keys as raw input events, and
// where UI elements are on the screen so a bot can tap "the attack control of row 2" by name.
//
// Every call queues events (input.hpp); they take effect from the next frame's input snapshot on. A
// gesture queues frame breaks between its steps, so a tap is a press in one frame and a release in the
// next, and a drag moves one step per frame.

#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/input.hpp"
#include "platform/engine/math.hpp"

namespace engine {

class GameObject;

class InputDriver {
public:
    // Pointer, logical screen pixels.
    static void pointerMove(Vector2 position);
    static void pointerDown(Vector2 position, int button = 0);   // moves there, then presses
    static void pointerUp(Vector2 position, int button = 0);     // moves there, then releases
    static void tap(Vector2 position);                            // press, next frame release
    // Press at from, move to `to` in `steps` frames, release there in the frame after.
    static void drag(Vector2 from, Vector2 to, int steps = 8);
    static void scroll(float amount);                             // "Mouse ScrollWheel" units
    static void secondary(bool down, Vector2 position);           // hold or let go of the secondary button
    static void touch(int fingerId, TouchPhase phase, Vector2 position);
    static void typeText(std::string utf8);
    static void pressKey(KeyCode key);                            // down, next frame up
    static void nextFrame();                                      // a frame break

    // Where things are. A name is an object name, or a path "Object/child/grandchild" from the first
    // shown object with the first name. The first shown match wins.
    static GameObject* findShown(std::string_view nameOrPath);
    static std::optional<Rect> screenRectOf(std::string_view nameOrPath);    // needs a RectTransform
    static std::optional<Rect> screenRectOf(GameObject& object);
    // The UI rectangle's centre, else the object's position through Camera::main() (nullopt when behind).
    static std::optional<Vector2> screenPointOf(GameObject& object);
    static GameObject* buttonUnder(std::string_view nameOrPath);  // object of the first shown Button at or below

    // Taps the first shown Button at or below the named object, else the object itself (a UI element or
    // a 3D object seen by the main camera). False when there is nothing to tap.
    static bool tap(std::string_view nameOrPath);
    static bool tapWorld(Vector3 world);                          // through Camera::main(); false when not seen
};

}  // namespace engine
