#pragma once
// Layout groups: line up the shown children of an element (rows of a list, a grid of cards) in the
// late step, and optionally grow the element to fit them (a list's content inside a ScrollRect).

#include "platform/engine/component.hpp"
#include "platform/engine/math.hpp"

namespace engine {

struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;  // logical pixels
};

// Children top to bottom (vertical) or left to right (horizontal), each keeping its own size on the
// stacking axis; on the other axis a child is stretched to the padded width/height when
// controlChildCrossSize is set, else it keeps its size and is centred.
class LayoutGroup : public Component {
public:
    bool vertical = true;
    float spacing = 0;                // logical pixels between children
    Padding padding;
    bool controlChildCrossSize = true;
    bool fitContent = true;           // sets the own size on the stacking axis to fit the children

    void apply();                     // lays out now
    void lateUpdate() override { apply(); }
};

// Children in rows of `columns` cells, left to right then top to bottom.
class GridLayoutGroup : public Component {
public:
    Vector2 cellSize{100, 100};       // logical pixels
    Vector2 spacing;                  // logical pixels between cells
    Padding padding;
    int columns = 3;                  // [Limits: >= 1]
    bool fitContent = false;          // sets the own height to fit the rows

    void apply();
    void lateUpdate() override { apply(); }
};

}  // namespace engine
