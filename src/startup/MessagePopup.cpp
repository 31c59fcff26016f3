/*
 * Shows a text on a panel and counts it down in unscaled time, whatever the game's time scale is.
 */
#include "startup/MessagePopup.hpp"

#include "platform/engine/log.hpp"

void MessagePopup::show(const std::string& message) {
    if (label) label->text = message;
    if (panel) panel->setActive(true);
    left_ = showSeconds;
}

void MessagePopup::update() {
    // Zero or less means no message is up, so the panel is hidden once, on the frame that crosses
    // zero.
    if (left_ <= 0) return;
    left_ -= engine::Time::unscaledDeltaTime;
    if (left_ <= 0 && panel) panel->setActive(false);
}

void MessagePopup::tell(const std::string& message) {
    engine::log::info(message);
    if (engine::GameObject* o = engine::findWithTag("messagePopup"))
        if (auto* popup = o->getComponent<MessagePopup>()) popup->show(message);
}
