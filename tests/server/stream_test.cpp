// Event streams (GET with Accept: text/event-stream): the first event, put and patch events for
// writes at, above, below and beside the stream's path, order and completeness under concurrent
// writes, the rules, keep-alives, slow readers and streams the client closes.

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "cloud_fixture.hpp"
#include "raw_http.hpp"
#include "server/lib/tokens.hpp"

namespace cloudtest {
namespace {

using nlohmann::json;

// Opens event streams on a test server over raw sockets and checks what they deliver against
// writes made through an ordinary client. Bytes go from the socket into raw_, lose their HTTP
// chunking on the way to body_, and leave as one Event per blank-line-ended block. A reader's
// status() has to run before its first next(), since it takes the response head off the buffer.
// The free change() skips keep-alives and reports a missing event, while applyEvent() folds puts
// and patches into a local model that should match what a plain GET answers.
struct Event {
    std::string type;
    json data;  // {"path": ..., "data": ...}, or null for a keep-alive
};

// One stream over a raw connection: its status, then its events as they come (chunks undone).
class EventReader {
public:
    // The receive buffer is set before the request goes out, so a small one is in force when the
    // answer starts to arrive. With 0 the system's own size stays.
    EventReader(int port, const std::string& target, int receiveBuffer = 0) : conn_(port) {
        if (receiveBuffer > 0) setsockopt(conn_.fd(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        conn_.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n");
    }

    // The answer's status and head (the head's end read; a refusal's body left in raw_).
    int status(std::string* head = nullptr) {
        // The ten seconds bound each read, not the whole head. A timeout and a connection closed
        // early both give -1, so a failed status check does not tell them apart.
        while (raw_.find("\r\n\r\n") == std::string::npos)
            if (!readSome(std::chrono::seconds(10))) return -1;
        std::size_t end = raw_.find("\r\n\r\n");
        if (head) *head = raw_.substr(0, end);
        // In "HTTP/1.1 200 OK" the code is the three characters from offset 9.
        int code = std::stoi(raw_.substr(9, 3));
        // Only the head and its blank line go. Bytes of the first chunk may have come in the same
        // read and must stay, and a head left here would make unchunk() fail when it parses
        // "HTTP/1.1 ..." as a hexadecimal size.
        raw_.erase(0, end + 4);
        return code;
    }

    // Hands out one event per call and keeps later ones in body_. Buffered events are looked for
    // before the time left is checked, so an event already received is returned even with a limit
    // of zero. Nothing is returned on a timeout or when the connection ends.
    std::optional<Event> next(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            unchunk();
            // A blank line ends an event. Chunk borders need not fall there: half an event stays
            // in body_ until later chunks complete it, and two events in one chunk are given out
            // by two calls.
            if (std::size_t end = body_.find("\n\n"); end != std::string::npos) {
                std::string text = body_.substr(0, end);
                body_.erase(0, end + 2);
                Event e;
                std::istringstream lines(text);
                for (std::string line; std::getline(lines, line);) {
                    if (line.rfind("event: ", 0) == 0) e.type = line.substr(7);
                    if (line.rfind("data: ", 0) == 0) e.data = json::parse(line.substr(6));
                }
                return e;
            }
            // Recomputed on each pass, so a server that trickles bytes cannot stretch the limit.
            // Less than a millisecond left rounds down to 0 and counts as expired.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readSome(left)) return std::nullopt;
        }
    }

    // The next event that is not a keep-alive.
    std::optional<Event> change() {
        // The count stops a stream that sends nothing but keep-alives from holding the test
        // forever. Each next() has its own ten seconds, so keep-alives do extend the total wait.
        for (int i = 0; i < 1000; ++i) {
            auto e = next();
            if (!e || e->type != "keep-alive") return e;
        }
        return std::nullopt;
    }

    RawConnection& connection() { return conn_; }

private:
    // Waits for one batch of bytes and appends it to raw_. False covers a timeout, an error and
    // the peer's orderly close (recv returning 0), so callers learn only that no more bytes came.
    bool readSome(std::chrono::milliseconds limit) {
        pollfd p{conn_.fd(), POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
        char buffer[65536];
        ssize_t n = recv(conn_.fd(), buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        raw_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    // Moves every complete chunk from raw_ to body_ and leaves a partial one for the next read.
    // For "5\r\nhello\r\n" the size line ends at 1 and the size is 5, so 1 + 2 + 5 + 2 = 10 bytes
    // must be there before the 5 from offset 3 are taken. The closing chunk of size 0 adds
    // nothing.
    void unchunk() {
        for (;;) {
            std::size_t line = raw_.find("\r\n");
            if (line == std::string::npos) return;
            std::size_t size = std::stoul(raw_.substr(0, line), nullptr, 16);
            if (raw_.size() < line + 2 + size + 2) return;
            body_ += raw_.substr(line + 2, size);
            raw_.erase(0, line + 2 + size + 2);
        }
    }

    // Bytes as received wait in raw_, and chunk contents not yet given out as events wait in
    // body_.
    RawConnection conn_;
    std::string raw_, body_;
};

// Applies a put or patch event to a copy of the stream's value.
void applyEvent(json& value, const Event& e) {
    // Walks to the node at a path and creates what is missing. Empty keys are skipped, so "/" is
    // the root itself. A number or null in the way becomes an object first, as a write below a
    // plain value does to the stored tree.
    auto at = [&value](const std::string& path) -> json& {
        json* node = &value;
        std::istringstream keys(path);
        for (std::string key; std::getline(keys, key, '/');)
            if (!key.empty()) {
                if (!node->is_object()) *node = json::object();
                node = &(*node)[key];
            }
        return *node;
    };
    // Needs the data of a put or patch. The null data of a keep-alive or cancel has no path to
    // read and throws here.
    std::string path = e.data["path"];
    // A null is stored as null, not removed. Callers that compare with a GET after a deletion have
    // to drop such children themselves.
    if (e.type == "put") at(path) = e.data["data"];
    // Patch keys may be paths: with path "/" and key "r1/n" the walk gets "//r1/n" and ends at n
    // inside r1, leaving r1's other children alone.
    if (e.type == "patch")
        for (auto& [key, v] : e.data["data"].items()) at(path + "/" + key) = v;
}

Event change(EventReader& r) {
    auto e = r.change();
    // A fatal ASSERT cannot be used in a function that returns a value. The empty Event returned
    // after a failure lets the caller's comparisons fail too, without reading an absent optional.
    EXPECT_TRUE(e) << "no event came";
    return e.value_or(Event{});
}

class CloudStreams : public CloudServerTest {
protected:
    void adjust(cloud::ServerOptions& o) override { o.durableWrites = false; }
};

TEST_F(CloudStreams, should_tell_the_value_then_each_write_at_above_below_and_never_beside_the_path) {
    client().put("/game/rooms.json", R"({"r0": 0})");
    EventReader stream(port(), "/game/rooms.json");
    std::string head;
    ASSERT_EQ(stream.status(&head), 200);
    EXPECT_NE(head.find("Content-Type: text/event-stream"), std::string::npos) << head;
    Event first = change(stream);
    EXPECT_EQ(first.type, "put");
    EXPECT_EQ(first.data, json({{"path", "/"}, {"data", {{"r0", 0}}}}));

    struct Case {
        std::string method, path, body;
        std::string type;  // "" for a write the stream does not hear of
        json event;
    };
    // The rows share one stream and build on each other's state, so their order matters. A patch
    // above the path is cut down to what lies under it: "rooms/r3" and "other" become just r3.
    // Writes that all fall under /a are told relative to /a, and one that replaces the whole value
    // arrives as a put. The last row is a heard write, which is what proves the unheard POST
    // before it.
    const std::vector<Case> cases = {
        {"PUT", "/game/rooms/r1", R"({"n": 1})", "put", {{"path", "/r1"}, {"data", {{"n", 1}}}}},
        {"PUT", "/game/rooms/r1/n", "2", "put", {{"path", "/r1/n"}, {"data", 2}}},
        {"PUT", "/game/rooms/a%20b", "true", "put", {{"path", "/a b"}, {"data", true}}},
        {"DELETE", "/game/rooms/a%20b", "", "put", {{"path", "/a b"}, {"data", nullptr}}},
        {"PATCH", "/game/rooms", R"({"r2": {"n": 3}, "r1/n": null})", "patch",
         {{"path", "/"}, {"data", {{"r2", {{"n", 3}}}, {"r1/n", nullptr}}}}},
        {"PUT", "/game/other", "5", "", {}},
        {"PUT", "/game/roomsX", "5", "", {}},
        {"PATCH", "/game", R"({"rooms/r3": 1, "other": 6})", "patch", {{"path", "/"}, {"data", {{"r3", 1}}}}},
        {"PATCH", "/", R"({"game/rooms/a/b": 1, "game/rooms/a/c": 2})", "patch",
         {{"path", "/a"}, {"data", {{"b", 1}, {"c", 2}}}}},
        {"PUT", "/game", R"({"rooms": {"z": true}, "y": 2})", "put", {{"path", "/"}, {"data", {{"z", true}}}}},
        {"PATCH", "/", R"({"game/rooms": 7, "elsewhere": 1})", "put", {{"path", "/"}, {"data", 7}}},
        {"PUT", "/", R"({"game": {"x": 1}})", "put", {{"path", "/"}, {"data", nullptr}}},
        {"POST", "/elsewhere", "1", "", {}},
        {"PUT", "/game/rooms", R"({"last": 1})", "put", {{"path", "/"}, {"data", {{"last", 1}}}}},
    };
    for (const Case& c : cases) {
        Answer a = client().send(c.method, c.path + ".json", c.body);
        ASSERT_EQ(a.status, 200) << c.method << " " << c.path << " " << a.body;
        if (c.type.empty()) continue;  // the next event must come from the next write
        Event e = change(stream);
        EXPECT_EQ(e.type, c.type) << c.method << " " << c.path;
        EXPECT_EQ(e.data, c.event) << c.method << " " << c.path << " " << c.body;
    }
}

// The same for a plain stream and for one through a query (which reads its answer again after
// commits instead of passing their writes on).
class CloudStreamOrder : public CloudStreams, public ::testing::WithParamInterface<std::string> {};
// The parameter is appended to the target. A limit of 10 exceeds the six writers' keys, so the
// query's window holds every counter and both variants can be checked against the same model.
INSTANTIATE_TEST_SUITE_P(PlainAndQuery, CloudStreamOrder, ::testing::Values("", "?orderBy=%22$key%22&limitToLast=10"));

TEST_P(CloudStreamOrder, should_show_every_commit_in_order_and_never_an_older_state_under_concurrent_writes) {
    constexpr int kWriters = 6, kWrites = 150;
    // -1 means nothing answered yet, the same value used for a counter missing from the model. The
    // vector gets its size here because atomics cannot be moved by a later growth.
    std::vector<std::atomic<int>> answered(kWriters);  // the last value each writer had answered
    for (auto& a : answered) a = -1;
    std::atomic<bool> halfway{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            CloudClient c(port());
            const std::string key = "w" + std::to_string(w);
            // Writer 0 sends w0 = 0, then w0 = {"v": 1}, then w0/v = 2, then w0 = 3 and so on. The
            // number grows with every write whatever its shape, which makes an older state
            // recognisable.
            for (int i = 0; i < kWrites; ++i) {
                // Plain puts, puts above (the whole record) and multi-path updates, in turn.
                Answer a = i % 3 == 0   ? c.put("/counts/" + key + ".json", std::to_string(i))
                           : i % 3 == 1 ? c.put("/counts/" + key + ".json", json{{"v", i}}.dump())
                                        : c.patch("/counts.json", json{{key + "/v", i}}.dump());
                // A failed ASSERT here returns from this thread's lambda only; the other writers
                // and the main thread go on.
                ASSERT_EQ(a.status, 200) << a.body;
                answered[w] = i;
                // Set once writer 0 has its write 50 of 150 answered, so the stream opens after a
                // good many commits and with writes still likely to come. The main thread's wait
                // for it is bounded in case this writer fails first.
                if (w == 0 && i == kWrites / 3) halfway = true;
            }
        });
    for (int i = 0; i < 100000 && !halfway; ++i) std::this_thread::yield();

    std::vector<int> before(kWriters);
    // Taken before the stream is requested: a write answered by now has to be in the first event.
    // Taken afterwards, it could count a write that rightly arrives as a later event.
    for (int w = 0; w < kWriters; ++w) before[w] = answered[w];
    EventReader stream(port(), "/counts.json" + GetParam());
    ASSERT_EQ(stream.status(), 200);
    // With all writers done, the GET below reads the end state. Events sent meanwhile wait unread.
    for (auto& t : writers) t.join();
    const json final = client().get("/counts.json" + GetParam()).json();

    // Reads a counter in either of its shapes: 3 gives 3, {"v": 4} gives 4, anything else gives
    // -1.
    auto valueOf = [](const json& v) { return v.is_object() ? v.value("v", -1) : v.is_number() ? v.get<int>() : -1; };
    json model;
    std::vector<int> seen(kWriters, -1);
    bool firstEvent = true;
    // At most 6 * 150 + 1 = 901 events are read, one for the initial value and one for each write.
    // The loop ends as soon as the model matches the final answer.
    for (int events = 0; events < kWriters * kWrites + 1 && model != final; ++events) {
        auto e = stream.change();
        ASSERT_TRUE(e) << "events stopped before the last write was shown: " << model.dump();
        applyEvent(model, *e);
        for (int w = 0; w < kWriters; ++w) {
            const std::string key = "w" + std::to_string(w);
            int now = model.is_object() && model.contains(key) ? valueOf(model[key]) : -1;
            if (firstEvent) {
                EXPECT_GE(now, before[w]) << "an answered write is missing from the first event";
            }
            // Equality is allowed because each event makes the loop look at all counters, while it
            // may have changed only one.
            EXPECT_GE(now, seen[w]) << "an older state came after a newer one for " << key;
            seen[w] = now;
        }
        firstEvent = false;
    }
    EXPECT_EQ(model, final);
    // The last write is 149, and 149 % 3 is 2, so it came in as a patch of "v".
    for (int w = 0; w < kWriters; ++w) EXPECT_EQ(seen[w], kWrites - 1);
}

TEST_F(CloudStreams, should_free_a_stream_the_client_closes_and_keep_the_others) {
    auto kept = std::make_unique<EventReader>(port(), "/a.json");
    auto closed = std::make_unique<EventReader>(port(), "/a/b.json");
    ASSERT_EQ(kept->status(), 200);
    ASSERT_EQ(closed->status(), 200);
    ASSERT_TRUE(change(*kept).type == "put" && change(*closed).type == "put");
    // Both are registered once their first events have come.
    EXPECT_EQ(openStreams(), 2u);
    closed.reset();
    // The server learns of the closed socket on its own time, so the count is polled for about two
    // seconds.
    for (int i = 0; i < 2000 && openStreams() != 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(openStreams(), 1u);
    client().put("/a/b.json", "1");
    // The write hits the very path the closed stream watched; the stream on /a hears of it as /b.
    EXPECT_EQ(change(*kept).data, json({{"path", "/b"}, {"data", 1}}));
    // A server that stops ends its streams (and does not wait for their clients).
    stopServer();
    EXPECT_TRUE(kept->connection().closedByPeer(std::chrono::seconds(20)));
}

TEST_F(CloudStreams, should_keep_showing_the_answer_of_a_query_or_a_shallow_read) {
    client().put("/scores.json", R"({"a": 1, "b": 2, "c": 3, "d": {"deep": 1}})");
    struct Write {
        std::string method, path, body;
        bool heard;  // the window or the shallow answer changes
    };
    struct Case {
        std::string query;
        std::vector<Write> writes;
    };
    // The writes of a row run in order on the same data. In the third row the window is a and b:
    // a/x turns a from 1 into an object, which a shallow answer shows differently, a/y then
    // changes nothing visible, c lies outside the first two keys, and deleting b lets c in.
    const std::vector<Case> cases = {
        {"orderBy=%22$value%22&limitToLast=2&endAt=10",
         {{"PUT", "/scores/e", "4", true},            // enters, c leaves: both in one event
          {"PUT", "/scores/a", "0", false},           // below the window
          {"PUT", "/scores/c", "5", true},            // changes inside the window
          {"PUT", "/scores/c", "11", true},           // past endAt: leaves, e comes back
          {"PATCH", "/scores", R"({"e": 6, "b": 9})", true},
          {"DELETE", "/scores/b", "", true},
          {"PUT", "/scores", "7", true}}},            // no longer an object
        {"orderBy=%22$key%22&startAt=%22b%22&limitToFirst=2",
         {{"PUT", "/scores/a", "8", false}, {"PUT", "/scores/b/x", "1", true}, {"DELETE", "/scores/b", "", true}}},
        {"orderBy=%22$key%22&limitToFirst=2&shallow=true",
         {{"PUT", "/scores/a/x", "1", true}, {"PUT", "/scores/a/y", "1", false}, {"PUT", "/scores/c", "0", false},
          {"DELETE", "/scores/b", "", true}}},
        {"shallow=true",
         {{"PUT", "/scores/d/deeper", "2", false}, {"DELETE", "/scores/a", "", true}, {"PUT", "/scores/z", "{\"y\": 1}", true}}},
    };
    for (const Case& c : cases) {
        // Puts back the data the previous row changed, before the new stream reads its first
        // value.
        client().put("/scores.json", R"({"a": 1, "b": 2, "c": 3, "d": {"deep": 1}})");
        const std::string target = "/scores.json?" + c.query;
        EventReader stream(port(), target);
        ASSERT_EQ(stream.status(), 200) << c.query;
        Event first = change(stream);
        EXPECT_EQ(first.type, "put");
        json model = first.data["data"];
        EXPECT_EQ(model, client().get(target).json()) << c.query;
        for (const Write& w : c.writes) {
            ASSERT_EQ(client().send(w.method, w.path + ".json", w.body).status, 200) << w.path;
            if (!w.heard) continue;  // the next event must come from the next write
            Event e = change(stream);
            json at = model;
            applyEvent(at, e);
            model = std::move(at);
            // A removed child is shown as null; the answer leaves it out.
            if (model.is_object())
                for (auto it = model.begin(); it != model.end();) it = it->is_null() ? model.erase(it) : std::next(it);
            // A GET with the same query is the reference, so the expected answers need no copy in
            // the table. Nothing else writes meanwhile.
            EXPECT_EQ(model, client().get(target).json()) << c.query << " after " << w.method << " " << w.path;
        }
    }
}

TEST_F(CloudStreams, should_refuse_parameters_a_stream_does_not_take_naming_them) {
    httplib::Client http("127.0.0.1", port());
    for (const char* target : {"/a.json?print=pretty", "/a.json?orderBy=%22$value%22&shallow=true",
                               "/a.json?limitToFirst=0"}) {
        auto r = http.Get(target, {{"Accept", "text/event-stream"}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400) << target;
        EXPECT_NE(r->body.find("error"), std::string::npos) << r->body;
    }
    auto r = http.Get("/a.json?print=pretty", {{"Accept", "text/event-stream"}});
    EXPECT_NE(r->body.find("print is not supported on streams"), std::string::npos) << r->body;
}

// Keep-alives every 20 ms, and a reader cut off once 64 KB wait for it; the log captured.
class CloudStreamLimits : public CloudServerLogTest {
protected:
    void adjust(cloud::ServerOptions& o) override {
        o.durableWrites = false;
        o.streamKeepAlive = std::chrono::milliseconds(20);
        o.streamMaxUnsentBytes = 64 << 10;
    }
};

TEST_F(CloudStreamLimits, should_send_keep_alives_while_nothing_changes) {
    EventReader stream(port(), "/quiet.json");
    ASSERT_EQ(stream.status(), 200);
    EXPECT_EQ(stream.next()->type, "put");
    // Two in a row show that the keep-alive repeats and is not a single event after the first
    // value.
    for (int i = 0; i < 2; ++i) {
        auto e = stream.next();
        ASSERT_TRUE(e);
        EXPECT_EQ(e->type, "keep-alive");
        EXPECT_TRUE(e->data.is_null());
    }
}

TEST_F(CloudStreamLimits, should_cut_off_a_reader_that_falls_too_far_behind) {
    EventReader slow(port(), "/big.json", 4096);  // never read past its head
    ASSERT_EQ(slow.status(), 200);
    EventReader fast(port(), "/other.json");
    ASSERT_EQ(fast.status(), 200);
    for (int i = 0; i < 2000 && openStreams() == 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(openStreams(), 2u);
    // With its quotes the value is 32770 bytes, so two such events waiting come to 65540, just
    // over the limit of 65536.
    const std::string value = json(std::string(32 << 10, 'x')).dump();
    // Past the kernel's buffers the reader's events pile up in the server, until it is cut off.
    for (int i = 0; i < 2000 && openStreams() == 2; ++i) ASSERT_EQ(client().put("/big/v.json", value).status, 200);
    EXPECT_EQ(openStreams(), 1u);
    EXPECT_TRUE(slow.connection().closedByPeer(std::chrono::seconds(20)));
    EXPECT_NE(log().find("an event stream of /big was cut off"), std::string::npos);
    client().put("/other.json", "1");  // the other stream goes on
    // This stream's initial value has not been read yet, so it comes first and the write just made
    // comes second.
    EXPECT_EQ(change(fast).type, "put");
    EXPECT_EQ(change(fast).data, json({{"path", "/"}, {"data", 1}}));
}

// The rules judge a stream as a read.
class CloudStreamRules : public CloudStreams {
protected:
    void adjust(cloud::ServerOptions& o) override {
        std::ofstream(rulesDir_.path() + "/rules.json")
            << R"({"rules": {"open": {".read": true, ".write": true}, "mine": {".read": "auth != null"},
                   "doors": {".write": true, "$d": {".read": "data.child('open').val() == true"}}}})";
        // The ofstream above is a temporary that is destroyed at the end of its statement, so the
        // rules are flushed and closed before the path is handed on.
        o.rulesFile = rulesDir_.path() + "/rules.json";
    }
    testsupport::TempDir rulesDir_;
};

TEST_F(CloudStreamRules, should_refuse_a_stream_the_rules_would_not_let_be_read) {
    const std::string player = client().post("/v1/accounts:signUp?key=K", "{}").json()["idToken"];
    struct Case {
        std::string target;
        int status;
    };
    // Without a token a refusal is 401; with a valid one that the rules still turn down it is 403.
    // The root has no read rule, so being signed in does not open it.
    for (const Case& c : {Case{"/mine.json", 401}, Case{"/.json?auth=" + player, 403}, Case{"/mine.json?auth=" + player, 200},
                          Case{"/open/x.json", 200}}) {
        EventReader stream(port(), c.target);
        EXPECT_EQ(stream.status(), c.status) << c.target;
    }
}

TEST_F(CloudStreamRules, should_cancel_a_stream_once_the_data_a_rule_reads_stops_allowing_it) {
    ASSERT_EQ(client().put("/doors.json", R"({"d1": {"open": true, "n": 0}, "d2": {"open": true}})").status, 200);
    EventReader d1(port(), "/doors/d1.json"), d2(port(), "/doors/d2.json");
    ASSERT_EQ(d1.status(), 200);
    ASSERT_EQ(d2.status(), 200);
    EXPECT_EQ(change(d1).data["data"], json({{"open", true}, {"n", 0}}));
    // Takes the initial value off d2, so that its next event is the write made after d1 has ended.
    change(d2);
    ASSERT_EQ(client().put("/doors/d1/n.json", "1").status, 200);  // still allowed: told
    EXPECT_EQ(change(d1).data, json({{"path", "/n"}, {"data", 1}}));
    // The write that closes the door is not shown to the stream it shuts out: it is cancelled.
    ASSERT_EQ(client().patch("/doors/d1.json", R"({"open": false, "n": 2})").status, 200);
    // Both changes were one commit, so an event showing n = 2 here would mean that data had been
    // told after the door closed.
    Event e = change(d1);
    EXPECT_EQ(e.type, "cancel");
    EXPECT_TRUE(e.data.is_null());
    EXPECT_TRUE(d1.connection().closedByPeer(std::chrono::seconds(20)));
    ASSERT_EQ(client().put("/doors/d2/n.json", "1").status, 200);  // the other door's stream goes on
    EXPECT_EQ(change(d2).data, json({{"path", "/n"}, {"data", 1}}));
    EXPECT_EQ(EventReader(port(), "/doors/d1.json").status(), 401);
}

TEST_F(CloudStreamRules, should_revoke_a_stream_when_its_token_expires) {
    const std::string uid = client().post("/v1/accounts:signUp?key=K", "{}").json()["localId"];
    // Signing with the secret from the server's own data folder makes these tokens ones the server
    // accepts, with an issue time of the test's choosing.
    cloud::TokenSigner signer(cloud::TokenSigner::loadOrCreateSecret(dataDir() + "/token-secret"));
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // Issued so that it expires within a second or two; the other one is good for an hour.
    const std::string ending = signer.issue(uid, now + 1 - cloud::TokenSigner::kLifetimeSeconds);
    const std::string lasting = signer.issue(uid, now);
    EventReader revoked(port(), "/mine.json?auth=" + ending), kept(port(), "/mine.json?auth=" + lasting);
    ASSERT_EQ(revoked.status(), 200);
    ASSERT_EQ(kept.status(), 200);
    EXPECT_EQ(change(revoked).type, "put");
    EXPECT_EQ(change(kept).type, "put");
    // No write is made here: the passing of time alone has to bring this event.
    Event e = change(revoked);
    EXPECT_EQ(e.type, "auth_revoked");
    // The data is a bare JSON string, not an object with a path, so applyEvent() could not take
    // it.
    EXPECT_EQ(e.data, "credential is no longer valid");
    EXPECT_TRUE(revoked.connection().closedByPeer(std::chrono::seconds(20)));
    EXPECT_EQ(openStreams(), 1u);
}

}  // namespace
}  // namespace cloudtest
