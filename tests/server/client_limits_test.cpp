// wijk-cloud's bounds on any one client: connections per address, sign-ups of all addresses, and
// what one user's writes may hold. Clients of other addresses connect from 127.0.0.2, 127.0.0.3 ...
// (all of 127.0.0.0/8 is loopback). Every loop is bounded and stops by itself.

#include <poll.h>

#include <fstream>
#include <memory>
#include <thread>

#include "cloud_fixture.hpp"
#include "raw_http.hpp"
#include "server/lib/http_transport.hpp"

namespace cloudtest {
namespace {

// One request on a fresh connection from source: the complete answer's text ("" when none came).
std::string ask(int port, const char* source, const std::string& text) {
    RawConnection c(port, source);
    if (!c.connected() || !c.send(text)) return "";
    return c.readAnswers(1);
}

int statusOf(const std::string& answer) {
    auto statuses = statusesOf(answer);
    return statuses.empty() ? -1 : statuses.front();
}

class CloudConnectionCap : public CloudServerTest {
protected:
    static constexpr std::size_t kCap = 4;
    void adjust(cloud::ServerOptions& o) override {
        o.dataSeedDir = "";
        o.maxConnectionsPerAddress = kCap;
    }
};

// One address with its cap of connections open (an event stream and a WebSocket among them) is
// refused the next with a 429 naming the cap, while another address is served; once one of its
// connections closes it is served again.
TEST_F(CloudConnectionCap, should_refuse_an_address_past_its_cap_and_serve_the_others) {
    const char* crowded = "127.0.0.2";
    std::vector<std::unique_ptr<RawConnection>> open;
    auto stream = std::make_unique<RawConnection>(port(), crowded);
    ASSERT_TRUE(stream->send(request("GET", "/x.json", "", "Accept: text/event-stream\r\n")));
    ASSERT_NE(stream->readUntil("event: put").find("event: put"), std::string::npos);
    auto socket = std::make_unique<RawConnection>(port(), crowded);
    ASSERT_TRUE(socket->send("GET /.ws?v=5 HTTP/1.1\r\nHost: h\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n"));
    ASSERT_NE(socket->readUntil("\r\n\r\n").find("101"), std::string::npos);
    for (std::size_t i = 2; i < kCap; ++i) {
        open.push_back(std::make_unique<RawConnection>(port(), crowded));
        open.back()->send(request("GET", "/x.json"));
        ASSERT_EQ(statusesOf(open.back()->readAnswers(1)), std::vector<int>{200}) << i;
    }

    std::string refused = ask(port(), crowded, request("GET", "/x.json"));
    ASSERT_EQ(statusOf(refused), 429) << refused;
    EXPECT_NE(refused.find("Too many connections from this address: at most 4 may be open"), std::string::npos)
        << refused;
    EXPECT_NE(refused.find("Connection: close"), std::string::npos) << refused;
    // An address of its own is served meanwhile, and so is the server's own loopback address.
    EXPECT_EQ(statusOf(ask(port(), "127.0.0.3", request("GET", "/x.json"))), 200);
    EXPECT_EQ(client().get("/x.json").status, 200);

    stream.reset();  // the stream's connection closes: the address has room for one again
    bool servedAgain = false;
    for (int attempt = 0; attempt < 200 && !servedAgain; ++attempt) {
        servedAgain = statusOf(ask(port(), crowded, request("GET", "/x.json"))) == 200;
        if (!servedAgain) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(servedAgain);
}

TEST(ConnectionGroup, should_count_an_ipv4_address_alone_and_an_ipv6_address_by_its_64_bits) {
    const std::pair<std::string, std::string> cases[] = {
        {"127.0.0.2", "127.0.0.2"},
        {"::ffff:10.1.2.3", "10.1.2.3"},
        {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"::1", "::/64"},
        {"", ""},
    };
    for (const auto& [address, group] : cases) EXPECT_EQ(cloud::http::connectionGroup(address), group) << address;
}

class CloudSignUpsOfAll : public CloudServerTest {
protected:
    void adjust(cloud::ServerOptions& o) override {
        o.dataSeedDir = "";
        o.signUpBurst = 2;     // per address
        o.allSignUpBurst = 3;  // of all addresses together
        o.signUpPerSecond = o.allSignUpPerSecond = 0.001;
    }
};

// Each address stays within its own limit, yet together they meet the limit of all; the admin
// credential is held to neither.
TEST_F(CloudSignUpsOfAll, should_refuse_sign_ups_past_the_limit_of_all_addresses) {
    const std::string signUp = request("POST", "/v1/accounts:signUp?key=K", "{}");
    for (const char* source : {"127.0.0.2", "127.0.0.2", "127.0.0.3"})
        EXPECT_EQ(statusOf(ask(port(), source, signUp)), 200) << source;
    std::string refused = ask(port(), "127.0.0.4", signUp);
    EXPECT_EQ(statusOf(refused), 429) << refused;
    EXPECT_NE(refused.find("TOO_MANY_ATTEMPTS_TRY_LATER"), std::string::npos) << refused;
    EXPECT_NE(refused.find("Retry-After: "), std::string::npos) << refused;

    const std::string admin = adminToken();
    ASSERT_FALSE(admin.empty());
    EXPECT_EQ(statusOf(ask(port(), "127.0.0.4", request("POST", "/v1/accounts:signUp?key=K&auth=" + admin, "{}"))),
              200);
}

class CloudUserBounds : public CloudServerTest {
protected:
    static constexpr std::size_t kWriteBytes = 64 << 10;
    static constexpr std::size_t kInFlight = 2;
    void adjust(cloud::ServerOptions& o) override {
        o.dataSeedDir = "";
        o.userWriteBytes = kWriteBytes;
        o.userWritesInFlight = kInFlight;
        // Rules that let anyone do anything: under rules, nobody's writes are bounded per address.
        std::ofstream(rules_.path() + "/rules.json") << R"({"rules": {".read": true, ".write": true}})";
        o.rulesFile = rules_.path() + "/rules.json";
    }
    testsupport::TempDir rules_;
    void SetUp() override {
        CloudServerTest::SetUp();
        Answer a = client().post("/v1/accounts:signUp?key=K", "{}");
        ASSERT_EQ(a.status, 200) << a.body;
        token_ = a.json()["idToken"];
        admin_ = adminToken();
    }
    std::string token_, admin_;
};

// A write body past the user's bound is refused 413 before it is stored, sent plain or gzipped (a
// few KiB that inflate past the bound), with or without a token; one within it lands, and the admin
// credential has only the server's own body limit.
TEST_F(CloudUserBounds, should_refuse_a_users_write_whose_body_holds_more_than_the_bound) {
    const std::string within = "\"" + std::string(kWriteBytes - 2, 'a') + "\"";
    const std::string past = "\"" + std::string(kWriteBytes, 'a') + "\"";
    const std::string gzip = "Content-Encoding: gzip\r\n";
    struct Case {
        const char* what;
        std::string auth, body, headers;
        int status;
    } cases[] = {
        {"within the bound", token_, within, "", 200},
        {"past it", token_, past, "", 413},
        {"past it once inflated", token_, gzipOf(past), gzip, 413},
        {"past it, without a token", "", past, "", 413},
        {"past it, the admin credential", admin_, past, "", 200},
        {"past it, the admin credential as a Bearer header", "", past, "Authorization: Bearer " + admin_ + "\r\n", 200},
        {"past it, a user's token as a Bearer header", "", past, "Authorization: Bearer " + token_ + "\r\n", 413},
        {"past it once inflated, the admin credential", admin_, gzipOf(past), gzip, 200},
    };
    for (const Case& c : cases) {
        const std::string path = "/w.json" + (c.auth.empty() ? "" : "?auth=" + c.auth);
        ASSERT_EQ(client().del("/w.json?auth=" + admin_).status, 200);
        std::string answer = ask(port(), nullptr, request("PUT", path, c.body, c.headers));
        EXPECT_EQ(statusOf(answer), c.status) << c.what << ": " << answer.substr(0, 300);
        if (c.status == 413) {
            EXPECT_NE(answer.find("one user's write may hold at most 65536 bytes"), std::string::npos)
                << c.what << ": " << answer.substr(0, 300);
        }
        EXPECT_EQ(client().get("/w.json").body == "null", c.status != 200) << c.what;
    }
}

// Writes of one sender whose bodies are still being sent, one more than its bound: all heads are
// read, so exactly one of them is refused 429 at once (the last read) and the others stay in flight
// until their bodies are whole. Returns those, after checking the refusal.
std::vector<std::unique_ptr<RawConnection>> pastTheBound(int port, const char* source, const std::string& query,
                                                         std::size_t bound) {
    std::vector<std::unique_ptr<RawConnection>> writes;
    for (std::size_t i = 0; i <= bound; ++i) {
        writes.push_back(std::make_unique<RawConnection>(port, source));
        writes.back()->send("PUT /s" + std::to_string(i) + ".json" + query +
                            " HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\n\r\n1");
    }
    std::vector<pollfd> fds;
    for (auto& w : writes) fds.push_back({w->fd(), POLLIN, 0});
    if (poll(fds.data(), fds.size(), 20000) <= 0) {
        ADD_FAILURE() << "no write was refused";
        return {};
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        std::string answer = writes[i]->readAnswers(1);
        EXPECT_EQ(statusOf(answer), 429) << answer;
        EXPECT_NE(answer.find("one user may have at most " + std::to_string(bound) + " in flight"), std::string::npos)
            << answer;
        EXPECT_NE(answer.find("Retry-After: 1"), std::string::npos) << answer;
        writes.erase(writes.begin() + static_cast<std::ptrdiff_t>(i));
        break;
    }
    EXPECT_EQ(writes.size(), bound);
    return writes;
}

// While a user has its bound of writes in flight its next write is refused 429 before its body is
// read; other users, the admin credential and other addresses write meanwhile, and once an answer
// has come the user may write again. Without a token the address is the user.
TEST_F(CloudUserBounds, should_refuse_a_users_write_past_its_bound_in_flight) {
    auto inFlight = pastTheBound(port(), nullptr, "?auth=" + token_, kInFlight);
    ASSERT_EQ(inFlight.size(), kInFlight);
    EXPECT_EQ(statusOf(ask(port(), nullptr, request("PUT", "/n.json?auth=" + token_, "1"))), 429);
    Answer other = client().post("/v1/accounts:signUp?key=K", "{}");
    const std::string otherToken = other.json()["idToken"];
    EXPECT_EQ(statusOf(ask(port(), nullptr, request("PUT", "/o.json?auth=" + otherToken, "1"))), 200);
    EXPECT_EQ(statusOf(ask(port(), nullptr, request("PUT", "/a.json?auth=" + admin_, "1"))), 200);

    auto anonymous = pastTheBound(port(), "127.0.0.2", "", kInFlight);
    EXPECT_EQ(statusOf(ask(port(), "127.0.0.3", request("PUT", "/t.json", "1"))), 200);

    ASSERT_TRUE(inFlight.front()->send("23"));
    EXPECT_EQ(statusesOf(inFlight.front()->readAnswers(1)), std::vector<int>{200});
    EXPECT_EQ(statusOf(ask(port(), nullptr, request("PUT", "/n.json?auth=" + token_, "1"))), 200);
}

}  // namespace
}  // namespace cloudtest
