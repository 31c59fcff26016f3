/*
 * Builds the channel and hands notifications to a NotificationsManager, which does the delivering.
 * Both show methods take the same path: ask the manager for a notification, fill it in and move it
 * into schedule(); with no manager, or no notification from it, they return without a word.
 */
#include "notify/MyNotificationManager.hpp"

notify::Channel MyNotificationManager::channel() {
    notify::Channel c;
    c.id = "Cube1";
    c.name = "This is a game notification";
    c.description = "watching on youtube";
    c.showsBadge = true;
    c.showsLights = false;
    c.vibrates = true;
    c.highPriority = false;
    c.style = notify::Style::PopUp;
    c.privacy = notify::Privacy::Public;
    return c;
}

void MyNotificationManager::start() {
    if (notificationsManager && !notificationsManager->initialised())
        notificationsManager->initialise({channel()});
}

void MyNotificationManager::ShowNotificationAfterDelay(int sec) {
    // Taken before the checks, so the delay counts from the call itself.
    auto delivery = notify::Clock::now() + std::chrono::seconds(sec);
    if (!notificationsManager) return;
    auto n = notificationsManager->createNotification();
    if (!n) return;  // the service is not ready
    n->title = "cube game";
    n->body = "I have a suprise ";
    n->deliveryTime = delivery;
    notificationsManager->schedule(std::move(*n));
}

void MyNotificationManager::ShowNotificationNow(const std::string& title) {
    if (!notificationsManager) return;
    auto n = notificationsManager->createNotification();
    if (!n) return;
    n->title = title;
    // Showing now is scheduling for the present moment; the body keeps its default.
    n->deliveryTime = notify::Clock::now();
    notificationsManager->schedule(std::move(*n));
}
