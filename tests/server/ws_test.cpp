// The realtime database's WebSocket endpoint (/.ws) spoken to frame by frame: what the client
// library's own test cannot make happen at will (a token that ends, hostile messages, the
// transport's hand-over).

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <fstream>

#include "cloud_fixture.hpp"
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

    void send(const json& message) { ws_.write(net::buffer(message.dump())); }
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

}  // namespace
}  // namespace cloudtest
