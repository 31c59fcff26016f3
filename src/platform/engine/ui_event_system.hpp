#pragma once
// The UI event system: delivers the pointer to the UI elements under it, once a frame in the input step
// right after the input snapshot (engine.hpp).
//
// Who gets what (only the primary button, or the first touch acting as it, makes presses and drags):
// - Hit order: the top-most drawn graphic with raycastTarget under the pointer, clipped by the views of
//   ScrollRects and PageViews above it. Top-most = highest root canvas sortingOrder, then later in
//   hierarchy order (depth first, children after their parent, later siblings above earlier ones).
//   Hidden or disabled elements and elements of hidden canvases are skipped and do not block.
// - Each event goes to the nearest handler of its kind at or above the hit element (ui_events.hpp).
// - Press: onPointerDown to the press handler. Release: onPointerUp to the same handler, wherever the
//   pointer is; then onPointerClick to the click handler of the press if the pointer is still over an
//   element with that same click handler (press on A, release on B: no click).
// - Drag: once the pointer has moved dragThreshold pixels from the press, onBeginDrag to the drag
//   handler of the pressed element (a handler may pass it on to the next one above); onDrag every frame
//   the pointer moves, and onEndDrag at release, all to that handler even when the pointer leaves it.
// - Scroll: "Mouse ScrollWheel" != 0 sends onScroll to the scroll handler under the pointer.
// - Enter/exit: when the top-most element under the pointer changes, onPointerExit to handlers above
//   the old one that are not above the new one, and onPointerEnter to the new ones.
// - A press on no element, or on an element that is not part of the focused InputField, ends its edit.

#include <vector>

#include "platform/engine/math.hpp"

namespace engine {

class Engine;
class GameObject;

class EventSystem {
public:
    static inline float dragThreshold = 10;        // logical pixels before a press becomes a drag

    static GameObject* raycast(Vector2 screen);     // top-most hit element's object; nullptr when none
    static std::vector<GameObject*> raycastAll(Vector2 screen);  // every hit element, top-most first
    static bool isPointerOverUi();                  // the pointer of this frame is over a hit element
    static GameObject* selected();                  // object of the focused control; nullptr when none
    static void setSelected(GameObject* object);
    static bool isDragging();                       // a UI drag is under way

    static void process();                          // one frame of UI events; the input step
    static void reset();                            // forgets presses, drags and the selection
    // Adds the interaction input step (input snapshot, UI events, pointer picking of colliders) to the
    // engine. Every Engine does this itself when it is made.
    static void install(Engine& engine);
};

}  // namespace engine
