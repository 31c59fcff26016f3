/*
 * Builds interface objects in code, from bare rectangles up to whole screens. node and stretch
 * place an object, at a point or over its parent; image, panel, label, button and inputField add
 * the graphic or control to such an object, and the error and loading screens are put together
 * from those. The functions keep no state: they return references to what they made, so callers
 * set the rest there or wrap them in engine handles. Some child names and tags set here are looked
 * up later, so changing them breaks those lookups.
 */
#include "content/UiBuilder.hpp"

#include <algorithm>

#include "world/OneLineText.hpp"

namespace content::ui {

GameObject& canvas(std::string name, int sortingOrder, GameObject* parent) {
    GameObject& o = engine::createObject(std::move(name), parent);
    engine::RectTransform::of(o);
    o.addComponent<engine::Canvas>().sortingOrder = sortingOrder;
    return o;
}

// Both anchors go to the same point, so the size is the element's own and does not grow with the
// parent. With anchor (0.5, 0), position (0, 360), size 860 by 64 and the default pivot, it spans
// 328 to 392 above the parent's bottom edge.
GameObject& node(GameObject& parent, std::string name, Place p) {
    GameObject& o = engine::createObject(std::move(name), &parent);
    auto& rt = engine::RectTransform::of(o);
    rt.setAnchors(p.anchor, p.anchor);
    rt.setPivot(p.pivot);
    rt.setSizeDelta(p.size);
    rt.setAnchoredPosition(p.position);
    return o;
}

GameObject& stretch(GameObject& parent, std::string name, float inset) {
    GameObject& o = engine::createObject(std::move(name), &parent);
    engine::RectTransform::of(o).stretchToParent(inset);
    return o;
}

engine::Image& image(GameObject& parent, std::string name, Place place, std::string sprite, Color color) {
    auto& img = node(parent, std::move(name), place).addComponent<engine::Image>();
    img.sprite = std::move(sprite);
    img.color = color;
    return img;
}

engine::Image& panel(GameObject& parent, std::string name, Color color, float inset) {
    auto& img = stretch(parent, std::move(name), inset).addComponent<engine::Image>();
    img.color = color;
    return img;
}

engine::Text& label(GameObject& parent, std::string name, Place place, std::string text, int fontSize,
                    Color color, engine::TextAnchor align) {
    auto& t = node(parent, std::move(name), place).addComponent<engine::Text>();
    t.text = std::move(text);
    t.fontSize = fontSize;
    t.color = color;
    t.alignment = align;
    // Text takes no touches, so a label lying over a control does not keep a press from it.
    t.raycastTarget = false;
    return t;
}

engine::Button& button(GameObject& parent, std::string name, Place place, std::string caption,
                       std::function<void()> onClick, std::string sprite, Color color) {
    GameObject& o = node(parent, std::move(name), place);
    auto& bg = o.addComponent<engine::Image>();
    bg.sprite = std::move(sprite);
    bg.color = color;
    auto& b = o.addComponent<engine::Button>();
    b.targetGraphic = engine::Handle<engine::Graphic>(&bg);
    // An empty std::function throws when called, so a button without an action gets no listener.
    if (onClick) b.onClick.addListener(std::move(onClick));
    // Without a caption there is no "Text" child, and captionOf then returns null.
    if (!caption.empty()) {
        auto& t = stretch(o, "Text").addComponent<engine::Text>();
        t.text = std::move(caption);
        // As large as the height allows, small enough that the caption fits on one line.
        float byWidth =
            (place.size.x - 24) / (0.72f * static_cast<float>(std::max<std::size_t>(1, t.text.size())));
        // The smallest of three limits. "Start a new account" has 19 characters, so on a 640 by
        // 130 button the height allows 58.5, the cap 52 and the width 616 / 13.68, about 45: it is
        // set at 45. The length is read from t.text because caption has been moved from, and it
        // counts bytes, so accented UTF-8 letters make the text smaller.
        t.fontSize = static_cast<int>(std::min({place.size.y * 0.45f, 52.0f, byWidth}));
        t.alignment = engine::TextAnchor::MiddleCenter;
        t.fontStyle = engine::FontStyle::Bold;
        t.color = Color::white;
        t.raycastTarget = false;
    }
    return b;
}

// Wrapping is turned off first, as a wrapped text would break into lines instead of running too
// wide; OneLineText then does the fitting with the limits given here.
void oneLine(engine::Text& label, int minSize, bool ellipsize) {
    label.wrap = false;
    auto& fit = label.gameObject().addComponent<OneLineText>();
    fit.minFontSize = minSize;
    fit.ellipsize = ellipsize;
}

engine::InputField& inputField(GameObject& parent, std::string name, Place place, std::string placeholder) {
    GameObject& o = node(parent, std::move(name), place);
    auto& bg = o.addComponent<engine::Image>();
    bg.sprite = "inputfieldbackground";  // white with a thin rim: the text and its hint read on it
    bg.color = Color::white;
    auto& field = o.addComponent<engine::InputField>();
    field.targetGraphic = engine::Handle<engine::Graphic>(&bg);
    auto& text = stretch(o, "Text", 24).addComponent<engine::Text>();
    text.alignment = engine::TextAnchor::MiddleLeft;
    text.fontSize = 48;
    text.color = Color::rgb(30, 30, 30);
    text.raycastTarget = false;
    oneLine(text, 24);  // a long entry is set smaller, so it stays inside the field
    // The same inset, size and alignment as the entry text, so the hint stands exactly where
    // typing will appear.
    auto& hint = stretch(o, "Placeholder", 24).addComponent<engine::Text>();
    hint.text = std::move(placeholder);
    hint.alignment = engine::TextAnchor::MiddleLeft;
    hint.fontSize = 48;
    hint.color = kPlaceholderColour;
    hint.raycastTarget = false;
    field.textComponent = engine::Handle<engine::Text>(&text);
    field.placeholder = engine::Handle<engine::Text>(&hint);
    // Callers that need longer entries must raise this on the returned field.
    field.characterLimit = 24;
    return field;
}

GameObject& errorScreen(GameObject& parent, const std::string& title, const std::string& text,
                        const std::string& detail, std::function<void()> onQuit) {
    // The error look of the game's messages (MessagePopup's): this builder goes into programs without
    // the start-up rooms, so the colours are written here too.
    struct {
        Color box = Color::rgb(200, 60, 50), frame = Color::rgb(90, 16, 16), text = Color::white;
    } look;
    GameObject& screen = panel(parent, "ErrorScreen", Color::rgb(28, 24, 40)).gameObject();
    // The frame is a larger panel behind the fill: 960 against 924 and 760 against 724 leave a rim
    // of 18 on each side. The button hangs from the screen, not the box, and lies below it.
    GameObject& frame = image(screen, "Box", {{0.5f, 0.5f}, {0, 120}, {960, 760}}, "panel", look.frame).gameObject();
    GameObject& box = image(frame, "Fill", {{0.5f, 0.5f}, {0, 0}, {924, 724}}, "panel", look.box).gameObject();
    label(box, "Title", {{0.5f, 1}, {0, -100}, {860, 110}}, title, 64, look.text);
    label(box, "Text", {{0.5f, 0.5f}, {0, 20}, {840, 300}}, text, 48, look.text);
    label(box, "Detail", {{0.5f, 0}, {0, 90}, {840, 110}}, detail, 30, Color::rgb(255, 220, 214));
    button(screen, "QuitButton", {{0.5f, 0.5f}, {0, -440}, {520, 150}}, "Quit", std::move(onQuit), "button blue");
    return screen;
}

// Two layers are needed: the tagged outer object stays active while only its panel is hidden. The
// panel has to remain the first child, because transitions show child 0.
GameObject& loadingScreen(GameObject& parent, const std::string& text) {
    GameObject& loading = engine::createObject("LoadingScreen", &parent);
    loading.tag = "loadingScreen";
    engine::RectTransform::of(loading).stretchToParent();
    GameObject& loadingPanel = panel(loading, "LoadingPanel", Color::rgb(28, 24, 40)).gameObject();
    label(loadingPanel, "Text", {{0.5f, 0.5f}, {0, 120}, {900, 120}}, text, 72);
    auto& barBack =
        image(loadingPanel, "BarBack", {{0.5f, 0.5f}, {0, -40}, {860, 64}}, "bar", Color::rgb(60, 56, 80));
    auto& loadBar =
        image(barBack.gameObject(), "ProgressBar", {{0.5f, 0.5f}, {0, 0}, {860, 64}}, "orangeBar");
    loadBar.gameObject().tag = "progressBar";
    loadBar.setFillAmount(0);
    // Hidden last, which takes the text and the bar with it in one step.
    loadingPanel.setActive(false);
    return loading;
}

// Relies on the child name that button() gives its caption.
engine::Text* captionOf(engine::Button& button) {
    GameObject* t = button.gameObject().find("Text");
    return t ? t->getComponent<engine::Text>() : nullptr;
}

}  // namespace content::ui
