/*
 * Works out UI rectangles from anchors, pivot and sizeDelta, and turns them into screen points.
 * Nothing is cached: rect() asks the parent for its rectangle, which climbs the hierarchy until a
 * screen root canvas or an object without a RectTransform ends it. The position lives in the
 * Transform's localPosition alone, so the setters for anchors, pivot and size go through
 * keepLayout(), which rewrites the positions of the whole subtree. Hit tests build on
 * screenCorners(), which treats screen and world canvases differently. Canvas::drawOrder() lists
 * the shown root canvases from bottom to top.
 */
#include "platform/engine/ui_rect.hpp"

#include <algorithm>

#include "platform/engine/camera.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/ui_hierarchy.hpp"
#include "platform/engine/ui_screen.hpp"

namespace engine {

namespace {

// The screen measured from its own centre: x from -540 to 540, y from -960 to 960.
constexpr Rect kScreenLocal{-kScreenWidth / 2, -kScreenHeight / 2, kScreenWidth, kScreenHeight};

// The walk starts at o itself and goes on to the top, each hit replacing the last, so the
// outermost canvas wins. Null when there is none.
Canvas* rootCanvasAbove(const GameObject& o) {
    Canvas* root = nullptr;
    for (const GameObject* p = &o; p; p = p->parent())
        if (Canvas* c = p->getComponent<Canvas>()) root = c;
    return root;
}

bool isScreenRootCanvas(const GameObject& o) {
    Canvas* c = o.getComponent<Canvas>();
    return c && c->isRoot() && c->renderMode == RenderMode::ScreenOverlay;
}

// The own rectangle of any object, around its pivot: a RectTransform's, the screen for a screen canvas
// without one, else an empty rectangle at its origin.
Rect localRectOf(const GameObject& o) {
    // Calls back into rect(), which asks for the next parent up. A screen root canvas with a
    // RectTransform still yields the full screen, because rect() tests for that first.
    if (auto* rt = o.getComponent<RectTransform>()) return rt->rect();
    if (isScreenRootCanvas(o)) return kScreenLocal;
    return {};
}

// Records the anchored positions of o and all its descendants, passing through objects that have
// no RectTransform.
void collectLayout(GameObject& o, std::vector<std::pair<RectTransform*, Vector2>>& out) {
    if (auto* rt = o.getComponent<RectTransform>()) out.emplace_back(rt, rt->anchoredPosition());
    for (GameObject* c : o.children()) collectLayout(*c, out);
}

}  // namespace

// Runs a change to the layout fields while anchored positions stay put. The positions must be read
// before the change, since they are derived from the old anchor reference points. For example, a
// child anchored to the right edge of a centred parent 100 wide has its reference at x = 50; when
// the parent grows to 200 it moves to 100, and writing the position back shifts the child's
// localPosition by 50.
template <class F>
void RectTransform::keepLayout(F change) {
    std::vector<std::pair<RectTransform*, Vector2>> kept;
    collectLayout(gameObject(), kept);
    change();
    for (auto& [rt, pos] : kept) rt->setAnchoredPosition(pos);
}

void RectTransform::setAnchorMin(Vector2 v) {
    keepLayout([&] { anchorMin_ = v; });
}
void RectTransform::setAnchorMax(Vector2 v) {
    keepLayout([&] { anchorMax_ = v; });
}
void RectTransform::setAnchors(Vector2 min, Vector2 max) {
    keepLayout([&] {
        anchorMin_ = min;
        anchorMax_ = max;
    });
}
void RectTransform::setPivot(Vector2 v) {
    keepLayout([&] { pivot_ = v; });
}
void RectTransform::setSizeDelta(Vector2 v) {
    keepLayout([&] { sizeDelta_ = v; });
}

void RectTransform::setSize(Vector2 size) {
    Rect pr = parentRect();
    // Solves the size formula of rect() for sizeDelta: anchors 0 to 1 in a parent 1080 wide and a
    // wanted width of 1000 give -80. A later change of the parent's size changes this element's
    // size again when the anchors are apart.
    setSizeDelta({size.x - (anchorMax_.x - anchorMin_.x) * pr.width,
                  size.y - (anchorMax_.y - anchorMin_.y) * pr.height});
}

void RectTransform::stretchToParent(float inset) {
    keepLayout([&] {
        anchorMin_ = {0, 0};
        anchorMax_ = {1, 1};
        // The anchor area is now the whole parent, so an inset of 10 takes 20 off each dimension:
        // 1080 becomes 1060.
        sizeDelta_ = {-2 * inset, -2 * inset};
    });
    // Centred in the parent: the pivot sits at the anchor reference point.
    setAnchoredPosition({});
}

Rect RectTransform::parentRect() const {
    GameObject* p = gameObject().parent();
    return p ? localRectOf(*p) : Rect{};
}

Vector2 RectTransform::anchorReference() const {
    Rect pr = parentRect();
    // The pivot picks a point inside the anchor area. With anchors 0 to 1, pivot 0.25 and a parent
    // from x = -200 that is 400 wide, the reference lies at -200 + 0.25 * 400 = -100.
    Vector2 a{anchorMin_.x + (anchorMax_.x - anchorMin_.x) * pivot_.x,
              anchorMin_.y + (anchorMax_.y - anchorMin_.y) * pivot_.y};
    return {pr.x + a.x * pr.width, pr.y + a.y * pr.height};
}

Vector2 RectTransform::anchoredPosition() const {
    Vector3 lp = transform().localPosition;
    return Vector2{lp.x, lp.y} - anchorReference();
}

void RectTransform::setAnchoredPosition(Vector2 v) {
    // The exact inverse of anchoredPosition(). Only x and y are written; z keeps its value.
    Vector2 p = anchorReference() + v;
    transform().localPosition.x = p.x;
    transform().localPosition.y = p.y;
}

Rect RectTransform::rect() const {
    if (isScreenRootCanvas(gameObject())) return kScreenLocal;
    Rect pr = parentRect();
    // With both anchors equal the area has no size and sizeDelta alone counts: the defaults give
    // {-50, -50, 100, 100}. The result is not clamped, so a sizeDelta below minus the area's size
    // gives a negative width or height.
    float w = (anchorMax_.x - anchorMin_.x) * pr.width + sizeDelta_.x;
    float h = (anchorMax_.y - anchorMin_.y) * pr.height + sizeDelta_.y;
    return {-pivot_.x * w, -pivot_.y * h, w, h};
}

std::array<Vector2, 4> RectTransform::screenCorners() const {
    Rect r = rect();
    Vector3 local[4] = {{r.x, r.y, 0}, {r.x, r.yMax(), 0}, {r.xMax(), r.yMax(), 0}, {r.xMax(), r.y, 0}};

    // Element to root-canvas space: the local placements up to, not including, the root canvas.
    Canvas* root = rootCanvasAbove(gameObject());
    Matrix4x4 m = Matrix4x4::identity();
    for (const GameObject* o = &gameObject(); o && (!root || o != &root->gameObject()); o = o->parent()) {
        const Transform& t = o->transform();
        // Each parent is multiplied on the left, so a corner passes through the element's own
        // placement first and the outermost one last.
        m = Matrix4x4::trs(t.localPosition, t.localRotation, t.localScale) * m;
    }

    std::array<Vector2, 4> out;
    if (!root || root->renderMode == RenderMode::ScreenOverlay) {
        // A screen canvas's pivot is the screen centre; with no canvas, world x, y are screen pixels.
        Vector2 origin = root ? Vector2{kScreenWidth / 2, kScreenHeight / 2} : Vector2{};
        for (int i = 0; i < 4; ++i) {
            Vector3 p = m.multiplyPoint3x4(local[i]);
            out[i] = origin + Vector2{p.x, p.y};
        }
        return out;
    }
    // The loop stopped short of the root canvas, so its own world placement is applied here.
    // Without a main camera the world x and y are used unprojected.
    Matrix4x4 world = root->transform().localToWorld() * m;
    Camera* cam = Camera::main();
    for (int i = 0; i < 4; ++i) {
        Vector3 p = world.multiplyPoint3x4(local[i]);
        if (cam) p = cam->worldToScreenPoint(p);
        out[i] = {p.x, p.y};
    }
    return out;
}

Rect RectTransform::screenRect() const {
    auto c = screenCorners();
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (auto& p : c) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

bool RectTransform::containsScreenPoint(Vector2 s) const {
    auto c = screenCorners();
    // Exact comparison is enough to choose the path: a corner pair that differs slightly just
    // takes the edge test below, which handles any angle.
    bool axisAligned = c[0].x == c[1].x && c[1].y == c[2].y && c[2].x == c[3].x && c[3].y == c[0].y;
    if (axisAligned) return screenRect().contains(s);
    // A turned rectangle: s lies on the same side of all four edges.
    int sign = 0;
    for (int i = 0; i < 4; ++i) {
        Vector2 a = c[i], b = c[(i + 1) % 4];
        float cross = (b.x - a.x) * (s.y - a.y) - (b.y - a.y) * (s.x - a.x);
        // Zero means s lies on the line through this edge; it is skipped, so a point on the border
        // counts as inside. The expected sign is taken from the first nonzero edge because a
        // mirrored rectangle reverses the corner order.
        int sgn = cross > 0 ? 1 : (cross < 0 ? -1 : 0);
        if (sgn == 0) continue;
        if (sign == 0)
            sign = sgn;
        else if (sgn != sign)
            return false;
    }
    // Still zero when no edge gave a side, as for a rectangle shrunk to a single point; that is a
    // miss.
    return sign != 0;
}

Canvas* RectTransform::canvas() const {
    return gameObject().getComponentInParent<Canvas>();
}

RectTransform& RectTransform::of(GameObject& object) {
    if (auto* rt = object.getComponent<RectTransform>()) return *rt;
    return object.addComponent<RectTransform>();
}

// ---- Canvas ----

bool Canvas::isRoot() const {
    for (GameObject* p = gameObject().parent(); p; p = p->parent())
        if (p->getComponent<Canvas>()) return false;
    return true;
}

Canvas* Canvas::rootCanvas() {
    Canvas* root = rootCanvasAbove(gameObject());
    return root ? root : this;
}

// Starts at the canvas's own object and checks every Canvas component on each level, so one
// disabled canvas anywhere on the way up hides this one.
bool Canvas::isShown() const {
    if (destroyed() || !gameObject().activeInHierarchy()) return false;
    for (GameObject* p = &gameObject(); p; p = p->parent())
        for (Canvas* c : p->getComponents<Canvas>())
            if (!c->enabled()) return false;
    return true;
}

void Canvas::awake() {
    // Nested and world canvases keep the placement they were given.
    if (!isRoot() || renderMode != RenderMode::ScreenOverlay) return;
    Transform& t = transform();
    t.setRotation(Quaternion::identity());
    t.localScale = Vector3::one;
    t.setPosition({kScreenWidth / 2, kScreenHeight / 2, 0});
}

std::vector<Canvas*> Canvas::drawOrder() {
    std::vector<Canvas*> out;
    for (Canvas* c : Registered<Canvas>::all())
        // The cheap tests first: a map can hold thousands of hidden world canvases.
        if (!c->destroyed() && c->enabled() && c->gameObject().activeInHierarchy() && c->isRoot() && c->isShown())
            out.push_back(c);
    // std::sort does not preserve the order of equal elements, so canvases with the same
    // sortingOrder need the hierarchy as a second key to come out the same way each time.
    std::sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) {
        if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
        return hierarchyBefore(a->gameObject(), b->gameObject());
    });
    return out;
}

}  // namespace engine
