/*
 * Computes positions for an element's shown children, in a line or a grid, and can then resize the
 * element to fit them. Both apply() methods work out each child's minimum corner in the parent's
 * local rectangle, where y grows upwards, and hand it to placeAt. Fitting comes last and holds the
 * top-left corner still, the same corner the children are anchored to, so they stay in place.
 */
#include "platform/engine/ui_layout.hpp"

#include <algorithm>

#include "platform/engine/object.hpp"
#include "platform/engine/ui_rect.hpp"

namespace engine {

namespace {
// Shown children with a RectTransform, in sibling order.
std::vector<RectTransform*> laidOut(GameObject& o) {
    std::vector<RectTransform*> out;
    for (GameObject* c : o.children())
        if (c->activeSelf())
            if (auto* rt = c->getComponent<RectTransform>()) out.push_back(rt);
    return out;
}

// Puts a child's rectangle with its minimum corner at (x, y) of the parent's rectangle (local pixels).
// Resizes an element that fits its content; growing keeps the top-left corner in place, so a list
// grows downwards.
void fitKeepingTopLeft(RectTransform& self, Vector2 size) {
    if (size == self.size()) return;
    auto corners = self.screenCorners();
    self.setSize(size);
    auto after = self.screenCorners();
    // Resizing can move the corner, depending on the pivot. With a centred pivot, growing by 100
    // lifts the top by 50, and the shift of -50 brings it back.
    Vector2 shift = corners[1] - after[1];
    self.transform().translate({shift.x, shift.y, 0});
}

void placeAt(RectTransform& child, const Rect& parent, float x, float y) {
    child.setAnchors({0, 1}, {0, 1});  // measured from the parent's top-left corner
    Rect r = child.rect();
    // The rectangle is relative to the pivot, so its negated minimum is the distance from corner
    // to pivot. A 40 by 20 child with a centred pivot gets (20, 10).
    Vector2 pivotOffset{-r.x, -r.y};
    child.setAnchoredPosition({x - parent.x + pivotOffset.x, y - parent.yMax() + pivotOffset.y});
}
}  // namespace

void LayoutGroup::apply() {
    auto& self = RectTransform::of(gameObject());
    auto children = laidOut(gameObject());
    // Distance used so far from the leading edge. Top padding 10, spacing 5 and heights 30 and 40
    // put the tops at 10 and 45 and end at 85; bottom padding 10 makes the fitted height 95.
    float along = vertical ? padding.top : padding.left;
    for (std::size_t i = 0; i < children.size(); ++i) {
        RectTransform& c = *children[i];
        Rect parent = self.rect();
        if (i > 0) along += spacing;
        if (controlChildCrossSize) {
            Vector2 size = c.size();
            if (vertical)
                size.x = parent.width - padding.left - padding.right;
            else
                size.y = parent.height - padding.top - padding.bottom;
            c.setAnchors({0, 1}, {0, 1});
            c.setSizeDelta(size);
        }
        Vector2 size = c.size();
        float x, y;
        if (vertical) {
            float inner = parent.width - padding.left - padding.right;
            x = parent.x + padding.left + (controlChildCrossSize ? 0 : (inner - size.x) / 2);
            y = parent.yMax() - along - size.y;
            along += size.y;
        } else {
            float inner = parent.height - padding.top - padding.bottom;
            x = parent.x + along;
            y = parent.yMax() - padding.top - (controlChildCrossSize ? inner : (inner + size.y) / 2);
            along += size.x;
        }
        placeAt(c, parent, x, y);
    }
    if (!fitContent) return;
    along += vertical ? padding.bottom : padding.right;
    Vector2 size = self.size();
    if (vertical)
        size.y = along;
    else
        size.x = along;
    fitKeepingTopLeft(self, size);
}

void GridLayoutGroup::apply() {
    auto& self = RectTransform::of(gameObject());
    auto children = laidOut(gameObject());
    int cols = std::max(1, columns);
    Rect parent = self.rect();
    for (std::size_t i = 0; i < children.size(); ++i) {
        RectTransform& c = *children[i];
        int col = static_cast<int>(i) % cols, row = static_cast<int>(i) / cols;
        c.setAnchors({0, 1}, {0, 1});
        c.setSizeDelta(cellSize);
        float x = parent.x + padding.left + col * (cellSize.x + spacing.x);
        float y = parent.yMax() - padding.top - row * (cellSize.y + spacing.y) - cellSize.y;
        placeAt(c, parent, x, y);
    }
    // An empty grid keeps its size, whereas an empty LayoutGroup shrinks to its padding.
    if (!fitContent || children.empty()) return;
    // Rounds up: 7 children in 3 columns give (7 + 2) / 3 = 3 rows.
    int rows = (static_cast<int>(children.size()) + cols - 1) / cols;
    Vector2 size{self.size().x, padding.top + padding.bottom + rows * cellSize.y + (rows - 1) * spacing.y};
    fitKeepingTopLeft(self, size);
}

}  // namespace engine
