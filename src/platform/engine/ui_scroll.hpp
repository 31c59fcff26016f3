#pragma once
// Scrolling: ScrollRect (a list or panel larger than its window) and PageView (a horizontal row of
// pages that snaps to one page).

#include "platform/engine/component.hpp"
#include "platform/engine/handle.hpp"
#include "platform/engine/math.hpp"
#include "platform/engine/ui_events.hpp"

namespace engine {

class GameObject;
class RectTransform;

// The content object (with a RectTransform) moves inside the view (the viewport object, else this one);
// what lies outside the view is clipped, for drawing and for the pointer. Dragging moves the content
// with the pointer; the wheel over it scrolls. The content stays within the view's edges.
// Disabling the component stops scrolling (the content stays where it is).
class ScrollRect : public Component,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
public:
    Handle<GameObject> content;
    Handle<GameObject> viewport;              // [opt] the visible window; this object when empty
    bool horizontal = false;
    bool vertical = true;
    float scrollSensitivity = 400;            // logical pixels per unit of "Mouse ScrollWheel"
    bool inertia = true;                      // keeps gliding after a drag
    float decelerationRate = 0.135f;          // velocity left after one second of gliding
    UiEvent<Vector2> onValueChanged;          // normalized position after every move

    // 0..1 per axis: x 0 = left edge shown, y 1 = top edge shown (0 = bottom). 0 on an axis that
    // does not scroll (content no larger than the view).
    Vector2 normalizedPosition() const;
    void setNormalizedPosition(Vector2 p);
    float verticalNormalizedPosition() const { return normalizedPosition().y; }
    void setVerticalNormalizedPosition(float y);
    float horizontalNormalizedPosition() const { return normalizedPosition().x; }
    void setHorizontalNormalizedPosition(float x);
    Vector2 velocity() const { return velocity_; }  // logical pixels per second
    void stopMovement() { velocity_ = {}; }
    RectTransform* viewRect() const;

    void awake() override;                           // adds a RectMask to the view when it has none
    void onBeginDrag(PointerEventData& e) override;  // passes on drags across its scroll axes
    void onDrag(PointerEventData& e) override;
    void onEndDrag(PointerEventData& e) override;
    void onScroll(PointerEventData& e) override;
    void lateUpdate() override;                      // glides, keeps the content in bounds
    void onDisable() override;

private:
    RectTransform* contentRect() const;
    Vector2 overflow() const;                 // content size beyond the view, per axis (>= 0)
    void moveContent(Vector2 delta);          // clamped; notifies
    bool dragging_ = false;
    Vector2 velocity_;
};

// A horizontal page view: the children of the content object are the pages, left to right, each as
// wide as the view. A drag moves the pages with the pointer; at release the view turns to the next or
// previous page when the drag passed swipeThreshold of a page width, else it returns to its page, in
// a snap animation of snapDuration (unscaled) seconds. goToPage() turns to a page directly.
class PageView : public Component, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
public:
    Handle<GameObject> content;
    float swipeThreshold = 0.2f;              // fraction of a page width a drag must pass [Limits: 0..1]
    float snapDuration = 0.25f;               // seconds, unscaled
    int startPage = 0;                        // page shown at start
    bool arrangePages = true;                 // start() lays the pages side by side, each the view's size
    UiEvent<int> onPageChanged;               // new page index, once per change of currentPage

    int pageCount() const;                    // children of the content object
    int currentPage() const { return currentPage_; }  // the page shown or being snapped to
    void goToPage(int index, bool animate = true);    // clamped to the pages
    bool isSnapping() const { return snapping_; }
    float scrollPosition() const;             // pages from the first page, fractional while moving

    void awake() override;                           // adds a RectMask to its object when it has none
    void start() override;
    void lateUpdate() override;
    void onBeginDrag(PointerEventData& e) override;  // passes on drags that are mostly vertical
    void onDrag(PointerEventData& e) override;
    void onEndDrag(PointerEventData& e) override;

private:
    float pageWidth() const;
    void place(float pages);                  // puts the content at a scroll position in pages
    void setPage(int index);
    int currentPage_ = 0;
    float position_ = 0;                      // pages
    float snapFrom_ = 0, snapTo_ = 0, snapTime_ = 0;
    float restX_ = 0;                         // content localPosition.x at page 0
    bool snapping_ = false, dragging_ = false, placed_ = false;
    float dragStart_ = 0;                     // position_ when the drag began
};

}  // namespace engine
