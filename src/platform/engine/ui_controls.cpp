/*
 * Turns pointer events and typed input into control state, listener calls and the press feedback
 * shared by buttons, toggles and text fields. Each control checks that it is interactable, active
 * and enabled, calls the shared press hook, then acts. Value changes are stored and shown before
 * listeners run, so a listener reads the new value. A text field also registers itself as the
 * event system's selection while focused, and its per-frame update feeds typing through the same
 * setter that game code uses.
 */
#include "platform/engine/ui_controls.hpp"

#include <algorithm>
#include <cmath>

#include "platform/engine/audio.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/input.hpp"
#include "platform/engine/object.hpp"
#include "platform/engine/sound_synth.hpp"
#include "platform/engine/ui_event_system.hpp"
#include "platform/engine/ui_graphic.hpp"

namespace engine {

// ---- Selectable ----

std::function<void(Selectable&)> Selectable::onAnyPress = [](Selectable&) {
    Audio::playOneShot(synth::click(), 0.5f);
};

void Selectable::pressedNow() {
    if (onAnyPress) onAnyPress(*this);
}

SelectionState Selectable::state() const {
    // The order is the priority: pressed_ and hovered_ are still tracked while the control is not
    // interactable, but Disabled hides them.
    if (!interactable) return SelectionState::Disabled;
    if (pressed_) return SelectionState::Pressed;
    if (hovered_) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

void Selectable::onPointerDown(PointerEventData& e) {
    if (e.button == 0) pressed_ = true;
}
void Selectable::onPointerUp(PointerEventData& e) {
    if (e.button == 0) pressed_ = false;
}
void Selectable::onPointerEnter(PointerEventData&) {
    hovered_ = true;
}
void Selectable::onPointerExit(PointerEventData&) {
    hovered_ = false;
}
// A disabled control is no longer a handler, so the release or exit may never reach it; clearing
// both flags keeps it from coming back stuck.
void Selectable::onDisable() {
    pressed_ = hovered_ = false;
}

// ---- Button ----

void Button::onPointerClick(PointerEventData& e) {
    if (e.button == 0) press();
}

void Button::press() {
    if (!interactable || !isActiveAndEnabled()) return;
    pressedNow();
    onClick.invoke();
}

// ---- Toggle ----

void Toggle::setIsOn(bool on) {
    // Stops a listener that sets the same value again from recursing. Interactability is not
    // checked, so code can still flip a locked toggle.
    if (on == isOn_) return;
    isOn_ = on;
    showGraphic();
    onValueChanged.invoke(on);
}

void Toggle::setIsOnWithoutNotify(bool on) {
    isOn_ = on;
    showGraphic();
}

void Toggle::onPointerClick(PointerEventData& e) {
    if (e.button != 0 || !interactable || !isActiveAndEnabled()) return;
    pressedNow();
    setIsOn(!isOn_);
}

void Toggle::start() {
    showGraphic();
}

void Toggle::showGraphic() {
    if (Graphic* g = graphic.get()) g->setEnabled(isOn_);
}

// ---- InputField ----

namespace {

// s cut to at most `limit` code points (0 = no limit), never inside a character.
std::string cut(std::string s, int limit) {
    if (limit <= 0) return s;
    std::size_t n = 0;
    // Counts only bytes that start a character (not 10xxxxxx). With limit 2, "aéb" (4 bytes) is
    // cut at the third start, index 3, leaving "aé".
    for (std::size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && n++ == static_cast<std::size_t>(limit)) {
            s.resize(i);
            break;
        }
    return s;
}

// Pops continuation bytes up to and including the character's first byte; an empty string stays
// empty.
void dropLastCodePoint(std::string& s) {
    while (!s.empty()) {
        unsigned char c = static_cast<unsigned char>(s.back());
        s.pop_back();
        if ((c & 0xC0) != 0x80) break;
    }
}

}  // namespace

void InputField::setText(std::string text) {
    text = cut(std::move(text), characterLimit);
    if (text == text_) return;
    text_ = std::move(text);
    caretFrom_ = Time::unscaledTime;
    refresh();
    onValueChanged.invoke(text_);
}

void InputField::setTextWithoutNotify(std::string text) {
    text_ = cut(std::move(text), characterLimit);
    refresh();
}

void InputField::activate() {
    if (focused_ || !interactable || !isActiveAndEnabled()) return;
    pressedNow();
    EventSystem::setSelected(&gameObject());  // ends the edit of another field
    focused_ = true;
    caretFrom_ = Time::unscaledTime;
    textAtFocus_ = text_;
}

bool InputField::caretShown() const {
    if (!focused_) return false;
    // With 0.5 s phases, 1.2 s gives a remainder of 0.2 (shown) and 1.7 s gives 0.7 (hidden).
    const double since = std::max(0.0, Time::unscaledTime - caretFrom_);
    return std::fmod(since, 2 * kCaretBlinkSeconds) < kCaretBlinkSeconds;
}

void InputField::deactivate() {
    if (!focused_) return;
    // Cleared before the calls below, so a nested deactivate() returns at once and onEndEdit runs
    // once per edit.
    focused_ = false;
    if (EventSystem::selected() == &gameObject()) EventSystem::setSelected(nullptr);
    onEndEdit.invoke(text_);
}

void InputField::onPointerClick(PointerEventData& e) {
    if (e.button == 0) activate();
}

void InputField::update() {
    // Runs unfocused too, so a text component or placeholder assigned later catches up.
    refresh();
    if (!focused_) return;
    if (Input::getKeyDown(KeyCode::Escape)) {
        // Restored before the edit ends, so onEndEdit receives the old text; this frame's typing
        // is ignored.
        setText(textAtFocus_);
        deactivate();
        return;
    }
    // Edits gather in a copy, so a frame of typing notifies at most once.
    std::string next = text_;
    if (Input::getKeyDown(KeyCode::Backspace)) dropLastCodePoint(next);
    // Typed text: printable characters only; a line break ends the edit (a one-line field).
    bool ended = Input::getKeyDown(KeyCode::Return);
    for (char ch : Input::inputString()) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\n' || c == '\r') {
            ended = true;
            break;
        }
        if (c == '\b') {
            dropLastCodePoint(next);
            continue;
        }
        // Bytes from 0x80 up pass, which lets multi-byte UTF-8 characters through.
        if (c < 0x20 || c == 0x7F) continue;
        next.push_back(ch);
    }
    setText(std::move(next));  // cut to the limit: characters typed into a full field are dropped
    if (ended) deactivate();
}

void InputField::onDisable() {
    Selectable::onDisable();
    deactivate();
}

void InputField::refresh() {
    if (Text* t = textComponent.get()) t->text = text_;
    if (Text* p = placeholder.get()) p->setEnabled(text_.empty());
}

}  // namespace engine
