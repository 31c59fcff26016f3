// The realtime database's WebSocket endpoint (/.ws) spoken to frame by frame: what the client
// library's own test cannot make happen at will (a token that ends, hostile messages, the
// transport's hand-over).

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <fstream>
#include <thread>

#include "cloud_fixture.hpp"
#include "raw_http.hpp"
#include "server/lib/tokens.hpp"
#include "server/lib/ws_protocol.hpp"

namespace cloudtest {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using nlohmann::json;

// A WebSocket client that reads with a deadline: next() gives the next whole message, or null once
// the connection has closed or nothing came within the time.
class WsClient {
public:
    // origin: sent as a web page's browser would ("" sends none). Throws when the handshake fails.
    explicit WsClient(int port, const std::string& origin = "") : ws_(io_) {
        net::ip::tcp::resolver resolver(io_);
        net::connect(ws_.next_layer(), resolver.resolve("127.0.0.1", std::to_string(port)));
        if (!origin.empty())
            ws_.set_option(websocket::stream_base::decorator(
                [origin](websocket::request_type& req) { req.set(beast::http::field::origin, origin); }));
        ws_.handshake("127.0.0.1:" + std::to_string(port), "/.ws?v=5&ns=wijk");
    }

    // In the library's frames: one past a frame's size goes as its count of frames, then the pieces.
    void send(const json& message) {
        for (const std::string& frame : cloud::ws::splitFrames(message.dump())) ws_.write(net::buffer(frame));
    }
    void sendText(const std::string& text) { ws_.write(net::buffer(text)); }
    void request(int r, const std::string& action, const json& body) {
        send({{"t", "d"}, {"d", {{"r", r}, {"a", action}, {"b", body}}}});
    }

    // A message in several frames is joined (see WsFrames for the joining itself).
    json next(std::chrono::milliseconds within = std::chrono::seconds(5)) {
        std::string message;
        for (int frames = 0; frames < 100000; ++frames) {
            std::string frame = nextFrame(within);
            if (frame.empty()) return nullptr;
            if (joiner_.add(std::move(frame), message) == cloud::ws::FrameJoiner::Got::message) return json::parse(message);
        }
        return nullptr;
    }

    // The next frame's text; "" once the connection has closed or nothing came within the time.
    std::string nextFrame(std::chrono::milliseconds within) {
        beast::flat_buffer buffer;
        beast::error_code ec;
        bool done = false;
        ws_.async_read(buffer, [&](beast::error_code e, std::size_t) {
            ec = e;
            done = true;
        });
        io_.restart();
        io_.run_for(within);
        if (!done) {
            beast::get_lowest_layer(ws_).cancel();
            io_.restart();
            io_.run();
            return "";
        }
        if (ec) return "";
        return beast::buffers_to_string(buffer.data());
    }

    // The answer to request r, skipping the pushes before it (kept in pushes).
    json answer(int r) {
        for (int i = 0; i < 50; ++i) {
            json m = next();
            if (m.is_null()) return nullptr;
            if (m["t"] == "d" && m["d"].contains("r") && m["d"]["r"] == r) return m["d"]["b"];
            pushes.push_back(m);
        }
        return nullptr;
    }
    std::vector<json> pushes;

private:
    net::io_context io_;
    websocket::stream<net::ip::tcp::socket> ws_;
    cloud::ws::FrameJoiner joiner_{64u << 20};
};

class CloudWs : public CloudServerTest {
protected:
    void adjust(cloud::ServerOptions& o) override {
        std::string file = rulesDir_.path() + "/rules.json";
        std::ofstream(file) << R"({"rules": {"$uid": {".read": "auth.uid == $uid", ".write": "auth.uid == $uid"}}})";
        o.rulesFile = file;
        o.corsOrigins = {"https://console.example"};
    }
    struct Player {
        std::string uid, token;
    };
    Player signUp() {
        json made = client().post("/v1/accounts:signUp?key=K", "{}").json();
        return {made["localId"], made["idToken"]};
    }
    testsupport::TempDir rulesDir_;
};

TEST_F(CloudWs, should_greet_answer_pings_and_refuse_what_it_cannot_take) {
    WsClient ws(port());
    json hello = ws.next();
    ASSERT_TRUE(hello.is_object());
    EXPECT_EQ(hello["t"], "c");
    EXPECT_EQ(hello["d"]["t"], "h");
    EXPECT_EQ(hello["d"]["d"]["v"], "5");
    EXPECT_TRUE(hello["d"]["d"]["ts"].is_number_integer());

    ws.send({{"t", "c"}, {"d", {{"t", "p"}, {"d", json::object()}}}});
    EXPECT_EQ(ws.next()["d"]["t"], "o");
    ws.sendText("0");  // the library's keep-alive: no answer
    ws.request(1, "auth", {{"cred", "a.b.c"}});
    EXPECT_EQ(ws.answer(1)["s"], "invalid_token");
    ws.request(2, "nonsense", json::object());
    EXPECT_EQ(ws.answer(2)["s"], "invalid_request");
    ws.request(3, "p", {{"p", "/a/../b"}, {"d", 1}});  // a path the REST core refuses
    json bad = ws.answer(3);
    EXPECT_NE(bad["s"], "ok") << bad;
    // A web page of a site not allowed by --cors-origin gets no WebSocket.
    EXPECT_THROW(WsClient(port(), "https://elsewhere.example"), boost::system::system_error);
    WsClient allowed(port(), "https://console.example");
    EXPECT_EQ(allowed.next()["d"]["t"], "h");
    // What is no message of the protocol closes the connection.
    ws.sendText("{not json");
    EXPECT_TRUE(ws.next().is_null());
}

TEST_F(CloudWs, should_judge_requests_by_the_rules_with_the_token_it_was_given) {
    Player ann = signUp(), bob = signUp();
    WsClient ws(port());
    ws.next();
    ws.request(1, "p", {{"p", ann.uid + "/x"}, {"d", 1}});
    EXPECT_EQ(ws.answer(1)["s"], "permission_denied");  // no token yet
    ws.request(2, "auth", {{"cred", ann.token}});
    ASSERT_EQ(ws.answer(2)["s"], "ok");
    ws.request(3, "p", {{"p", ann.uid + "/x"}, {"d", 1}});
    EXPECT_EQ(ws.answer(3)["s"], "ok");
    ws.request(4, "q", {{"p", "/" + bob.uid}, {"h", ""}});
    EXPECT_EQ(ws.answer(4)["s"], "permission_denied");
    ws.request(5, "g", {{"p", "/" + ann.uid}, {"q", json::object()}});
    json got = ws.answer(5);
    EXPECT_EQ(got["s"], "ok");
    EXPECT_EQ(got["d"], json({{"x", 1}}));
    EXPECT_EQ(client().get("/" + ann.uid + "/x.json?auth=" + ann.token).body, "1");
}

TEST_F(CloudWs, should_push_the_listened_value_before_the_answers_and_tell_when_the_token_ends) {
    Player ann = signUp();
    // A token of ann's with a second left, signed with the cloud's own secret.
    cloud::TokenSigner signer(readFile(dataDir() + "/token-secret"));
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string ending = signer.issue(ann.uid, now + 2 - cloud::TokenSigner::kLifetimeSeconds);
    WsClient ws(port());
    ws.next();
    ws.request(1, "auth", {{"cred", ending}});
    ASSERT_EQ(ws.answer(1)["s"], "ok");
    ws.request(2, "q", {{"p", "/" + ann.uid}, {"h", ""}});
    ASSERT_EQ(ws.answer(2)["s"], "ok");
    ASSERT_EQ(ws.pushes.size(), 1u);  // the value first, then the answer
    EXPECT_EQ(ws.pushes[0]["d"]["a"], "d");
    EXPECT_EQ(ws.pushes[0]["d"]["b"]["d"], nullptr);
    ws.pushes.clear();
    ws.request(3, "p", {{"p", "/" + ann.uid + "/y"}, {"d", 2}});
    ASSERT_EQ(ws.answer(3)["s"], "ok");
    ASSERT_EQ(ws.pushes.size(), 1u);  // the write's event came before its answer
    EXPECT_EQ(ws.pushes[0]["d"]["b"], json({{"p", ann.uid + "/y"}, {"d", 2}}));
    // The token's end is told once, as the hosted service tells it; writes are then nobody's.
    json told;
    for (int i = 0; i < 10 && !(told.is_object() && told["d"].value("a", "") == "ac"); ++i) told = ws.next();
    ASSERT_TRUE(told.is_object());
    EXPECT_EQ(told["d"]["b"]["s"], "expired_token");
    ws.request(4, "p", {{"p", "/" + ann.uid + "/z"}, {"d", 3}});
    EXPECT_EQ(ws.answer(4)["s"], "permission_denied");
}

class CloudWsSlowReader : public CloudServerTest {
protected:
    void adjust(cloud::ServerOptions& o) override { o.streamMaxUnsentBytes = 256u << 10; }
};

TEST_F(CloudWsSlowReader, should_cut_off_a_client_that_does_not_read_its_events_and_send_large_answers_whole) {
    WsClient ws(port());
    ws.next();
    // One answer far over the limit goes out whole.
    const std::string big(1u << 20, 'b');
    ASSERT_EQ(client().put("/big.json", json(big).dump()).status, 200);
    ws.request(1, "g", {{"p", "/big"}, {"q", json::object()}});
    json got = ws.answer(1);
    ASSERT_TRUE(got.is_object());
    EXPECT_EQ(got["d"], big);
    // Events the client does not read pile up past the limit (the kernel's buffers first): it is
    // cut off while the writer goes on.
    ws.request(2, "q", {{"p", "/feed"}, {"h", ""}});
    ASSERT_EQ(ws.answer(2)["s"], "ok");
    const std::string piece(64u << 10, 'x');
    for (int i = 0; i < 400; ++i) ASSERT_EQ(client().put("/feed/" + std::to_string(i % 8) + ".json", json(piece).dump()).status, 200);
    std::size_t events = 0;
    while (ws.next().is_object()) ++events;  // what was sent before the cut, then the end
    EXPECT_LT(events, 400u);
}

class CloudWsUserBounds : public CloudWs {
protected:
    static constexpr std::size_t kWriteBytes = 64 << 10;
    static constexpr std::size_t kInFlight = 2;
    void adjust(cloud::ServerOptions& o) override {
        CloudWs::adjust(o);
        o.userWriteBytes = kWriteBytes;
        o.userWritesInFlight = kInFlight;
    }
    // A WebSocket signed in with token, past the handshake.
    std::unique_ptr<WsClient> signedIn(const std::string& token) {
        auto ws = std::make_unique<WsClient>(port());
        ws->next();
        ws->request(0, "auth", {{"cred", token}});
        EXPECT_EQ(ws->answer(0)["s"], "ok");
        return ws;
    }
};

// Every kind of write of a signed-in socket is held to its user's bound on one write's body, as
// REST holds it (the writes kept for its drop all together); the admin credential is not.
TEST_F(CloudWsUserBounds, should_refuse_a_signed_in_sockets_write_past_its_users_bound_but_not_the_admins) {
    Player ann = signUp();
    const std::string within(kWriteBytes - 2, 'a'), past(kWriteBytes, 'a');  // as JSON: 2 bytes more
    const std::string at = ann.uid + "/w";
    struct Case {
        const char* what;
        std::string action;
        json body;
        std::string status;
    } cases[] = {
        {"a set within the bound", "p", {{"p", at}, {"d", within}}, "ok"},
        {"a set past it", "p", {{"p", at}, {"d", past}}, "too_big"},
        {"an update past it", "m", {{"p", ann.uid}, {"d", {{"w", past}}}}, "too_big"},
        {"a transaction's set past it", "p", {{"p", at}, {"d", past}, {"h", ""}}, "too_big"},
        {"a write for the drop past it", "o", {{"p", at}, {"d", past}}, "too_big"},
        {"a write for the drop within it", "o", {{"p", at}, {"d", within}}, "ok"},
        {"a second one, past it with the first", "om", {{"p", ann.uid}, {"d", {{"v", within}}}}, "too_big"},
    };
    auto ws = signedIn(ann.token);
    int r = 1;
    for (const Case& c : cases) {
        ws->request(++r, c.action, c.body);
        json answer = ws->answer(r);
        ASSERT_TRUE(answer.is_object()) << c.what;
        EXPECT_EQ(answer["s"], c.status) << c.what << ": " << answer.dump().substr(0, 300);
        if (c.status == "too_big") {
            EXPECT_NE(answer["d"].dump().find("one user's write may hold at most 65536 bytes"),
                      std::string::npos)
                << c.what << ": " << answer["d"];
        }
    }
    EXPECT_EQ(client().get("/" + at + ".json?auth=" + ann.token).body, json(within).dump());

    auto operatorWs = signedIn(adminToken());
    operatorWs->request(1, "p", {{"p", at}, {"d", past}});
    EXPECT_EQ(operatorWs->answer(1)["s"], "ok");
    operatorWs->request(2, "o", {{"p", ann.uid + "/gone"}, {"d", past}});
    EXPECT_EQ(operatorWs->answer(2)["s"], "ok");
    operatorWs.reset();  // its write for the drop is made
    std::string gone;
    for (int i = 0; i < 200 && gone != json(past).dump(); ++i) {
        gone = client().get("/" + ann.uid + "/gone.json?auth=" + ann.token).body;
        if (gone != json(past).dump()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(gone, json(past).dump());
}

// A user's REST writes whose bodies are still to come fill its bound in flight: its socket's next
// write is refused as REST's would be, while another user and the admin credential write; once
// one REST write is answered, the socket writes again.
TEST_F(CloudWsUserBounds, should_count_a_users_writes_in_flight_over_rest_and_websockets_together) {
    Player ann = signUp(), bob = signUp();
    std::vector<std::unique_ptr<RawConnection>> held;
    for (std::size_t i = 0; i < kInFlight; ++i) {
        held.push_back(std::make_unique<RawConnection>(port()));
        // The 100 Continue comes once the head has been admitted, its write counted in flight.
        held.back()->send("PUT /" + ann.uid + "/r" + std::to_string(i) + ".json?auth=" + ann.token +
                          " HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\nContent-Length: 1\r\n\r\n");
        ASSERT_NE(held.back()->readUntil("100 Continue").find("100 Continue"), std::string::npos) << i;
    }
    auto ws = signedIn(ann.token);
    ws->request(1, "p", {{"p", ann.uid + "/s"}, {"d", 1}});
    json refused = ws->answer(1);
    EXPECT_EQ(refused["s"], "unavailable") << refused;
    EXPECT_NE(refused["d"].dump().find("one user may have at most 2 in flight"), std::string::npos)
        << refused;
    auto bobWs = signedIn(bob.token);
    bobWs->request(1, "p", {{"p", bob.uid + "/s"}, {"d", 1}});
    EXPECT_EQ(bobWs->answer(1)["s"], "ok");
    auto operatorWs = signedIn(adminToken());
    operatorWs->request(1, "p", {{"p", ann.uid + "/a"}, {"d", 1}});
    EXPECT_EQ(operatorWs->answer(1)["s"], "ok");

    ASSERT_TRUE(held.front()->send("1"));
    EXPECT_EQ(statusesOf(held.front()->readAnswers(1)), std::vector<int>{200});
    ws->request(2, "p", {{"p", ann.uid + "/s"}, {"d", 2}});
    EXPECT_EQ(ws->answer(2)["s"], "ok");
    EXPECT_EQ(client().get("/" + ann.uid + "/s.json?auth=" + ann.token).body, "2");
}

// Before sign-in a message may hold one write within the per-user bound and its envelope: past
// it, the socket is closed unread; signed in, the same message is read and its write refused.
TEST_F(CloudWsUserBounds, should_bound_the_messages_of_a_socket_not_signed_in) {
    Player ann = signUp();
    const json large = {{"p", ann.uid + "/w"}, {"d", std::string(kWriteBytes + (64 << 10), 'a')}};
    WsClient nobody(port());
    nobody.next();
    nobody.request(1, "p", {{"p", ann.uid + "/w"}, {"d", std::string(kWriteBytes, 'a')}});
    EXPECT_EQ(nobody.answer(1)["s"], "too_big");  // nobody's writes have the bound too
    nobody.request(2, "p", large);
    EXPECT_TRUE(nobody.answer(2).is_null());
    auto ws = signedIn(ann.token);
    ws->request(1, "p", large);
    EXPECT_EQ(ws->answer(1)["s"], "too_big");
}

}  // namespace
}  // namespace cloudtest
