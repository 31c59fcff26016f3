#pragma once
// A short message to the player over the scene ("Not enough coins"): shows its object with the text
// for a few seconds. Found through the tag "messagePopup".

#include <string>

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"

class MessagePopup : public engine::Component {
public:
    engine::Handle<engine::GameObject> panel;  // shown while the message is up
    engine::Handle<engine::Text> label;        // the message
    float showSeconds = 2.5f;                  // unscaled seconds a message stays

    void show(const std::string& message);
    void update() override;

    // Shows the message on the first MessagePopup in the loaded scenes; logs it when there is none.
    static void tell(const std::string& message);

private:
    float left_ = 0;  // seconds the message stays up
};
