// Subscriptions through Streams::subscribe, as code other than the event stream answer uses them:
// structured events, the handle that ends them (from within its own sink too), the ends a sink is
// told (rules changed, cut off, the server stopping).

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "server/lib/streams.hpp"
#include "support/process.hpp"

namespace {

using cloud::StreamEnd;
using cloud::StreamEvent;
using cloud::StreamSink;
using nlohmann::json;

// Keeps what it is told; answers what `answer` says.
class Recorder : public StreamSink {
public:
    Taken event(const StreamEvent& e) override {
        std::lock_guard lock(mutex_);
        events_.push_back(e);
        changed_.notify_all();
        if (onEvent) onEvent();
        return answer;
    }
    void end(StreamEnd reason) override {
        std::lock_guard lock(mutex_);
        ends_.push_back(reason);
        changed_.notify_all();
    }
    // Waits (bounded) until n events have come; the events so far (0: at once).
    std::vector<StreamEvent> events(std::size_t n) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return events_.size() >= n; });
        return events_;
    }
    std::vector<StreamEnd> ends(std::size_t n = 1) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return ends_.size() >= n; });
        return ends_;
    }

    Taken answer = Taken::ok;
    std::function<void()> onEvent;  // called from within event()

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<StreamEvent> events_;
    std::vector<StreamEnd> ends_;
};

class Subscriptions : public ::testing::Test {
protected:
    Subscriptions() {
        cloud::Store::Options o;
        o.durable = false;
        o.landed = [this](const auto& notes) { streams.landed(notes); };
        store = std::make_unique<cloud::Store>(dir.path() + "/cloud.sqlite", o);
        tree = std::make_unique<cloud::TreeDb>(*store);
    }
    ~Subscriptions() override { streams.stop(); }

    cloud::Streams::Subscription follow(const std::string& path, std::shared_ptr<Recorder> sink,
                                        std::function<cloud::rules::Verdict()> judge = {}) {
        cloud::Watch w;
        w.path = cloud::tree::splitPath(path);
        w.judge = std::move(judge);
        return streams.subscribe(*store, *tree, std::move(w), std::move(sink));
    }
    void set(const std::string& path, const std::string& value) {
        tree->set(cloud::tree::splitPath(path), json::parse(value));
    }

    testsupport::TempDir dir;
    cloud::Streams streams{cloud::Streams::Options{std::chrono::seconds(30), 1 << 20}};
    std::unique_ptr<cloud::Store> store;
    std::unique_ptr<cloud::TreeDb> tree;
};

TEST_F(Subscriptions, should_tell_structured_events_relative_to_the_path_until_the_handle_goes) {
    set("/rooms", R"({"r1": {"n": 1}})");
    auto sink = std::make_shared<Recorder>();
    auto subscription = follow("/rooms", sink);
    EXPECT_EQ(streams.count(), 1u);
    set("/rooms/r1/n", "2");
    tree->update({{cloud::tree::splitPath("/rooms/r2"), 5}, {cloud::tree::splitPath("/rooms/r1/n"), 3}});
    set("/", R"({"rooms": 7})");
    auto events = sink->events(4);
    ASSERT_EQ(events.size(), 4u);
    struct Expected {
        StreamEvent::Kind kind;
        cloud::tree::Path path;
        json data;
    };
    const std::vector<Expected> expected = {
        {StreamEvent::Kind::put, {}, {{"r1", {{"n", 1}}}}},
        {StreamEvent::Kind::put, {"r1", "n"}, 2},
        {StreamEvent::Kind::patch, {}, {{"r2", 5}, {"r1/n", 3}}},
        {StreamEvent::Kind::put, {}, 7},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(events[i].kind, expected[i].kind) << i;
        EXPECT_EQ(events[i].path, expected[i].path) << i;
        EXPECT_EQ(json::parse(events[i].data), expected[i].data) << i;
    }
    subscription.cancel();
    EXPECT_EQ(streams.count(), 0u);
    set("/rooms", "8");
    // A second subscription hears of the next write; by then the first would have heard of it too.
    auto other = std::make_shared<Recorder>();
    auto next = follow("/rooms", other);
    set("/rooms", "9");
    EXPECT_EQ(other->events(2).size(), 2u);
    EXPECT_EQ(sink->events(0).size(), 4u);
    EXPECT_TRUE(sink->ends(0).empty());  // ended by its handle: not told
}

TEST_F(Subscriptions, should_end_with_the_reason_and_tell_nothing_after) {
    auto allowed = std::make_shared<std::atomic<bool>>(true);
    auto judge = [allowed] {
        cloud::rules::Verdict v;
        v.allowed = *allowed;
        return v;
    };
    auto ruled = std::make_shared<Recorder>(), full = std::make_shared<Recorder>(), quitter = std::make_shared<Recorder>(),
         stopped = std::make_shared<Recorder>();
    auto a = follow("/a", ruled, judge);
    full->answer = StreamSink::Taken::full;
    auto b = follow("/a", full);  // full at its first event: cut off at once
    auto c = follow("/a", quitter);
    quitter->onEvent = [&c] { c.cancel(); };  // ends its own subscription from within its sink (once c is set)
    auto d = follow("/a", stopped);
    EXPECT_EQ(full->ends(), std::vector{StreamEnd::cutOff});
    *allowed = false;
    streams.rulesChanged();
    EXPECT_EQ(ruled->ends(), std::vector{StreamEnd::cancelled});
    set("/a", "1");
    set("/a", "2");
    EXPECT_EQ(stopped->events(3).size(), 3u);
    EXPECT_EQ(streams.count(), 1u);
    streams.stop();
    EXPECT_EQ(stopped->ends(), std::vector{StreamEnd::closed});
    EXPECT_EQ(ruled->events(0).size(), 1u);
    EXPECT_EQ(full->events(0).size(), 1u);
    EXPECT_EQ(quitter->events(0).size(), 2u);  // the event during which it ended, none after
    EXPECT_TRUE(quitter->ends(0).empty());
    EXPECT_THROW(follow("/a", std::make_shared<Recorder>(), [] { return cloud::rules::Verdict{}; }),
                 cloud::ReadRefused);
}

TEST_F(Subscriptions, should_still_run_what_waits_for_the_told_commits_when_stopped_before_telling_them) {
    // The worker is held inside a sink while a commit waits behind it; stop() then comes first.
    std::mutex m;
    std::condition_variable cv;
    bool entered = false, release = false;
    const auto mainThread = std::this_thread::get_id();
    auto sink = std::make_shared<Recorder>();
    sink->onEvent = [&] {
        if (std::this_thread::get_id() == mainThread) return;  // the first event, on subscribe()'s thread
        std::unique_lock lock(m);
        entered = true;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
    };
    auto subscription = follow("/a", sink);
    set("/a", "1");
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return entered; }));
    }
    std::atomic<bool> ran = false;
    streams.afterTold([&] { ran = true; });
    std::thread stopper([this] { streams.stop(); });
    // Once stop() has begun, afterTold() runs its function at once, on the caller's thread.
    std::atomic<bool> stopping = false;
    for (int i = 0; i < 1000000 && !stopping; ++i) {
        streams.afterTold([&] { stopping = stopping || std::this_thread::get_id() == mainThread; });
        std::this_thread::yield();
    }
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    stopper.join();
    ASSERT_TRUE(stopping);
    EXPECT_TRUE(ran);
}

}  // namespace
