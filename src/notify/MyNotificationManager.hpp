#pragma once
// The game's reminder: one notification channel, registered when the component starts, and a reminder
// scheduled a given number of seconds ahead.

#include <string>

#include "platform/engine/engine.hpp"
#include "platform/notify/notifications.hpp"

class MyNotificationManager : public engine::Component {
public:
    engine::Handle<notify::NotificationsManager> notificationsManager;

    static notify::Channel channel();  // "Cube1"

    void start() override;
    void ShowNotificationAfterDelay(int sec);
    // A notification with this title now (a building of the player's taken); none before the
    // service is ready.
    void ShowNotificationNow(const std::string& title);
};
