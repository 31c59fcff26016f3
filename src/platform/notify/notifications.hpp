#pragma once
// Device notifications: channels, notifications scheduled for a moment, and the manager component
// that hands them to the device's notification service when they are due (checked every frame, so a
// notification is delivered at its time while the game runs).
//
// On the desktop the service is libnotify, used when a session bus is there to reach a notification
// daemon; a channel's settings are mapped to what the desktop offers (priority to urgency, vibration
// to the sound hint, privacy to the transient hint; badges and lights have no desktop equivalent).
// When no notification service answers (headless machines and CI have none), each notification is
// written to the log at its time instead.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/engine.hpp"

namespace notify {

using Clock = std::chrono::system_clock;

enum class Style { None, PopUp };
enum class Privacy { Private, Public, Secret };

struct Channel {
    std::string id;
    std::string name;
    std::string description;
    bool showsBadge = true;
    bool showsLights = false;
    bool vibrates = true;  // with the device's default pattern
    bool highPriority = false;
    Style style = Style::PopUp;
    Privacy privacy = Privacy::Public;  // content visible on the lock screen
};

struct Notification {
    std::string channelId;
    std::string title;
    std::string body;
    Clock::time_point deliveryTime;
};

// Where due notifications go. The manager picks one when it is initialised.
class Backend {
public:
    virtual ~Backend() = default;
    virtual std::string name() const = 0;
    virtual void show(const Notification& n, const Channel& channel) = 0;
};

std::unique_ptr<Backend> desktopBackend();  // nullptr when no notification service answers
std::unique_ptr<Backend> logBackend();

class NotificationsManager : public engine::Component {
public:
    // Picks the service: the given backend, else the desktop's, else the log. Registers the channels.
    void initialise(std::vector<Channel> channels, std::unique_ptr<Backend> backend = {});
    bool initialised() const { return backend_ != nullptr; }
    const std::vector<Channel>& channels() const { return channels_; }
    std::string serviceName() const { return backend_ ? backend_->name() : "none"; }

    // A new notification on the first channel; none before initialise().
    std::optional<Notification> createNotification() const;
    void schedule(Notification n);
    std::size_t pending() const { return pending_.size(); }
    // The notifications handed over last (at most kKeptShown, the oldest first).
    static constexpr std::size_t kKeptShown = 16;
    const std::vector<Notification>& shown() const { return shown_; }

    void update() override;  // hands over what is due
    void deliverDue(Clock::time_point now);

private:
    std::vector<Channel> channels_;
    std::unique_ptr<Backend> backend_;
    std::vector<Notification> pending_;
    std::vector<Notification> shown_;
};

// Push messages of the cloud service: a registration token for this device, and messages with their
// sender. Whoever receives them from the service raises them here; subscribers run on the main thread.
class PushMessages {
public:
    using TokenHandler = std::function<void(const std::string& token)>;
    using MessageHandler = std::function<void(const std::string& from)>;
    static int subscribeToken(TokenHandler fn);  // returns an id for unsubscribe()
    static int subscribeMessage(MessageHandler fn);
    static void unsubscribe(int id);
    static void receiveToken(const std::string& token);
    static void receiveMessage(const std::string& from);
};

}  // namespace notify
