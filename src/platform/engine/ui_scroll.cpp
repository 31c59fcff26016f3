/*
 * Moves content inside a masked view by drag, wheel or code. In ScrollRect every movement goes
 * through moveContent(), which clamps it to the view's edges and notifies; a drag leaves a
 * velocity behind that lateUpdate() turns into a glide. PageView keeps one number, position_,
 * counted in pages, which place() converts to a local x; start() has to record the rest position
 * before place() has any effect. Both classes ignore onDrag() until their onBeginDrag() has
 * accepted the drag, and otherwise set passOn.
 */
#include "platform/engine/ui_scroll.hpp"

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_rect.hpp"

namespace engine {

namespace {
// Tests first because ScrollRect calls it every frame, which also covers a viewport assigned after
// awake().
void ensureMask(GameObject& o) {
    if (!o.getComponent<RectMask>()) o.addComponent<RectMask>();
}
}  // namespace

// ---- ScrollRect ----
// Content and view are compared as screen rectangles, and the content is moved in world units, which
// are screen pixels on a screen canvas.

RectTransform* ScrollRect::viewRect() const {
    GameObject* v = viewport.get();
    // Null when the chosen object has no RectTransform; callers check for it and then do nothing.
    return (v ? *v : gameObject()).getComponent<RectTransform>();
}

RectTransform* ScrollRect::contentRect() const {
    GameObject* c = content.get();
    return c ? c->getComponent<RectTransform>() : nullptr;
}

Vector2 ScrollRect::overflow() const {
    RectTransform* v = viewRect();
    RectTransform* c = contentRect();
    if (!v || !c) return {};
    Rect vr = v->screenRect(), cr = c->screenRect();
    // Content 3000 high in a view 1920 high gives 1080; content that fits gives 0, never a
    // negative value.
    return {std::max(0.0f, cr.width - vr.width), std::max(0.0f, cr.height - vr.height)};
}

Vector2 ScrollRect::normalizedPosition() const {
    RectTransform* v = viewRect();
    RectTransform* c = contentRect();
    if (!v || !c) return {};
    Rect vr = v->screenRect(), cr = c->screenRect();
    Vector2 over = overflow();
    // How far the content's left or bottom edge lies beyond the view's, as a share of the
    // overflow: 270 pixels below with an overflow of 1080 is 0.25. The test for overflow also
    // prevents a division by zero.
    return {over.x > 0 ? mathf::clamp01((vr.x - cr.x) / over.x) : 0,
            over.y > 0 ? mathf::clamp01((vr.y - cr.y) / over.y) : 0};
}

void ScrollRect::setNormalizedPosition(Vector2 p) {
    RectTransform* v = viewRect();
    RectTransform* c = contentRect();
    if (!v || !c) return;
    Rect vr = v->screenRect(), cr = c->screenRect();
    Vector2 over = overflow();
    // Finds where the content's edge should be, then subtracts where it is. With an overflow of
    // 1080, p.y = 1 puts the bottom edge 1080 below the view's, which lines up the top edges.
    // moveContent() still drops an axis that is switched off.
    Vector2 delta{(vr.x - mathf::clamp01(p.x) * over.x) - cr.x, (vr.y - mathf::clamp01(p.y) * over.y) - cr.y};
    moveContent(delta);
}

void ScrollRect::setVerticalNormalizedPosition(float y) {
    setNormalizedPosition({normalizedPosition().x, y});
}
void ScrollRect::setHorizontalNormalizedPosition(float x) {
    setNormalizedPosition({x, normalizedPosition().y});
}

void ScrollRect::moveContent(Vector2 delta) {
    RectTransform* v = viewRect();
    RectTransform* c = contentRect();
    if (!v || !c) return;
    Rect vr = v->screenRect(), cr = c->screenRect();
    // An axis that is off or whose content fits does not move. This also guarantees that the lower
    // bound of the clamp below is not above the upper one, as std::clamp requires.
    if (!horizontal || cr.width <= vr.width) delta.x = 0;
    if (!vertical || cr.height <= vr.height) delta.y = 0;
    // Keep the view covered: content left/bottom edge at or left/below the view's, right/top at or beyond.
    if (delta.x != 0) delta.x = std::clamp(cr.x + delta.x, vr.xMax() - cr.width, vr.x) - cr.x;
    // For a view from 0 to 1920 and content 3000 high, the bottom edge may lie between -1080 and
    // 0. From -1000, a delta of -200 is cut to -80.
    if (delta.y != 0) delta.y = std::clamp(cr.y + delta.y, vr.yMax() - cr.height, vr.y) - cr.y;
    // A push against an edge ends here, so listeners hear only of real movement.
    if (delta.x == 0 && delta.y == 0) return;
    c->transform().translate({delta.x, delta.y, 0});
    onValueChanged.invoke(normalizedPosition());
}

void ScrollRect::awake() {
    GameObject* v = viewport.get();
    ensureMask(v ? *v : gameObject());
}

void ScrollRect::onBeginDrag(PointerEventData& e) {
    Vector2 d = e.position - e.pressPosition;
    // The larger component decides the direction of the drag, and a tie counts as vertical.
    bool across = std::fabs(d.x) > std::fabs(d.y) ? !horizontal : !vertical;
    if (across) {
        e.passOn = true;
        return;
    }
    dragging_ = true;
    velocity_ = {};
    // If the pointer was pressed at 100 and is now at 130 with a delta of 10, 20 are applied here
    // and the other 10 in onDrag().
    moveContent(d - e.delta);  // the content follows from the press on; onDrag adds this frame's movement
}

void ScrollRect::onDrag(PointerEventData& e) {
    if (!dragging_) return;
    moveContent(e.delta);
    float dt = Time::unscaledDeltaTime;
    // Taken from the pointer, not from the clamped content, so it can be nonzero at an edge;
    // lateUpdate() clears it there. Unscaled time keeps it independent of the game's time scale.
    if (dt > 0) velocity_ = Vector2{horizontal ? e.delta.x : 0, vertical ? e.delta.y : 0} / dt;
}

void ScrollRect::onEndDrag(PointerEventData&) {
    // The last velocity stays, and the next lateUpdate() begins the glide with it.
    dragging_ = false;
}

void ScrollRect::onScroll(PointerEventData& e) {
    // A scroll of 0.1 at the default sensitivity moves the content by 40 pixels. When both axes
    // are on, the wheel drives the vertical one.
    float amount = e.scrollDelta.y * scrollSensitivity;
    velocity_ = {};
    // Wheel up shows what lies above (or, for a sideways list, to the left).
    if (vertical)
        moveContent({0, -amount});
    else if (horizontal)
        moveContent({amount, 0});
}

void ScrollRect::lateUpdate() {
    GameObject* v = viewport.get();
    ensureMask(v ? *v : gameObject());
    // During a drag the velocity is left for the release; with inertia off it is dropped at once.
    if (dragging_ || !inertia) {
        if (!inertia) velocity_ = {};
        return;
    }
    float dt = Time::unscaledDeltaTime;
    // Below one pixel per second the glide ends, as it does in a frame in which no time passes.
    if (dt <= 0 || velocity_.sqrMagnitude() < 1) {
        velocity_ = {};
        return;
    }
    RectTransform* c = contentRect();
    if (!c) return;
    Rect before = c->screenRect();
    moveContent(velocity_ * dt);
    Rect after = c->screenRect();
    // An edge stops the glide on that axis.
    if (after.x == before.x) velocity_.x = 0;
    // A move cut short by the clamp still changes the rectangle, so the velocity on that axis goes
    // only in the following frame, when nothing moves any more.
    if (after.y == before.y) velocity_.y = 0;
    // The power makes the slowdown independent of the frame rate: two steps of half a second
    // multiply to the same factor as one step of a full second.
    velocity_ = velocity_ * std::pow(decelerationRate, dt);
}

void ScrollRect::onDisable() {
    // Later onDrag() calls of a drag already under way are ignored, and enabling the component
    // again starts from rest.
    dragging_ = false;
    velocity_ = {};
}

// ---- PageView ----

int PageView::pageCount() const {
    GameObject* c = content.get();
    return c ? static_cast<int>(c->childCount()) : 0;
}

float PageView::pageWidth() const {
    auto* rt = gameObject().getComponent<RectTransform>();
    return rt ? rt->rect().width : 0;
}

float PageView::scrollPosition() const {
    return position_;
}

void PageView::awake() {
    ensureMask(gameObject());
}

void PageView::start() {
    GameObject* c = content.get();
    if (!c) return;
    auto* own = gameObject().getComponent<RectTransform>();
    Vector2 size = own ? own->size() : Vector2{};
    if (arrangePages) {
        auto& crt = RectTransform::of(*c);
        // Centred anchors and pivots put the reference point of every page at the content's
        // centre, so a page's anchored x is simply its index times the width: page 2 of a view
        // 1080 wide sits at 2160.
        crt.setAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
        crt.setPivot({0.5f, 0.5f});
        crt.setSizeDelta(size);
        crt.setAnchoredPosition({});
        for (std::size_t i = 0; i < c->childCount(); ++i) {
            auto& prt = RectTransform::of(*c->child(i));
            prt.setAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
            prt.setPivot({0.5f, 0.5f});
            prt.setSizeDelta(size);
            prt.setAnchoredPosition({static_cast<float>(i) * size.x, 0});
        }
    }
    // Read after the arrangement, which moves the content. Both this and placed_ must be set
    // before place() is called below.
    restX_ = c->transform().localPosition.x;
    placed_ = true;
    int count = pageCount();
    // Set directly, not through setPage(), so the start page raises no onPageChanged. An empty
    // content is handled apart because std::clamp needs an upper bound of at least 0.
    currentPage_ = count > 0 ? std::clamp(startPage, 0, count - 1) : 0;
    position_ = static_cast<float>(currentPage_);
    place(position_);
}

void PageView::place(float pages) {
    GameObject* c = content.get();
    if (!c || !placed_) return;
    // Going forward moves the content left: 1.5 pages of 1080 put it 1620 to the left of its rest
    // position.
    c->transform().localPosition.x = restX_ - pages * pageWidth();
}

void PageView::setPage(int index) {
    if (index == currentPage_) return;
    // Stored before the callback, so a listener reading currentPage() gets the new index.
    // goToPage() sets up the snap only afterwards, so isSnapping() inside a listener still
    // describes the earlier movement.
    currentPage_ = index;
    onPageChanged.invoke(index);
}

void PageView::goToPage(int index, bool animate) {
    int count = pageCount();
    if (count == 0) return;
    index = std::clamp(index, 0, count - 1);
    setPage(index);
    dragging_ = false;
    // A duration of 0 takes the direct path, which keeps lateUpdate() from dividing by it.
    if (animate && snapDuration > 0) {
        snapFrom_ = position_;
        snapTo_ = static_cast<float>(index);
        snapTime_ = 0;
        snapping_ = snapFrom_ != snapTo_;
        if (!snapping_) place(position_);
    } else {
        snapping_ = false;
        position_ = static_cast<float>(index);
        place(position_);
    }
}

void PageView::lateUpdate() {
    if (!snapping_ || dragging_) return;
    snapTime_ += Time::unscaledDeltaTime;
    float t = mathf::clamp01(snapTime_ / snapDuration);
    // Fast at first, slow at the end: halfway through the time, 1 - 0.125 = 0.875 of the way is
    // done.
    float eased = 1 - (1 - t) * (1 - t) * (1 - t);  // eases out
    position_ = mathf::lerpUnclamped(snapFrom_, snapTo_, eased);
    // Lands on the exact page number, free of rounding from the interpolation.
    if (t >= 1) {
        position_ = snapTo_;
        snapping_ = false;
    }
    place(position_);
}

void PageView::onBeginDrag(PointerEventData& e) {
    Vector2 d = e.position - e.pressPosition;
    if (std::fabs(d.y) > std::fabs(d.x)) {
        e.passOn = true;
        return;
    }
    dragging_ = true;
    // A running snap is caught where it is, and the drag continues from that fractional position.
    // dragStart_ is taken before the catch-up below, so the whole way since the press counts
    // towards the swipe.
    snapping_ = false;
    // The pages follow the pointer from where it was pressed; onDrag adds this frame's movement.
    dragStart_ = position_;
    float w = pageWidth();
    // At a width of 1080, a drag of -108 with a delta of -27 leaves -81 to catch up, which is
    // 0.075 pages forward.
    float before = d.x - e.delta.x;
    if (w > 0)
        position_ =
            std::clamp(position_ - before / w, 0.0f, static_cast<float>(std::max(0, pageCount() - 1)));
    place(position_);
}

void PageView::onDrag(PointerEventData& e) {
    if (!dragging_) return;
    float w = pageWidth();
    if (w <= 0) return;
    position_ = std::clamp(position_ - e.delta.x / w, 0.0f, static_cast<float>(std::max(0, pageCount() - 1)));
    place(position_);
}

void PageView::onEndDrag(PointerEventData&) {
    if (!dragging_) return;
    dragging_ = false;
    // The distance is measured from where the drag began, but the target counts from currentPage_.
    // With a threshold of 0.2, going from 1 to 1.3 turns to page 2, since max(2, 1) is 2; a long
    // drag from 0 to 2.6 goes to 3.
    float moved = position_ - dragStart_;
    int target = currentPage_;
    if (moved > swipeThreshold)
        target = std::max(currentPage_ + 1, static_cast<int>(std::lround(position_)));
    else if (moved < -swipeThreshold)
        target = std::min(currentPage_ - 1, static_cast<int>(std::lround(position_)));
    // Clamps a target beyond the first or last page. A drag too short to turn snaps back to the
    // current page without an onPageChanged.
    goToPage(target, true);
}

}  // namespace engine
