// The desktop's notification service through libnotify.
#include <libnotify/notify.h>

#include <cstdlib>

#include "platform/engine/log.hpp"
#include "platform/notify/notifications.hpp"

namespace notify {

namespace {

class DesktopBackend : public Backend {
public:
    explicit DesktopBackend(std::string server) : server_(std::move(server)) {}
    ~DesktopBackend() override {
        if (notify_is_initted()) notify_uninit();
    }
    std::string name() const override { return "desktop (" + server_ + ")"; }

    void show(const Notification& n, const Channel& channel) override {
        NotifyNotification* note = notify_notification_new(n.title.c_str(), n.body.c_str(), nullptr);
        if (!note) return;
        // A high-priority channel interrupts; others are normal. A pop-up stays for the desktop's
        // usual time, a channel without style does not pop up over other windows (low urgency).
        NotifyUrgency urgency = channel.highPriority            ? NOTIFY_URGENCY_CRITICAL
                                : channel.style == Style::PopUp ? NOTIFY_URGENCY_NORMAL
                                                                : NOTIFY_URGENCY_LOW;
        notify_notification_set_urgency(note, urgency);
        notify_notification_set_timeout(note, NOTIFY_EXPIRES_DEFAULT);
        notify_notification_set_category(note, "x-wijk.reminder");
        // No vibration motor on a desktop: the default notification sound stands for it.
        notify_notification_set_hint(note, "suppress-sound", g_variant_new_boolean(!channel.vibrates));
        // Only public content may stay in the history the lock screen shows.
        notify_notification_set_hint(note, "transient",
                                     g_variant_new_boolean(channel.privacy != Privacy::Public));
        GError* error = nullptr;
        if (!notify_notification_show(note, &error)) {
            engine::log::warnf("notifications: the desktop did not show '{}': {}", n.title,
                               error ? error->message : "unknown error");
            if (error) g_error_free(error);
        }
        g_object_unref(G_OBJECT(note));
    }

private:
    std::string server_;
};

}  // namespace

std::unique_ptr<Backend> desktopBackend() {
    // Without a session bus there is no notification daemon to reach (and asking would start one).
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus) return nullptr;
    if (!notify_is_initted() && !notify_init("Wijk")) return nullptr;
    char *name = nullptr, *vendor = nullptr, *version = nullptr, *spec = nullptr;
    if (!notify_get_server_info(&name, &vendor, &version, &spec)) {
        notify_uninit();
        return nullptr;
    }
    std::string server = name ? name : "notification service";
    g_free(name);
    g_free(vendor);
    g_free(version);
    g_free(spec);
    return std::make_unique<DesktopBackend>(server);
}

}  // namespace notify
