#pragma once
// Drawn UI elements: Text and Image (a panel is an Image without a sprite).
//
// A graphic is drawn and hit by the pointer only while it is drawn (isDrawn): enabled, on a shown
// object, below a shown canvas, with a RectTransform. Only graphics with raycastTarget set can be hit;
// a hit graphic blocks everything under it (UI further down and 3D objects behind the screen).

#include <string>

#include "platform/engine/component.hpp"
#include "platform/engine/math.hpp"

namespace engine {

class Canvas;
class RectTransform;

class Graphic : public Component {
public:
    Color color = Color::white;   // tint, alpha included
    bool raycastTarget = true;    // takes pointer hits

    RectTransform* rectTransform() const;  // nullptr when the object has none
    Canvas* canvas() const;                // nearest canvas above; nullptr when none
    bool isDrawn() const;
};

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight,
                        LowerLeft, LowerCenter, LowerRight };
enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

class Text : public Graphic {
public:
    Text() { color = Color::rgb(50, 50, 50); }
    std::string text;                         // UTF-8; "\n" breaks lines
    int fontSize = 40;                        // logical pixels
    TextAnchor alignment = TextAnchor::UpperLeft;
    FontStyle fontStyle = FontStyle::Normal;
    bool wrap = true;                         // break lines at the rectangle's width
    float lineSpacing = 1;                    // multiple of the font's line height
};

enum class FillMethod { Horizontal, Vertical, Radial360 };

// An image: a sprite by name (the name can carry meaning, e.g. a card cost "3"), or with no sprite a
// plain coloured rectangle. Only the part given by the fill amount is drawn (all of it at 1).
class Image : public Graphic {
public:
    std::string sprite;                       // sprite name; empty = plain colour
    FillMethod fillMethod = FillMethod::Horizontal;
    // Where the fill starts. Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top.
    // Radial360: 0 bottom, 1 right, 2 top, 3 left.
    int fillOrigin = 0;
    bool fillClockwise = true;                // Radial360
    bool preserveAspect = false;

    float fillAmount() const { return fillAmount_; }  // 0..1
    void setFillAmount(float amount);                 // clamped to 0..1

private:
    float fillAmount_ = 1;
};

}  // namespace engine
