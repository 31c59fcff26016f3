#pragma once
// Controls: Button, Toggle and InputField (all Selectables).
//
// A control takes the pointer events that reach it (ui_events.hpp). A control that is not interactable
// still blocks the pointer (its graphic is hit as usual, the event stops at the control) but does
// nothing, as in the well-known engines; a disabled or hidden one neither blocks nor acts.

#include <functional>
#include <string>

#include "platform/engine/component.hpp"
#include "platform/engine/handle.hpp"
#include "platform/engine/ui_events.hpp"

namespace engine {

class Graphic;
class Text;

enum class SelectionState { Normal, Highlighted, Pressed, Disabled };

class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler {
public:
    bool interactable = true;
    Handle<Graphic> targetGraphic;            // [opt] the graphic that shows the state

    SelectionState state() const;             // for the renderer's looks
    bool isPressed() const { return pressed_ && interactable; }
    bool isHighlighted() const { return hovered_ && interactable; }

    void onPointerDown(PointerEventData& e) override;
    void onPointerUp(PointerEventData& e) override;
    void onPointerEnter(PointerEventData& e) override;
    void onPointerExit(PointerEventData& e) override;
    void onDisable() override;

    // Called on every press that acts, before the control acts: a button's click, a toggle's flip, a
    // text field taking the focus. By default it plays the tap sound, so every control of every screen
    // answers a tap; empty: no sound.
    static std::function<void(Selectable&)> onAnyPress;

protected:
    void pressedNow();       // calls onAnyPress
    bool pressed_ = false;   // primary button went down on it and is held
    bool hovered_ = false;   // pointer over it
};

class Button : public Selectable, public IPointerClickHandler {
public:
    UiEvent<> onClick;                         // once per press and release on the button
    void onPointerClick(PointerEventData& e) override;
    void press();                              // as a click: runs onClick when interactable and shown
};

class Toggle : public Selectable, public IPointerClickHandler {
public:
    UiEvent<bool> onValueChanged;              // once per change, with the new value
    Handle<Graphic> graphic;                   // [opt] the check mark: enabled exactly while on

    bool isOn() const { return isOn_; }
    void setIsOn(bool on);                     // notifies when the value changes
    void setIsOnWithoutNotify(bool on);
    void onPointerClick(PointerEventData& e) override;  // flips the value
    void start() override;

private:
    void showGraphic();
    bool isOn_ = false;
};

// A one-line text field. A click focuses it; typed text (Input::inputString) and Backspace edit it while
// focused; Return or a press elsewhere ends the edit, Escape ends it and restores the text it had when
// focused. The shown text goes to textComponent; the placeholder shows while the text is empty.
class InputField : public Selectable, public IPointerClickHandler {
public:
    int characterLimit = 0;                    // characters (code points); 0 = no limit
    Handle<Text> textComponent;                // [opt] shows the text
    Handle<Text> placeholder;                  // [opt] shown while the text is empty
    UiEvent<const std::string&> onValueChanged; // every change of the text
    UiEvent<const std::string&> onEndEdit;      // when an edit ends

    const std::string& text() const { return text_; }
    void setText(std::string text);            // cut to characterLimit; notifies when changed
    void setTextWithoutNotify(std::string text);
    bool isFocused() const { return focused_; }
    // The caret blinks while the field is focused: shown for the first half of every second counted
    // from the focus or the last change of the text (so it stands still while the player types).
    static constexpr double kCaretBlinkSeconds = 0.5;  // shown, then hidden, as long each
    bool caretShown() const;
    void activate();                           // focuses it (the only focused field)
    void deactivate();                         // ends the edit when focused

    void onPointerClick(PointerEventData& e) override;
    void update() override;                    // takes this frame's typing when focused
    void onDisable() override;

private:
    void refresh();
    std::string text_;
    std::string textAtFocus_;
    bool focused_ = false;
    double caretFrom_ = 0;  // unscaled seconds of the focus or of the last change
};

}  // namespace engine
