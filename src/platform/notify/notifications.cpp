/*
 * Holds scheduled notifications until they are due and passes them to a backend, and separately
 * relays push tokens and messages to subscribers. The manager's update() compares its pending list
 * with the clock; nothing is delivered before initialise() has set a backend, though schedule()
 * already queues. Push subscribers live in one process-wide registry, independent of any manager.
 */
#include "platform/notify/notifications.hpp"

#include <algorithm>
#include <map>

#include "platform/engine/log.hpp"

namespace notify {

namespace {

class LogBackend : public Backend {
public:
    std::string name() const override { return "log"; }
    void show(const Notification& n, const Channel& channel) override {
        engine::log::infof("notification on channel '{}': {} - {}", channel.id, n.title, n.body);
    }
};

}  // namespace

std::unique_ptr<Backend> logBackend() {
    return std::make_unique<LogBackend>();
}

void NotificationsManager::initialise(std::vector<Channel> channels, std::unique_ptr<Backend> backend) {
    channels_ = std::move(channels);
    if (!backend) backend = desktopBackend();
    if (!backend) {
        engine::log::info("notifications: no notification service answers; notifications go to the log");
        backend = logBackend();
    }
    backend_ = std::move(backend);
    for (const Channel& c : channels_)
        engine::log::debugf("notifications: channel '{}' ({}) on {}", c.id, c.name, backend_->name());
}

std::optional<Notification> NotificationsManager::createNotification() const {
    if (!backend_ || channels_.empty()) return std::nullopt;
    Notification n;
    n.channelId = channels_.front().id;
    n.deliveryTime = Clock::now();
    return n;
}

void NotificationsManager::schedule(Notification n) {
    pending_.push_back(std::move(n));
}

void NotificationsManager::update() {
    deliverDue(Clock::now());
}

void NotificationsManager::deliverDue(Clock::time_point now) {
    if (!backend_) return;
    // Later notifications move to the front and due ones to the back, both in the order they were
    // scheduled, not sorted by time. A deliveryTime equal to now counts as due.
    auto due = std::stable_partition(pending_.begin(), pending_.end(),
                                     [now](const Notification& n) { return n.deliveryTime > now; });
    // Due entries leave pending_ before any is shown, so a backend that schedules another while
    // showing does not disturb this loop.
    std::vector<Notification> ready(std::make_move_iterator(due), std::make_move_iterator(pending_.end()));
    pending_.erase(due, pending_.end());
    for (const Notification& n : ready) {
        auto channel = std::find_if(channels_.begin(), channels_.end(),
                                    [&](const Channel& c) { return c.id == n.channelId; });
        // A notification whose channel id is not registered is still shown, with the default
        // channel settings and its id as the name.
        Channel unknown;
        unknown.id = unknown.name = n.channelId;
        backend_->show(n, channel != channels_.end() ? *channel : unknown);
        // Makes room first: the 17th notification pushes out the 1st, keeping 16.
        if (shown_.size() == kKeptShown) shown_.erase(shown_.begin());
        shown_.push_back(n);
    }
}

namespace {

struct Subscribers {
    // One counter serves both maps, so an id belongs to a single handler and unsubscribe can erase
    // it from both without hitting another.
    int next = 1;
    std::map<int, PushMessages::TokenHandler> tokens;
    std::map<int, PushMessages::MessageHandler> messages;
};

Subscribers& subscribers() {
    static Subscribers s;
    return s;
}

}  // namespace

int PushMessages::subscribeToken(TokenHandler fn) {
    int id = subscribers().next++;
    subscribers().tokens[id] = std::move(fn);
    return id;
}

int PushMessages::subscribeMessage(MessageHandler fn) {
    int id = subscribers().next++;
    subscribers().messages[id] = std::move(fn);
    return id;
}

void PushMessages::unsubscribe(int id) {
    subscribers().tokens.erase(id);
    subscribers().messages.erase(id);
}

void PushMessages::receiveToken(const std::string& token) {
    // Iterates over a copy because a handler may subscribe or unsubscribe while running. One
    // removed during the round is still called in it; one added waits for the next.
    auto copy = subscribers().tokens;
    for (auto& [id, fn] : copy)
        if (fn) fn(token);
}

void PushMessages::receiveMessage(const std::string& from) {
    auto copy = subscribers().messages;
    for (auto& [id, fn] : copy)
        if (fn) fn(from);
}

}  // namespace notify
