// The event-stream wire form, and a stream that follows a loopback server through breaks, renewed
// tokens and answers that are no event stream.

#include "platform/http/event_stream.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "test_server.hpp"

namespace {

using http::EventParser;
using http::EventStream;
using http::StreamEvent;
using namespace std::chrono_literals;

std::vector<StreamEvent> parseInPieces(const std::string& wire, std::size_t piece) {
    std::vector<StreamEvent> events;
    EventParser parser([&](StreamEvent&& e) { events.push_back(std::move(e)); });
    for (std::size_t i = 0; i < wire.size(); i += piece) parser.feed(std::string_view(wire).substr(i, piece));
    return events;
}

TEST(EventParser, should_read_the_same_events_whatever_the_pieces_and_line_ends) {
    const std::string lf =
        "event: put\ndata: {\"path\":\"/\",\"data\":{\"a\":1}}\n\n"
        ": a comment\n"
        "event: keep-alive\ndata: null\n\n"
        "event: patch\ndata: {\"path\":\"/u\",\n"
        "data: \"data\":{}}\n\n"
        "event: put\ndata: {\"half\":";  // an event not ended yet is not delivered
    for (const char* end : {"\n", "\r\n", "\r"}) {
        std::string wire;
        for (char c : lf) c == '\n' ? wire += end : wire += c;
        for (std::size_t piece : {std::size_t(1), std::size_t(2), std::size_t(7), wire.size()}) {
            auto events = parseInPieces(wire, piece);
            ASSERT_EQ(events.size(), 3u) << "piece " << piece;
            EXPECT_EQ(events[0].name, "put");
            EXPECT_EQ(events[0].data, "{\"path\":\"/\",\"data\":{\"a\":1}}");
            EXPECT_EQ(events[1].name, "keep-alive");
            EXPECT_EQ(events[1].data, "null");
            EXPECT_EQ(events[2].name, "patch");
            EXPECT_EQ(events[2].data, "{\"path\":\"/u\",\n\"data\":{}}");
        }
    }
}

TEST(EventParser, should_read_each_form_of_a_field_as_the_wire_form_has_it) {
    struct Case {
        const char* wire;
        std::vector<std::pair<std::string, std::string>> events;  // name, data
    };
    const Case cases[] = {
        {"data:x\n\n", {{"message", "x"}}},                             // no blank after the colon
        {"data:  x\n\n", {{"message", " x"}}},                          // only one blank is dropped
        {"event: cancel\n\n", {{"cancel", ""}}},                        // a name and no data
        {"data\n\n", {{"message", ""}}},                                // a field with no colon
        {"id: 7\nretry: 10\nevent: put\ndata: 1\n\n", {{"put", "1"}}},  // other fields are ignored
        {"\n\n\n", {}},                                                 // blank lines alone are no event
        {": only a comment\n\n", {}},
        {"event: auth_revoked\ndata: \"token expired\"\n\nevent: put\ndata: 2\n\n",
         {{"auth_revoked", "\"token expired\""}, {"put", "2"}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> got;
        for (auto& e : parseInPieces(c.wire, 3)) got.emplace_back(e.name, e.data);
        EXPECT_EQ(got, c.events) << c.wire;
    }
}

TEST(EventParser, should_give_up_a_line_that_never_ends_until_reset) {
    std::vector<StreamEvent> events;
    EventParser parser([&](StreamEvent&& e) { events.push_back(std::move(e)); });
    parser.feed("event: put\ndata: ");
    const std::string chunk(1 << 20, 'x');
    for (std::size_t sent = 0; sent <= EventParser::kMaxLine && !parser.broken(); sent += chunk.size())
        parser.feed(chunk);
    ASSERT_TRUE(parser.broken());
    parser.feed("\n\nevent: put\ndata: 1\n\n");
    EXPECT_TRUE(events.empty());
    parser.reset();
    parser.feed("event: put\ndata: 1\n\n");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].data, "1");
}

TEST(EventStream, should_double_the_pause_after_each_failed_connection_up_to_the_bound) {
    EventStream::Options o;
    o.minPause = 100ms;
    o.maxPause = 1000ms;
    std::chrono::milliseconds pause{0};
    std::vector<long> pauses;
    for (int i = 0; i < 6; ++i) pauses.push_back((pause = EventStream::nextPause(pause, false, o)).count());
    EXPECT_EQ(pauses, (std::vector<long>{100, 200, 400, 800, 1000, 1000}));
    EXPECT_EQ(EventStream::nextPause(pause, true, o), 100ms);  // a connection that held starts again small
}

// What a stream delivered, waited on with a bound.
struct Seen {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<StreamEvent> events;
    std::vector<std::string> breaks;
    std::string unavailable;

    auto onEvent() {
        return [this](const StreamEvent& e) {
            std::lock_guard lock(mutex);
            events.push_back(e);
            changed.notify_all();
        };
    }
    auto onBreak() {
        return [this](const std::string& why) {
            std::lock_guard lock(mutex);
            breaks.push_back(why);
            changed.notify_all();
        };
    }
    template <class F>
    bool waitFor(F condition) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, condition);
    }
};

EventStream::Options quick() {
    EventStream::Options o;
    o.minPause = 5ms;
    o.maxPause = 20ms;
    return o;
}

TEST(EventStream, should_connect_again_after_refusals_and_breaks_and_deliver_every_connection_s_events) {
    std::atomic<int> asked{0};
    testhttp::TestServer server([&](httplib::Server& s) {
        s.Get("/a.json", [&](const httplib::Request&, httplib::Response& res) {
            int n = ++asked;
            if (n <= 2) {  // refused twice, then a stream that ends after one event
                res.status = 503;
                return;
            }
            res.set_chunked_content_provider("text/event-stream", [n](std::size_t, httplib::DataSink& sink) {
                std::string e = "event: put\ndata: {\"path\":\"/\",\"data\":" + std::to_string(n) + "}\n\n";
                sink.write(e.data(), e.size());
                sink.done();
                return true;
            });
        });
    });
    Seen seen;
    EventStream stream(server.url("/a.json"), "a", seen.onEvent(), seen.onBreak(), quick());
    stream.start();
    ASSERT_TRUE(seen.waitFor([&] { return seen.events.size() >= 2; }));
    stream.stop();
    EXPECT_EQ(seen.events[0].data, "{\"path\":\"/\",\"data\":3}");
    EXPECT_EQ(seen.events[1].data, "{\"path\":\"/\",\"data\":4}");
    EXPECT_EQ(seen.breaks.at(0), "HTTP 503");
    EXPECT_GE(stream.connections(), 4);
    EXPECT_FALSE(stream.unavailable());
}

TEST(EventStream, should_make_its_address_again_after_auth_revoked) {
    testhttp::TestServer server([&](httplib::Server& s) {
        s.Get("/a.json", [&](const httplib::Request& req, httplib::Response& res) {
            std::string token = req.get_param_value("auth");
            auto sent = std::make_shared<bool>(false);
            res.set_chunked_content_provider("text/event-stream",
                                             [token, sent](std::size_t, httplib::DataSink& sink) {
                                                 if (*sent) {  // the old token's stream stays open (comments
                                                               // as a pulse) until the client ends it
                                                     std::this_thread::sleep_for(2ms);
                                                     return sink.write(":\n", 2);
                                                 }
                                                 *sent = true;
                                                 std::string e = "event: put\ndata: \"" + token + "\"\n\n";
                                                 if (token == "old")
                                                     e += "event: auth_revoked\ndata: \"token expired\"\n\n";
                                                 sink.write(e.data(), e.size());
                                                 if (token != "old") sink.done();
                                                 return true;
                                             });
        });
    });
    std::atomic<int> made{0};
    Seen seen;
    EventStream stream([&] { return server.url(made++ == 0 ? "/a.json?auth=old" : "/a.json?auth=new"); }, "a",
                       seen.onEvent(), seen.onBreak(), quick());
    stream.start();
    ASSERT_TRUE(seen.waitFor([&] { return seen.events.size() >= 3; }));
    stream.stop();
    EXPECT_EQ(seen.events[0].data, "\"old\"");
    EXPECT_EQ(seen.events[1].name, "auth_revoked");
    EXPECT_EQ(seen.events[2].data, "\"new\"");
}

TEST(EventStream, should_say_once_that_an_answer_that_is_no_event_stream_cannot_be_followed) {
    for (int status : {200, 404, 400}) {
        std::atomic<int> asked{0};
        testhttp::TestServer server([&](httplib::Server& s) {
            s.Get("/a.json", [&](const httplib::Request&, httplib::Response& res) {
                ++asked;
                res.status = status;
                res.set_content("{\"a\":1}", "application/json");  // a snapshot, as a plain GET answers
            });
        });
        Seen seen;
        auto o = quick();
        o.onUnavailable = [&seen](const std::string& why) {
            std::lock_guard lock(seen.mutex);
            seen.unavailable = why;
            seen.changed.notify_all();
        };
        EventStream stream(server.url("/a.json"), "a", seen.onEvent(), seen.onBreak(), o);
        stream.start();
        ASSERT_TRUE(seen.waitFor([&] { return !seen.unavailable.empty(); })) << status;
        stream.stop();
        EXPECT_TRUE(stream.unavailable());
        EXPECT_EQ(asked.load(), 1) << status;
        EXPECT_TRUE(seen.events.empty());
        EXPECT_TRUE(seen.breaks.empty());
    }
}

}  // namespace
