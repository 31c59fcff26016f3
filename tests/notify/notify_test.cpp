/*
 * Exercises reminders and push messages on an engine that the tests step by hand. A fixture puts
 * the notification service and the reminder component on one game object, and leaves initialise to
 * the test bodies so that the state before it can be tested too. Reminders go from the component
 * into the service, wait there as pending, and reach a backend once due, on an engine step or
 * through deliverDue with a time the test picks. The recording backend writes into a vector owned
 * by the fixture, where the tests read the result.
 */
#include <gtest/gtest.h>

#include "notify/FireBaseNotificationController.hpp"
#include "notify/MyNotificationManager.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/notify/notifications.hpp"

using namespace engine;

namespace {

// Records what would be shown.
struct Recorder : notify::Backend {
    // Points at the fixture's vector because the recorder itself is handed to the service in a
    // unique_ptr; the test keeps access to the list without keeping the recorder.
    std::vector<std::pair<notify::Notification, notify::Channel>>* shown;
    explicit Recorder(std::vector<std::pair<notify::Notification, notify::Channel>>* out) : shown(out) {}
    std::string name() const override { return "recorder"; }
    void show(const notify::Notification& n, const notify::Channel& c) override { shown->push_back({n, c}); }
};

struct ReminderTest : ::testing::Test {
    Engine engine;
    std::vector<std::pair<notify::Notification, notify::Channel>> shown;
    notify::NotificationsManager* service = nullptr;
    MyNotificationManager* reminders = nullptr;

    void SetUp() override {
        GameObject& o = createObject("Notifications");
        service = &o.addComponent<notify::NotificationsManager>();
        reminders = &o.addComponent<MyNotificationManager>();
        // The component finds the service through this handle, and a test empties it again to
        // check that nothing is then scheduled.
        reminders->notificationsManager = Handle<notify::NotificationsManager>(service);
    }
};

}  // namespace

TEST_F(ReminderTest, should_register_the_channel_and_deliver_a_reminder_at_its_time) {
    service->initialise({MyNotificationManager::channel()}, std::make_unique<Recorder>(&shown));
    engine.step(0.02f);
    ASSERT_EQ(service->channels().size(), 1u);
    const notify::Channel& c = service->channels()[0];
    EXPECT_EQ(c.id, "Cube1");
    EXPECT_EQ(c.name, "This is a game notification");
    EXPECT_EQ(c.description, "watching on youtube");
    EXPECT_TRUE(c.showsBadge && c.vibrates && !c.showsLights && !c.highPriority);

    auto before = notify::Clock::now();
    reminders->ShowNotificationAfterDelay(0);
    reminders->ShowNotificationAfterDelay(60);
    engine.step(0.02f);
    ASSERT_EQ(shown.size(), 1u);  // the one due now; the other waits its minute
    EXPECT_EQ(shown[0].first.title, "cube game");
    EXPECT_EQ(shown[0].first.body, "I have a suprise ");
    EXPECT_EQ(shown[0].second.id, "Cube1");
    // The clock was read before scheduling, so even a delay of 0 cannot give an earlier delivery
    // time.
    EXPECT_GE(shown[0].first.deliveryTime, before);
    EXPECT_EQ(service->pending(), 1u);
    // Passing the time in avoids waiting a real minute. The 60-second reminder is still pending at
    // now + 59 and due at now + 61; the second either side leaves room for the time the test
    // itself takes.
    service->deliverDue(notify::Clock::now() + std::chrono::seconds(59));
    EXPECT_EQ(shown.size(), 1u);
    service->deliverDue(notify::Clock::now() + std::chrono::seconds(61));
    EXPECT_EQ(shown.size(), 2u);
}

TEST_F(ReminderTest, should_schedule_nothing_when_the_service_yields_no_notification) {
    reminders->ShowNotificationAfterDelay(0);  // before the service has been initialised
    EXPECT_EQ(service->pending(), 0u);
    // The second way to have no service: an empty handle instead of an uninitialised manager.
    reminders->notificationsManager = {};
    reminders->ShowNotificationAfterDelay(0);
    EXPECT_EQ(service->pending(), 0u);
}

TEST_F(ReminderTest, should_write_a_due_reminder_to_the_log_when_no_service_answers) {
    log::Capture capture;
    service->initialise({MyNotificationManager::channel()}, notify::logBackend());
    reminders->ShowNotificationAfterDelay(0);
    engine.step(0.02f);
    EXPECT_TRUE(capture.contains("notification on channel 'Cube1': cube game - I have a suprise "));
}

TEST(PushMessages, should_log_arrivals_without_the_token) {
    Engine engine;
    log::Capture capture;
    auto& push = createObject("Push").addComponent<FireBaseNotificationController>();
    engine.step(0.02f);
    notify::PushMessages::receiveToken("tok-SECRET-123");
    notify::PushMessages::receiveMessage("sender-42");
    EXPECT_TRUE(capture.contains("Received a new message from: sender-42"));
    EXPECT_TRUE(capture.contains("registration token"));
    // Looks for the start of the token in every captured line, so a shortened token in some other
    // message would fail too.
    for (const std::string& line : capture.lines())
        EXPECT_EQ(line.find("tok-SECRET"), std::string::npos) << line;
    destroy(&push.gameObject());
    engine.step(0.02f);
    // Drops the earlier lines, so the last check sees only what is logged after the listener's
    // object is gone.
    capture.clear();
    notify::PushMessages::receiveMessage("late");
    EXPECT_FALSE(capture.contains("late"));
}

TEST_F(ReminderTest, should_show_a_notification_at_once_and_keep_the_last_ones_shown) {
    service->initialise({MyNotificationManager::channel()}, std::make_unique<Recorder>(&shown));
    reminders->ShowNotificationNow("Rita took Bakkerij");
    engine.step(0.02f);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first.title, "Rita took Bakkerij");
    EXPECT_EQ(shown[0].second.id, "Cube1");
    // With a limit of N this adds n0 to n(N-1) to the one already shown, N + 1 in all, so exactly
    // one has to drop out.
    for (std::size_t i = 0; i < notify::NotificationsManager::kKeptShown; ++i)
        reminders->ShowNotificationNow("n" + std::to_string(i));
    engine.step(0.02f);
    ASSERT_EQ(service->shown().size(), notify::NotificationsManager::kKeptShown);
    EXPECT_EQ(service->shown().front().title, "n0");  // the oldest went
    EXPECT_EQ(service->shown().back().title, "n" + std::to_string(notify::NotificationsManager::kKeptShown - 1));
}
