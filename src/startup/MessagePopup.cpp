/*
 * Colours, times and hides the player's message: tell logs it and hands it to show, which sets the
 * look and the countdown that update runs down until the panel goes.
 */
#include "startup/MessagePopup.hpp"

#include "platform/engine/log.hpp"

MessagePopup::Look MessagePopup::lookOf(MessageKind kind) {
    using engine::Color;
    switch (kind) {
        case MessageKind::Success:
            return {Color::rgb(30, 118, 56), Color::rgb(12, 60, 28), Color::white};
        case MessageKind::Warning:
            return {Color::rgb(244, 184, 60), Color::rgb(150, 100, 20), Color::rgb(40, 30, 10)};
        case MessageKind::Error:
        default:
            return {Color::rgb(200, 60, 50), Color::rgb(90, 16, 16), Color::white};
    }
}

// A new message takes the place of one still up and restarts the countdown; nothing is queued.
void MessagePopup::show(const std::string& message, MessageKind kind) {
    kind_ = kind;
    const Look look = lookOf(kind);
    if (label) {
        label->text = message;
        label->color = look.text;
    }
    if (box) box->color = look.box;
    if (frame) frame->color = look.frame;
    if (panel) panel->setActive(true);
    left_ = kind == MessageKind::Error ? errorSeconds : showSeconds;
}

void MessagePopup::update() {
    // Zero or less means no message is counting down, so the panel is hidden only on the frame
    // that crosses zero, not on later ones.
    if (left_ <= 0) return;
    left_ -= engine::Time::unscaledDeltaTime;
    if (left_ <= 0 && panel) panel->setActive(false);
}

void MessagePopup::tell(const std::string& message, MessageKind kind) {
    if (kind == MessageKind::Error)
        engine::log::warn(message);
    else
        engine::log::info(message);
    if (engine::GameObject* o = engine::findWithTag("messagePopup"))
        if (auto* popup = o->getComponent<MessagePopup>()) popup->show(message, kind);
}
