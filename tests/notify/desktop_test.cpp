#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/notify/notifications.hpp"

namespace {

// Sets an environment variable for the life of the object.
struct ScopedEnv {
    std::string name;
    std::optional<std::string> before;
    ScopedEnv(std::string n, const char* value) : name(std::move(n)) {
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

    const char* daemon = "/usr/bin/dbus-daemon";
    if (!std::filesystem::exists(daemon)) GTEST_SKIP() << "no dbus-daemon to start a bus without a service";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        execl(daemon, daemon, "--session", "--nofork", "--print-address=1", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string address;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') address += c;
    close(out[0]);
    {
        ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", address.c_str());
        EXPECT_FALSE(address.empty());
        EXPECT_EQ(notify::desktopBackend(), nullptr);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}
