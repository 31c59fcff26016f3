/*
 * Runs the HTTP client against a real server in the same process and checks when, on which thread
 * and how often callbacks run. Finished answers wait in the client until deliver() is called with
 * the current game time, and their callbacks then run on the calling thread, except for requests
 * sent with Delivery::Worker. FrameLoop stands in for the game's frames in tests where single
 * deliver() calls do not matter. The server's handlers run on other threads, so what they share
 * with a test goes through the mutexes in Gate and Seen.
 */
#include "platform/http/client.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "http/frame_loop.hpp"
#include "http/test_server.hpp"
#include "platform/engine/log.hpp"
#include "platform/http/requests.hpp"

namespace {

using namespace std::chrono_literals;

// What one request got back.
struct Outcome {
    // Empty until a callback runs; response is set by the done callback and error by the fail
    // callback, so a test can tell which of them ran.
    std::optional<http::Response> response;
    std::optional<std::string> error;
    std::thread::id thread;
    bool done() const { return response || error; }
};

// The callback keeps a reference to o, so the Outcome must live until the request is done or the
// client has dropped it.
http::DoneCallback recordDone(Outcome& o) {
    return [&o](const http::Response& r) {
        o.response = r;
        o.thread = std::this_thread::get_id();
    };
}
http::FailCallback recordFail(Outcome& o) {
    return [&o](const std::string& e) {
        o.error = e;
        o.thread = std::this_thread::get_id();
    };
}

// A gate the server's /held handler waits at until the test opens it (bounded).
struct Gate {
    // Guards open and waiting. One condition variable serves both directions, so both sides use
    // notify_all and wait with a predicate.
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    int waiting = 0;
    // Called on a server thread. It counts the visitor and wakes waitForVisitor() before it waits
    // itself, so the test knows that the request has arrived. With the gate already open it
    // returns at once; after 10 s it goes on regardless, so a failed test cannot block the server
    // for good.
    void pass() {
        std::unique_lock<std::mutex> lock(m);
        ++waiting;
        cv.notify_all();
        cv.wait_for(lock, 10s, [this] { return open; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(m);
        open = true;
        cv.notify_all();
    }
    // False when no request reached the gate within 10 s. waiting never goes down, so after the
    // first visitor this returns true at once.
    bool waitForVisitor() {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, 10s, [this] { return waiting > 0; });
    }
};

// What the server saw of the last request.
struct Seen {
    std::mutex m;
    std::string method, path, body, contentType, auth, query;
    std::vector<int> remotePorts;

    // Runs f with the lock held. The plain auto return type gives back a copy and not a reference,
    // so the result can be used after the lock is released.
    template <class F>
    auto read(F f) {
        std::lock_guard<std::mutex> lock(m);
        return f(*this);
    }
};

class ClientTest : public ::testing::Test {
protected:
    // The order of declaration matters: members are destroyed in reverse, so loop and client go
    // first, then the server, and last gate and seen, which the server's handlers use.
    Gate gate;
    Seen seen;
    testhttp::TestServer server{[this](httplib::Server& s) {
        auto record = [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(seen.m);
            seen.method = req.method;
            seen.path = req.path;
            seen.body = req.body;
            seen.contentType = req.get_header_value("Content-Type");
            seen.auth = req.has_param("auth") ? req.get_param_value("auth") : "<none>";
            seen.query = req.has_param("key") ? req.get_param_value("key") : "";
            // Requests on one connection come from the same client port, which lets a test count
            // connections.
            seen.remotePorts.push_back(req.remote_port);
            res.set_content(R"({"ok":true})", "application/json");
        };
        s.Get(R"(/echo/.*)", record);
        s.Put(R"(/echo/.*)", record);
        s.Patch(R"(/echo/.*)", record);
        s.Delete(R"(/echo/.*)", record);
        s.Post(R"(/echo/.*)", record);
        s.Get("/held", [this](const httplib::Request&, httplib::Response& res) {
            gate.pass();
            res.set_content("\"held\"", "application/json");
        });
        s.Get("/quick", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("\"quick\"", "application/json");
        });
        s.Get("/denied", [](const httplib::Request&, httplib::Response& res) {
            res.status = 401;
            res.set_content(R"({"error":"Permission denied"})", "application/json");
        });
        s.Get("/refused", [](const httplib::Request&, httplib::Response& res) {
            res.status = 400;
            res.set_content(R"({"error":{"code":400,"message":"INVALID_REFRESH_TOKEN"}})",
                            "application/json");
        });
        s.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("<html>oops</html>", "text/html");
        });
        s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(4096, 'x'), "text/plain");
        });
    }};
    http::Client client;
    testhttp::FrameLoop loop{client};

    // Frees a handler that still waits at the gate when a test ends early; without this, stopping
    // the server could take until the 10 s limit.
    void TearDown() override { gate.release(); }
};

TEST_F(ClientTest, should_deliver_answers_only_through_deliver_on_the_calling_thread) {
    Outcome o;
    client.get(server.url("/echo/a.json"), recordDone(o), recordFail(o));
    // This waits for the network part only and runs no callback, so the answer is ready while o is
    // still empty.
    ASSERT_TRUE(client.waitForAnswers(10s));
    EXPECT_FALSE(o.done()) << "an answer must wait for deliver()";
    EXPECT_EQ(client.readyCount(), 1u);
    EXPECT_EQ(client.deliver(0.0), 1u);
    ASSERT_TRUE(o.response);
    EXPECT_EQ(o.response->status, 200);
    EXPECT_EQ(o.response->body, R"({"ok":true})");
    EXPECT_EQ(o.thread, std::this_thread::get_id());
    // An answer is handed out once; a later call finds nothing.
    EXPECT_EQ(client.deliver(1.0), 0u);
}

TEST_F(ClientTest, should_send_each_verb_with_its_body_and_content_type) {
    struct Case {
        http::Method method;
        std::string body, type;
        std::string wantMethod, wantType;
    };
    // With the type left empty, Put and Patch go out as application/json, and the requests without
    // a body carry no content type. Post names its own type and keeps it.
    const Case cases[] = {
        {http::Method::Get, "", "", "GET", ""},
        {http::Method::Put, R"({"a":1})", "", "PUT", "application/json"},
        {http::Method::Patch, R"({"b":2})", "", "PATCH", "application/json"},
        {http::Method::Delete, "", "", "DELETE", ""},
        {http::Method::Post, "grant_type=x", "application/x-www-form-urlencoded", "POST",
         "application/x-www-form-urlencoded"},
    };
    for (const auto& c : cases) {
        Outcome o;
        client.send(http::Request{c.method, server.url("/echo/x.json"), c.body, c.type}, recordDone(o),
                    recordFail(o));
        ASSERT_TRUE(loop.runUntil([&] { return o.done(); })) << c.wantMethod;
        EXPECT_TRUE(o.response) << c.wantMethod << ": " << o.error.value_or("");
        // The fields were written on a server thread, so they are read under the same mutex.
        std::lock_guard<std::mutex> lock(seen.m);
        EXPECT_EQ(seen.method, c.wantMethod);
        EXPECT_EQ(seen.body, c.body) << c.wantMethod;
        EXPECT_EQ(seen.contentType, c.wantType) << c.wantMethod;
    }
}

TEST_F(ClientTest, should_turn_error_statuses_and_transport_errors_into_failures) {
    struct Case {
        std::string url;
        std::string want;  // exact failure text; empty: any non-empty text
    };
    // The text after the status comes from a JSON body, where error may be a string or an object
    // with a message. A body that is not JSON, as from /broken, leaves only the status.
    const Case cases[] = {
        {server.url("/denied"), "HTTP 401: Permission denied"},
        {server.url("/refused"), "HTTP 400: INVALID_REFRESH_TOKEN"},
        {server.url("/broken"), "HTTP 500"},
        {server.url("/nothing-here"), "HTTP 404"},
        {"http://127.0.0.1:1/closed.json", ""},  // nothing listens on port 1
    };
    for (const auto& c : cases) {
        Outcome o;
        client.get(c.url, recordDone(o), recordFail(o));
        ASSERT_TRUE(loop.runUntil([&] { return o.done(); })) << c.url;
        EXPECT_FALSE(o.response) << c.url;
        ASSERT_TRUE(o.error) << c.url;
        if (c.want.empty()) {
            EXPECT_FALSE(o.error->empty());
        } else {
            EXPECT_EQ(*o.error, c.want);
        }
    }
}

TEST_F(ClientTest, should_fail_an_answer_longer_than_the_limit) {
    http::ClientOptions options;
    options.maxAnswerBytes = 1000;
    http::Client small(options);
    testhttp::FrameLoop smallLoop{small};
    Outcome o;
    // /big sends 4096 bytes against a limit of 1000, and the request must end in the fail
    // callback.
    small.get(server.url("/big"), recordDone(o), recordFail(o));
    ASSERT_TRUE(smallLoop.runUntil([&] { return o.done(); }));
    ASSERT_TRUE(o.error);
    EXPECT_NE(o.error->find("answer too large"), std::string::npos) << *o.error;
}

TEST_F(ClientTest, should_hold_answers_back_by_the_latency_in_game_time) {
    client.setLatency(0.5);
    Outcome o;
    client.get(server.url("/quick"), recordDone(o), recordFail(o));
    // The answer is in before the clock starts, so only the latency can hold it back. The first
    // deliver() fixes the arrival at 10.0, which makes 10.5 the earliest time; 10.49 still gives
    // nothing.
    ASSERT_TRUE(client.waitForAnswers(10s));
    EXPECT_EQ(client.deliver(10.0), 0u);  // arrival stamped at 10.0
    EXPECT_EQ(client.deliver(10.49), 0u);
    EXPECT_FALSE(o.done());
    EXPECT_EQ(client.deliver(10.5), 1u);
    EXPECT_TRUE(o.response);
}

TEST_F(ClientTest, should_deliver_in_arrival_order_not_call_order) {
    std::vector<std::string> order;
    auto note = [&order](const http::Response& r) { order.push_back(r.body); };
    client.get(server.url("/held"), note, {});
    // Only once the first request is held in its handler is it certain that the second one
    // overtakes it.
    ASSERT_TRUE(gate.waitForVisitor());
    client.get(server.url("/quick"), note, {});
    EXPECT_FALSE(client.waitForAnswers(300ms)) << "the held request is still in flight";
    EXPECT_EQ(client.inFlight(), 1u);
    client.deliver(0.0);
    EXPECT_EQ(order, (std::vector<std::string>{"\"quick\""}));
    gate.release();
    ASSERT_TRUE(loop.settle());
    EXPECT_EQ(order, (std::vector<std::string>{"\"quick\"", "\"held\""}));
}

// A large answer is decoded on the worker, so the frame that takes it only runs the step.
TEST_F(ClientTest, should_decode_on_the_worker_and_hand_the_result_to_deliver_in_arrival_order) {
    const auto mainThread = std::this_thread::get_id();
    std::vector<std::string> order;
    std::thread::id decodedOn, steppedOn;
    // Returns the step that deliver() runs later. decoded is captured by value because it is a
    // local of the worker's call and gone by then; the captures by reference belong to the test.
    auto decode = [&](const http::Response& r) -> std::function<void()> {
        decodedOn = std::this_thread::get_id();
        std::string decoded = "decoded " + r.body;
        return [&, decoded] {
            steppedOn = std::this_thread::get_id();
            order.push_back(decoded);
        };
    };
    client.sendDecoded(http::Request{http::Method::Get, server.url("/held"), {}, {}}, decode, {});
    ASSERT_TRUE(gate.waitForVisitor());
    client.get(server.url("/quick"), [&](const http::Response& r) { order.push_back(r.body); }, {});
    // This decoder throws on the worker. The request must still finish and the error be logged,
    // and with no step to run nothing is added to order.
    client.sendDecoded(
        http::Request{http::Method::Get, server.url("/big"), {}, {}},
        [](const http::Response&) -> std::function<void()> { throw std::runtime_error("bad answer"); }, {});
    engine::log::Capture capture;
    // waitForAnswers() would wait for the held request too, so readyCount() is polled instead, for
    // up to 2000 x 5 ms = 10 s. The count of 2 includes the answer whose decoding failed.
    for (int i = 0; i < 2000 && client.readyCount() < 2; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(client.readyCount(), 2u) << "the quick answers are in while the held one waits";
    gate.release();
    ASSERT_TRUE(client.waitForAnswers(10s));
    EXPECT_TRUE(order.empty()) << "nothing runs before deliver()";
    ASSERT_TRUE(loop.settle());
    EXPECT_EQ(order, (std::vector<std::string>{"\"quick\"", "decoded \"held\""}));
    EXPECT_NE(decodedOn, mainThread);
    EXPECT_EQ(steppedOn, mainThread);
    EXPECT_TRUE(capture.contains("could not be decoded: bad answer"));
}

TEST_F(ClientTest, should_carry_the_auth_token_without_ever_logging_it) {
    // At this level the requests are logged, which gives the search for secrets at the end
    // something to look through.
    engine::log::setLevel("debug");
    engine::log::Capture capture;
    Outcome plain;
    client.get(server.url("/echo/plain.json"), recordDone(plain), recordFail(plain));
    ASSERT_TRUE(loop.runUntil([&] { return plain.done(); }));
    EXPECT_EQ(seen.read([](Seen& s) { return s.auth; }), "<none>");

    const std::string token = "eyJhbGciOi.secret-payload.sig";
    client.setAuthToken(token);
    Outcome first, second;
    client.get(server.url("/echo/a b.json"), recordDone(first), recordFail(first));
    ASSERT_TRUE(loop.runUntil([&] { return first.done(); }));
    EXPECT_EQ(seen.read([](Seen& s) { return s.auth; }), token);
    // A space cannot stand in a request line as it is, so it is encoded for sending, and the
    // server reads back the path as it was given.
    EXPECT_EQ(seen.read([](Seen& s) { return s.path; }), "/echo/a b.json");
    // The extra query has its own field in the request, apart from the address, and must arrive
    // together with the auth parameter instead of replacing it.
    client.send(http::Request{http::Method::Get,
                              server.url("/echo/k.json"),
                              {},
                              {},
                              http::Delivery::MainThread,
                              "key=wijk-local"},
                recordDone(second), recordFail(second));
    ASSERT_TRUE(loop.runUntil([&] { return second.done(); }));
    EXPECT_EQ(seen.read([](Seen& s) { return s.auth; }), token);
    EXPECT_EQ(seen.read([](Seen& s) { return s.query; }), "wijk-local");
    // A base address with a user name and password for the server in it.
    Outcome third;
    std::string withPassword = server.url("/echo/u.json");
    // The name and password go right after "://", where an address holds them; the request must
    // still reach the same path.
    withPassword.insert(withPassword.find("://") + 3, "bob:pw-in-url@");
    client.get(withPassword, recordDone(third), recordFail(third));
    ASSERT_TRUE(loop.runUntil([&] { return third.done(); }));
    EXPECT_EQ(seen.read([](Seen& s) { return s.path; }), "/echo/u.json");

    EXPECT_TRUE(capture.contains("/echo/a b.json")) << "requests are logged, by address";
    for (const auto& line : capture.lines()) {
        EXPECT_EQ(line.find("secret-payload"), std::string::npos) << line;
        EXPECT_EQ(line.find("wijk-local"), std::string::npos) << line;
        EXPECT_EQ(line.find("pw-in-url"), std::string::npos) << line;
    }
    // The level is shared by the whole process, so it is set back for the tests that follow.
    engine::log::setLevel("info");
}

TEST_F(ClientTest, should_reuse_one_connection_for_requests_in_a_row) {
    for (int i = 0; i < 3; ++i) {
        Outcome o;
        client.get(server.url("/echo/k.json"), recordDone(o), recordFail(o));
        // Each request ends before the next one starts, so the connection is free to be used
        // again; requests running at the same time could need more than one.
        ASSERT_TRUE(loop.runUntil([&] { return o.done(); }));
    }
    std::lock_guard<std::mutex> lock(seen.m);
    ASSERT_EQ(seen.remotePorts.size(), 3u);
    EXPECT_EQ(std::set<int>(seen.remotePorts.begin(), seen.remotePorts.end()).size(), 1u);
}

TEST_F(ClientTest, should_run_worker_delivered_callbacks_without_deliver) {
    std::mutex m;
    std::condition_variable cv;
    std::optional<std::thread::id> thread;
    http::Request r{http::Method::Get, server.url("/quick"), {}, {}, http::Delivery::Worker};
    client.send(r,
                [&](const http::Response&) {
                    // The callback runs on a worker, so thread is written under the lock that the
                    // wait below holds when it reads it.
                    std::lock_guard<std::mutex> lock(m);
                    thread = std::this_thread::get_id();
                    cv.notify_all();
                },
                {});
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return thread.has_value(); }));
    EXPECT_NE(*thread, std::this_thread::get_id());
    lock.unlock();
    // The answer does not enter the queue for deliver(), so the ready count is 0 once the request
    // has finished.
    EXPECT_TRUE(client.waitForAnswers(10s));
    EXPECT_EQ(client.readyCount(), 0u);
}

TEST_F(ClientTest, should_drop_pending_callbacks_when_destroyed) {
    // Atomic, because a callback that ran against expectation could do so on another thread.
    std::atomic<int> calls{0};
    {
        http::Client shortLived;
        shortLived.get(
            server.url("/quick"), [&](const http::Response&) { ++calls; },
            [&](const std::string&) { ++calls; });
        ASSERT_TRUE(shortLived.waitForAnswers(10s));
        shortLived.get(
            server.url("/held"), [&](const http::Response&) { ++calls; },
            [&](const std::string&) { ++calls; });
        ASSERT_TRUE(gate.waitForVisitor());
        EXPECT_EQ(shortLived.readyCount(),
                  1u);  // the quick answer waits for deliver(), the held one is in flight
        EXPECT_EQ(shortLived.inFlight(), 1u);
    }
    // Opened only after the client is gone, so the held answer comes too late for it and must
    // reach no callback.
    gate.release();
    EXPECT_EQ(calls.load(), 0);
}

TEST_F(ClientTest, should_send_game_requests_through_the_default_client_only_when_one_is_set) {
    engine::log::Capture capture;
    // With no default client the call is logged and dropped; neither callback runs, as the check
    // of none.done() at the end shows.
    http::setDefaultClient(nullptr);
    Outcome none;
    http::get(server.url("/quick"), recordDone(none), recordFail(none));
    EXPECT_TRUE(capture.contains("no client is set"));
    EXPECT_EQ(client.inFlight(), 0u);

    http::setDefaultClient(&client);
    Outcome got, stored, removed;
    http::get(server.url("/echo/g.json"), recordDone(got), recordFail(got));
    http::put(server.url("/echo/p.json"), "1", recordDone(stored), recordFail(stored));
    http::del(server.url("/echo/d.json"), recordDone(removed), recordFail(removed));
    EXPECT_TRUE(loop.runUntil([&] { return got.done() && stored.done() && removed.done(); }));
    // The default client is a plain pointer to the fixture's client, so it is cleared before that
    // object is destroyed. The wait above uses EXPECT and not ASSERT, so this line is reached even
    // when the wait fails.
    http::setDefaultClient(nullptr);
    EXPECT_FALSE(none.done());
    EXPECT_TRUE(got.response && stored.response && removed.response);
}

}  // namespace
