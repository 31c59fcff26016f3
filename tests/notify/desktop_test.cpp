#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "notify/MyNotificationManager.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/notify/notifications.hpp"

namespace {

// Sets an environment variable for the life of the object.
struct ScopedEnv {
    std::string name;
    // Empty means the variable was not set at all, which differs from being set to an empty string
    // and is restored differently.
    std::optional<std::string> before;
    ScopedEnv(std::string n, const char* value) : name(std::move(n)) {
        // The value is copied because the pointer from getenv may stop being valid once the
        // variable is changed below.
        if (const char* v = std::getenv(name.c_str())) before = v;
        if (value)
            setenv(name.c_str(), value, 1);
        else
            unsetenv(name.c_str());
    }
    ~ScopedEnv() {
        if (before)
            setenv(name.c_str(), before->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

// A private session bus: a dbus-daemon of our own, ended by its id.
// A session bus of the test's own. Its configuration names one empty service folder and no standard
// ones, so no notification service installed on the machine can be started on it by D-Bus
// activation: what answers is only what the test puts there.
struct PrivateBus {
    pid_t pid = -1;
    std::string address;
    std::filesystem::path dir;
    PrivateBus() {
        const char* daemon = "/usr/bin/dbus-daemon";
        if (!std::filesystem::exists(daemon)) return;
        char pattern[] = "/tmp/wijk-bus-XXXXXX";
        if (!mkdtemp(pattern)) return;
        dir = pattern;
        std::filesystem::create_directory(dir / "services");
        std::filesystem::path config = dir / "bus.conf";
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig>\n"
                                 "  <type>session</type>\n"
                                 "  <listen>unix:dir="
                              << dir.string()
                              << "</listen>\n"
                                 "  <servicedir>"
                              << (dir / "services").string()
                              << "</servicedir>\n"
                                 "  <policy context=\"default\">\n"
                                 "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                 "    <allow eavesdrop=\"true\"/>\n"
                                 "    <allow own=\"*\"/>\n"
                                 "  </policy>\n"
                                 "</busconfig>\n";
        std::string configArg = "--config-file=" + config.string();
        int out[2];
        if (pipe(out) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            execl(daemon, daemon, configArg.c_str(), "--nofork", "--print-address=1", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') address += c;
        close(out[0]);
    }
    ~PrivateBus() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }
};

// A desktop notification service on the private bus that records what it is asked to show.
class FakeNotificationServer {
public:
    // An urgency of -1 means that the hint was not sent; for the two flags a missing hint and a
    // false one look the same.
    struct Shown {
        std::string summary, body, category;
        int urgency = -1;
        bool suppressSound = false, transient = false;
    };

    explicit FakeNotificationServer(const std::string& address) : thread_([this, address] { run(address); }) {
        // Up to 30 s: a loaded machine can be slow to start the bus and register the name.
        for (int i = 0; i < 3000 && !ready_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Quitting must happen on the service's own thread. The call is queued on its context and runs
    // only once the loop is turning; a quit issued before g_main_loop_run would be lost and the
    // join would hang. The wait covers the time until the loop exists.
    ~FakeNotificationServer() {
        while (!loop_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        g_main_context_invoke(
            context_,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_);
        thread_.join();
    }
    bool ready() const { return ready_; }
    // Returns a copy under the lock, because the service's thread may add an entry at the same
    // moment.
    std::vector<Shown> shown() {
        std::lock_guard<std::mutex> lock(mutex_);
        return shown_;
    }

private:
    // GDBus checks calls and replies against this description, so the signatures here must agree
    // with the tuples that call() unpacks and returns.
    static constexpr const char* kXml =
        "<node><interface name='org.freedesktop.Notifications'>"
        "<method name='GetServerInformation'><arg type='s' direction='out'/><arg type='s' direction='out'/>"
        "<arg type='s' direction='out'/><arg type='s' direction='out'/></method>"
        "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
        "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
        "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
        "<arg type='u' direction='out'/></method>"
        "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
        "</interface></node>";

    // Runs on the service's thread for each method of the interface. Each branch must answer the
    // invocation once, or the sender would wait until its call times out.
    static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                     GVariant* params, GDBusMethodInvocation* invocation, gpointer self) {
        auto* me = static_cast<FakeNotificationServer*>(self);
        std::string m = method;
        if (m == "GetServerInformation") {
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(ssss)", "fake", "tests", "1", "1.2"));
        } else if (m == "GetCapabilities") {
            const gchar* caps[] = {"body", nullptr};
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
        } else if (m == "Notify") {
            const gchar *app, *icon, *summary, *body;
            guint32 replaces;
            GVariant *actions, *hints;
            gint32 timeout;
            // The strings taken with & point into params and are not freed. The two containers
            // taken with @ are new references, released below.
            g_variant_get(params, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions,
                          &hints, &timeout);
            Shown s{summary, body, {}};
            guchar urgency;
            // A lookup succeeds only if the hint is present with exactly this type, here a byte;
            // otherwise the default in the entry stays.
            if (g_variant_lookup(hints, "urgency", "y", &urgency)) s.urgency = urgency;
            gboolean flag;
            if (g_variant_lookup(hints, "suppress-sound", "b", &flag)) s.suppressSound = flag;
            if (g_variant_lookup(hints, "transient", "b", &flag)) s.transient = flag;
            // This pointer belongs to the hints, so it is copied into the entry before they are
            // released.
            const gchar* category;
            if (g_variant_lookup(hints, "category", "&s", &category)) s.category = category;
            g_variant_unref(actions);
            g_variant_unref(hints);
            {
                // The entry is stored before the reply goes out, so a sender that waits for the
                // reply can find it in shown() straight away.
                std::lock_guard<std::mutex> lock(me->mutex_);
                me->shown_.push_back(s);
            }
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
        } else {
            g_dbus_method_invocation_return_value(invocation, nullptr);
        }
    }

    void run(const std::string& address) {
        context_ = g_main_context_new();
        // GDBus delivers method calls and name callbacks to the context that is the thread's
        // default when they are registered, so this has to come before the registrations.
        g_main_context_push_thread_default(context_);
        GError* error = nullptr;
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
        static const GDBusInterfaceVTable vtable{call, nullptr, nullptr, {}};
        if (connection && node) {
            // The object is registered before the name is requested: whoever sees the name on the
            // bus can already call it.
            g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications",
                                              node->interfaces[0], &vtable, this, nullptr, nullptr);
            g_bus_own_name_on_connection(
                connection, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                [](GDBusConnection*, const gchar*, gpointer self) {
                    // Called from the main loop once the bus has granted the name, so ready_ also
                    // shows that the loop is running.
                    static_cast<FakeNotificationServer*>(self)->ready_ = true;
                },
                nullptr, this, nullptr);
        }
        // A failed connection does not return early: the loop still runs, so that the destructor
        // has something to quit, and ready_ stays false.
        if (error) g_error_free(error);
        GMainLoop* loop = g_main_loop_new(context_, FALSE);
        loop_ = loop;
        g_main_loop_run(loop);
        g_main_loop_unref(loop);
        if (node) g_dbus_node_info_unref(node);
        if (connection) g_object_unref(connection);
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }

    GMainContext* context_ = nullptr;
    std::atomic<GMainLoop*> loop_{nullptr};
    std::atomic<bool> ready_{false};
    std::mutex mutex_;
    std::vector<Shown> shown_;
    std::thread thread_;  // last: its thread starts only once every member above is made
};

}  // namespace

// Headless machines and CI: the notifications go to the log, whether there is no session bus at all or
// a bus on which no notification service answers.
TEST(DesktopNotifications, should_fall_back_to_the_log_when_no_service_answers) {
    engine::Engine engine;
    {
        ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
        EXPECT_EQ(notify::desktopBackend(), nullptr);
        engine::log::Capture capture;
        auto& manager = engine::createObject("N").addComponent<notify::NotificationsManager>();
        manager.initialise({notify::Channel{"Cube1", "n", "d"}});
        EXPECT_EQ(manager.serviceName(), "log");
        EXPECT_TRUE(capture.contains("no notification service answers"));
    }
    // Now a bus does answer, but nobody on it owns the notifications name; a working connection
    // alone must not yield a backend.
    PrivateBus bus;
    if (bus.address.empty()) GTEST_SKIP() << "no dbus-daemon to start a bus without a service";
    ScopedEnv onBus("DBUS_SESSION_BUS_ADDRESS", bus.address.c_str());
    EXPECT_EQ(notify::desktopBackend(), nullptr);
}

// On a desktop: the reminder reaches the notification service at its time, with the channel's
// settings mapped to the hints the service knows.
TEST(DesktopNotifications, should_show_a_due_reminder_with_the_channels_settings) {
    PrivateBus bus;
    if (bus.address.empty()) GTEST_SKIP() << "no dbus-daemon for a private session bus";
    FakeNotificationServer server(bus.address);
    ASSERT_TRUE(server.ready());
    ScopedEnv onBus("DBUS_SESSION_BUS_ADDRESS", bus.address.c_str());

    engine::Engine engine;
    auto backend = notify::desktopBackend();
    ASSERT_NE(backend, nullptr);
    // The part in brackets is the name the service gives in its GetServerInformation reply.
    EXPECT_EQ(backend->name(), "desktop (fake)");
    engine::GameObject& o = engine::createObject("Notifications");
    auto& manager = o.addComponent<notify::NotificationsManager>();
    // Set to be the opposite of the reminder channel in urgency, vibration and privacy, so that
    // each hint is seen with both values.
    notify::Channel urgent{"Urgent", "Urgent", "d"};
    urgent.highPriority = true;
    urgent.vibrates = false;
    urgent.privacy = notify::Privacy::Private;
    manager.initialise({MyNotificationManager::channel(), urgent}, std::move(backend));
    auto& reminders = o.addComponent<MyNotificationManager>();
    reminders.notificationsManager = engine::Handle<notify::NotificationsManager>(&manager);
    // A delay of 0 makes the reminder due at once, so the single step below delivers it together
    // with the other notification.
    reminders.ShowNotificationAfterDelay(0);
    auto other = manager.createNotification();
    other->channelId = "Urgent";
    other->title = "t";
    manager.schedule(*other);
    engine.step(0.02f);

    auto shown = server.shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].summary, "cube game");
    EXPECT_EQ(shown[0].body, "I have a suprise ");
    EXPECT_EQ(shown[0].urgency, 1);        // normal: a pop-up that is not high priority
    EXPECT_FALSE(shown[0].suppressSound);  // it vibrates: the default sound
    EXPECT_FALSE(shown[0].transient);      // public: kept where the lock screen shows it
    EXPECT_EQ(shown[0].category, "x-wijk.reminder");
    // In the desktop notification standard 1 is normal and 2 is critical. High priority maps to
    // critical, no vibration to a suppressed sound, and private to transient.
    EXPECT_EQ(shown[1].urgency, 2);
    EXPECT_TRUE(shown[1].suppressSound);
    EXPECT_TRUE(shown[1].transient);
}
