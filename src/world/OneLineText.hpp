#pragma once
// Keeps a label on one line inside its rectangle: a text too wide for it is set in a smaller font, down
// to minFontSize. The text itself is not cut, since the game reads it back (a row's owner key, a
// building's name), unless `ellipsize` is set: then a text still too wide at minFontSize shows its
// start and "…" (for labels nobody reads back, such as a player's chosen name). With `source` set,
// the label shows another label's text (through `shownAs` where given), so that label can stay whole
// for the game to read while this one is fitted and cut for the eye. A text written to the label later
// is fitted in the next late step, or once its canvas shows.
//
// Widths are estimated from the characters (the game's one font, per kind of letter, rounded up), since
// the engine measures text only where it draws.

#include <functional>
#include <string>

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "platform/engine/ui_rect.hpp"

class OneLineText : public engine::Component {
public:
    engine::Handle<engine::Text> label;     // this object's Text when unset
    engine::Handle<engine::Canvas> canvas;  // the canvas it lies on; looked up each frame when unset
    int fontSize = 0;                       // the size the text would like; the label's size when 0
    int minFontSize = 18;
    bool ellipsize = false;  // cut a text that does not fit at minFontSize
    engine::Handle<engine::Text> source;                    // [opt] the label whose text this one shows
    std::function<std::string(const std::string&)> shownAs;  // [opt] how the source's text reads here

    void lateUpdate() override;

    // Estimated width of a UTF-8 text on one line at a font size, logical pixels.
    static float widthOf(const std::string& utf8, int fontSize);
    // The largest font size from fontSize down to minSize at which the text fits `width`.
    static int fit(const std::string& utf8, float width, int fontSize, int minSize);
    // The text, or its longest start (whole characters) with "…" that fits `width` at the font size.
    static std::string cut(const std::string& utf8, float width, int fontSize);

private:
    std::string fitted_;  // the whole text last fitted
    std::string shown_;   // what was put on the label for it (fitted_, or its cut form)
    float width_ = -1;
    bool sourceRead_ = false;
    std::string sourceText_;   // the source's text last read
    std::string sourceShown_;  // how it reads here (through shownAs)
};
