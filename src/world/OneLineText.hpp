#pragma once
// Keeps a label on one line inside its rectangle: a text too wide for it is set in a smaller font, down
// to minFontSize. The text itself is never cut, since the game reads it back (a row's owner key, a
// building's name); a text written to the label later is fitted in the next late step, or once its
// canvas shows.
//
// Widths are estimated from the characters (the game's one font, per kind of letter, rounded up), since
// the engine measures text only where it draws.

#include <string>

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "platform/engine/ui_rect.hpp"

class OneLineText : public engine::Component {
public:
    engine::Handle<engine::Text> label;  // this object's Text when unset
    engine::Handle<engine::Canvas> canvas;  // the canvas it lies on; looked up each frame when unset
    int fontSize = 0;                    // the size the text would like; the label's size when 0
    int minFontSize = 18;

    void lateUpdate() override;

    // Estimated width of a UTF-8 text on one line at a font size, logical pixels.
    static float widthOf(const std::string& utf8, int fontSize);
    // The largest font size from fontSize down to minSize at which the text fits `width`.
    static int fit(const std::string& utf8, float width, int fontSize, int minSize);

private:
    std::string fitted_;
    float width_ = -1;
};
