#pragma once
// RectTransform and Canvas: where a UI element sits on the screen.
//
// Layout follows the well-known engines. An element's rectangle lies in its parent's rectangle: the
// anchors (fractions of the parent's size) give a reference area, sizeDelta adds to its size, and
// anchoredPosition is the element's pivot relative to the anchor reference point (the point of the
// anchor area at the fraction `pivot`). All in logical pixels of the canvas.
//
// How layout and the Transform combine: the object's Transform is the one truth for where an element
// is. Transform::localPosition (x, y) is the pivot relative to the parent's pivot; anchoredPosition is
// the same place measured from the anchor reference point, so setting either moves both. Moving an
// element from game code (transform().localPosition, translate, setPosition) is therefore a layout move.
// Changing anchors, pivot or sizeDelta keeps the anchoredPosition of this element and of every element
// below it. localScale and localRotation scale and turn the rectangle around its pivot.
//
// A canvas that is not below another canvas covers the whole logical screen, whatever its own fields.
// For a screen canvas (the default) its object is placed at the screen centre, so the world position of
// any element below it is its pivot in screen pixels: setPosition({x, y, 0}) puts it under pointer x, y.
// A world canvas lives in the 3D world: its rectangle is its own RectTransform's, in its object's local
// units, and its screen points come from projecting through Camera::main().

#include <array>
#include <vector>

#include "platform/engine/component.hpp"
#include "platform/engine/math.hpp"
#include "platform/engine/registry.hpp"

namespace engine {

class Canvas;
class GameObject;

class RectTransform : public Component {
public:
    Vector2 anchorMin() const { return anchorMin_; }   // fractions of the parent's size, (0, 0) bottom-left
    Vector2 anchorMax() const { return anchorMax_; }
    Vector2 pivot() const { return pivot_; }           // fractions of the own size
    Vector2 sizeDelta() const { return sizeDelta_; }   // logical pixels added to the anchor area's size
    void setAnchorMin(Vector2 v);
    void setAnchorMax(Vector2 v);
    void setAnchors(Vector2 min, Vector2 max);
    void setPivot(Vector2 v);
    void setSizeDelta(Vector2 v);
    void setSize(Vector2 size);                        // sizeDelta that gives this size in the current parent
    Vector2 anchoredPosition() const;                  // pivot from the anchor reference point, logical pixels
    void setAnchoredPosition(Vector2 v);               // moves the Transform's localPosition
    void stretchToParent(float inset = 0);             // anchors (0,0)-(1,1), inset pixels in from each edge

    Rect rect() const;                                 // own rectangle around the pivot, in local pixels
    Vector2 size() const { return {rect().width, rect().height}; }
    // Corners on the screen, logical pixels: bottom-left, top-left, top-right, bottom-right.
    std::array<Vector2, 4> screenCorners() const;
    Rect screenRect() const;                           // bounds of the screen corners
    bool containsScreenPoint(Vector2 screen) const;    // inside the (possibly turned) rectangle

    Canvas* canvas() const;                            // nearest canvas at or above this object
    static RectTransform& of(GameObject& object);      // the object's RectTransform, added when missing

private:
    Rect parentRect() const;                           // the parent's own rectangle (local to its pivot)
    Vector2 anchorReference() const;                   // in the parent's local pixels
    template <class F>
    void keepLayout(F change);

    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 pivot_{0.5f, 0.5f};
    Vector2 sizeDelta_{100, 100};
};

// Clips what lies below this element to its rectangle, for drawing and for the pointer (the view of a
// ScrollRect or PageView; they add one to their view when it has none).
class RectMask : public Component {};

enum class RenderMode { ScreenOverlay, WorldSpace };

// A group of UI elements drawn together. The component's enabled flag shows or hides all of it (a
// hidden canvas also takes no pointer events). A canvas below another canvas is a nested canvas: it lays
// out like any element, its enabled flag hides its part, and the root canvas's sortingOrder and mode hold.
// Choose the mode when adding the canvas (addComponent<Canvas>(RenderMode::WorldSpace)) or inside a build:
// a screen root canvas moves its object to the screen centre when it wakes, so a world canvas made
// outside a build with the field set afterwards must be placed after that.
class Canvas : public Component, public Registered<Canvas> {
public:
    explicit Canvas(RenderMode mode = RenderMode::ScreenOverlay) : renderMode(mode) {}
    int sortingOrder = 0;                      // drawing and hit order: higher is on top
    RenderMode renderMode;

    bool isRoot() const;                       // no canvas above this one
    Canvas* rootCanvas();
    bool isShown() const;                      // this and every canvas above enabled, object shown

    void awake() override;                     // a screen root canvas moves its object to the screen centre

    // Shown root canvases in drawing order: sortingOrder ascending, then hierarchy order (later on top).
    static std::vector<Canvas*> drawOrder();
};

}  // namespace engine
