/*
 * Hooks two log-only callbacks to push messages at start and drops them, by the ids kept, on
 * destruction.
 */
#include "notify/FireBaseNotificationController.hpp"

#include "platform/engine/log.hpp"
#include "platform/notify/notifications.hpp"

void FireBaseNotificationController::start() {
    // The callbacks capture nothing, so they do not depend on this component still existing.
    tokenSubscription_ = notify::PushMessages::subscribeToken(
        [](const std::string&) { engine::log::debug("Received a registration token"); });
    messageSubscription_ = notify::PushMessages::subscribeMessage(
        [](const std::string& from) { engine::log::debug("Received a new message from: " + from); });
}

void FireBaseNotificationController::onDestroy() {
    notify::PushMessages::unsubscribe(tokenSubscription_);
    notify::PushMessages::unsubscribe(messageSubscription_);
}
