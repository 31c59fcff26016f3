#pragma once
// A short message to the player over the scene ("Not enough coins"): shows its object with the text
// for a few seconds. Found through the tag "messagePopup".
//
// A message is of one of three kinds, and each looks different, so a player tells at a glance
// whether something worked, needs a moment, or went wrong: a success is green, a warning amber with
// dark text, an error red with a dark frame. A message told without a kind is an error.

#include <string>

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"

enum class MessageKind {
    Success,  // something the player did has worked ("Defence saved")
    Warning,  // not now, or not yet ("Not enough coins", "Next collection at 14:05")
    Error,    // something failed: what happened and what the game does next
};

class MessagePopup : public engine::Component {
public:
    // How a kind looks: the box's colour, the frame around it and the text's colour.
    struct Look {
        engine::Color box, frame, text;
    };

    engine::Handle<engine::GameObject> panel;  // shown while the message is up
    engine::Handle<engine::Text> label;        // the message
    engine::Handle<engine::Image> box;         // [opt] the box behind the text, coloured by kind
    engine::Handle<engine::Image> frame;       // [opt] the frame around the box, coloured by kind
    float showSeconds = 2.5f;                  // unscaled seconds a success or warning stays
    float errorSeconds = 4.5f;                 // an error stays longer: what happened, and what comes next

    void show(const std::string& message, MessageKind kind = MessageKind::Error);
    void update() override;
    MessageKind kind() const { return kind_; }  // of the message shown last

    static Look lookOf(MessageKind kind);
    // Shows the message on the first MessagePopup in the loaded scenes, and logs it (an error as a
    // warning); only logs it when there is none.
    static void tell(const std::string& message, MessageKind kind = MessageKind::Error);

private:
    float left_ = 0;  // seconds the message stays up
    MessageKind kind_ = MessageKind::Error;
};
