#pragma once
// UI events: listener lists for controls, the pointer event record and the handler interfaces.
//
// A component handles a pointer event by also inheriting the matching interface below; the event
// system finds handlers with dynamic_cast. An event goes to the nearest handler at or above the element
// under the pointer (so a Text inside a Button clicks the button). Only enabled components on shown
// objects are handlers. See ui_event_system.hpp for who gets what and when.

#include <functional>
#include <vector>

#include "platform/engine/handle.hpp"
#include "platform/engine/math.hpp"

namespace engine {

class GameObject;

// Listeners of a control (the game's "on click", "on value changed").
template <class... Args>
class UiEvent {
public:
    void addListener(std::function<void(Args...)> fn) { listeners.push_back(std::move(fn)); }
    void removeAllListeners() { listeners.clear(); }
    std::size_t listenerCount() const { return listeners.size(); }
    // Calls every listener in the order added; a listener may add or remove listeners meanwhile.
    void invoke(Args... args) const {
        auto copy = listeners;
        for (auto& fn : copy)
            if (fn) fn(args...);
    }

    std::vector<std::function<void(Args...)>> listeners;
};

// One pointer event. Positions are logical screen pixels (ui_screen.hpp).
struct PointerEventData {
    Vector2 position;        // pointer now
    Vector2 delta;           // pointer movement since the previous frame
    Vector2 pressPosition;   // where the press began
    Vector2 scrollDelta;     // scroll events: y is "Mouse ScrollWheel" this frame
    int button = 0;          // 0 primary, 1 secondary, 2 middle
    int clickCount = 0;      // clicks in a row on the same element (0.3 s apart at most)
    bool dragging = false;   // a drag has begun
    Handle<GameObject> pointerEnter;    // top-most element under the pointer
    Handle<GameObject> pointerPress;    // object whose handler took the press (or the click handler)
    Handle<GameObject> pointerDrag;     // object whose handler takes the drag
    // Begin drag only: a handler that does not want this drag (say a vertical list dragged sideways)
    // sets passOn, and the drag goes to the next drag handler above it instead.
    bool passOn = false;
};

struct IPointerEnterHandler { virtual ~IPointerEnterHandler() = default; virtual void onPointerEnter(PointerEventData& e) = 0; };
struct IPointerExitHandler { virtual ~IPointerExitHandler() = default; virtual void onPointerExit(PointerEventData& e) = 0; };
struct IPointerDownHandler { virtual ~IPointerDownHandler() = default; virtual void onPointerDown(PointerEventData& e) = 0; };
struct IPointerUpHandler { virtual ~IPointerUpHandler() = default; virtual void onPointerUp(PointerEventData& e) = 0; };
struct IPointerClickHandler { virtual ~IPointerClickHandler() = default; virtual void onPointerClick(PointerEventData& e) = 0; };
struct IBeginDragHandler { virtual ~IBeginDragHandler() = default; virtual void onBeginDrag(PointerEventData& e) = 0; };
struct IDragHandler { virtual ~IDragHandler() = default; virtual void onDrag(PointerEventData& e) = 0; };
struct IEndDragHandler { virtual ~IEndDragHandler() = default; virtual void onEndDrag(PointerEventData& e) = 0; };
struct IScrollHandler { virtual ~IScrollHandler() = default; virtual void onScroll(PointerEventData& e) = 0; };

}  // namespace engine
