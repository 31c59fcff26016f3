#include "world/OneLineText.hpp"

#include <algorithm>
#include <cmath>

#include "platform/engine/ui_rect.hpp"

namespace {

// Advance of one character in ems, by kind, a little above the font's widths so a fitted text fits.
float emsOf(unsigned char c) {
    if (c >= 0x80) return 0.8f;  // a byte of a longer character: counted once, below
    if (c == ' ') return 0.33f;
    if (c == 'i' || c == 'l' || c == 'j' || c == 'I' || c == '.' || c == ',' || c == '\'' || c == '!' ||
        c == ':' || c == '|')
        return 0.32f;
    if (c == 'f' || c == 't' || c == 'r' || c == '(' || c == ')' || c == '-') return 0.42f;
    if (c == 'm' || c == 'w') return 0.98f;
    if (c == 'M' || c == 'W') return 1.02f;
    if (c >= 'A' && c <= 'Z') return 0.76f;
    if (c >= '0' && c <= '9') return 0.66f;
    return 0.64f;  // other lower-case letters and everything else
}

}  // namespace

float OneLineText::widthOf(const std::string& utf8, int fontSize) {
    float ems = 0;
    for (char ch : utf8) {
        auto b = static_cast<unsigned char>(ch);
        if ((b & 0xC0) != 0x80) ems += emsOf(b);  // continuation bytes add nothing
    }
    return ems * static_cast<float>(fontSize);
}

int OneLineText::fit(const std::string& utf8, float width, int fontSize, int minSize) {
    minSize = std::min(minSize, fontSize);
    float at = widthOf(utf8, fontSize);
    if (at <= width) return fontSize;
    int size = std::clamp(static_cast<int>(std::floor(fontSize * width / at)), minSize, fontSize);
    while (size > minSize && widthOf(utf8, size) > width) --size;
    return size;
}

std::string OneLineText::cut(const std::string& utf8, float width, int fontSize) {
    static const std::string kMark = "\xE2\x80\xA6";  // an ellipsis
    if (widthOf(utf8, fontSize) <= width) return utf8;
    std::string head = utf8;
    while (!head.empty() && widthOf(head + kMark, fontSize) > width) {
        std::size_t at = head.size() - 1;  // back to the first byte of the last character
        while (at > 0 && (static_cast<unsigned char>(head[at]) & 0xC0) == 0x80) --at;
        head.erase(at);
    }
    while (!head.empty() && head.back() == ' ') head.pop_back();
    return head + kMark;
}

void OneLineText::lateUpdate() {
    // A label on a hidden canvas (the closed panel of each map building) is fitted once it shows: the
    // late step of the frame that shows it comes before that frame is drawn.
    if (canvas && !canvas->enabled()) return;
    if (!label) label = engine::Handle<engine::Text>(gameObject().getComponent<engine::Text>());
    engine::Text* t = label.get();
    if (!t) return;
    auto* rt = t->gameObject().getComponent<engine::RectTransform>();
    engine::Canvas* on = canvas ? canvas.get() : rt ? rt->canvas() : nullptr;
    if (on && (!on->enabled() || !on->isShown())) return;
    float width = rt ? rt->size().x : 0;
    // A cut text still on the label stands for the whole text it was cut from; the game may also
    // write that whole text again every frame.
    // A source's text is read out again only when it changed.
    const std::string* current = t->text == shown_ ? &fitted_ : &t->text;
    if (source) {
        if (!sourceRead_ || source->text != sourceText_) {
            sourceText_ = source->text;
            sourceShown_ = shownAs ? shownAs(sourceText_) : sourceText_;
            sourceRead_ = true;
        }
        current = &sourceShown_;
    }
    if (*current == fitted_ && width == width_) {
        if (t->text != shown_) t->text = shown_;
        return;
    }
    const std::string whole = *current;
    if (fontSize == 0) fontSize = t->fontSize;
    t->wrap = false;
    t->fontSize = fit(whole, width, fontSize, minFontSize);
    shown_ = ellipsize ? cut(whole, width, t->fontSize) : whole;
    t->text = shown_;
    fitted_ = whole;
    width_ = width;
}
