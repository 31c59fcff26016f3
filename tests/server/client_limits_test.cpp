// wijk-cloud's bounds on any one client: connections per address, sign-ups of all addresses, and
// what one user's writes may hold. Clients of other addresses connect from 127.0.0.2, 127.0.0.3 ...
// (all of 127.0.0.0/8 is loopback). Every loop is bounded and stops by itself.

#include <cctype>
#include <memory>
#include <thread>

#include "cloud_fixture.hpp"
#include "raw_http.hpp"

namespace cloudtest {
namespace {

std::string request(const std::string& method, const std::string& path, const std::string& body = "",
                    const std::string& extra = "") {
    std::string r = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra;
    if (!body.empty() || method == "PUT" || method == "POST")
        r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return r + "\r\n" + body;
}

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

// One address with its cap of connections open (an event stream among them) is refused the next
// with a 429 naming the cap, while another address is served; once one of its connections closes
// it is served again.
TEST_F(CloudConnectionCap, should_refuse_an_address_past_its_cap_and_serve_the_others) {
    const char* crowded = "127.0.0.2";
    std::vector<std::unique_ptr<RawConnection>> open;
    auto stream = std::make_unique<RawConnection>(port(), crowded);
    ASSERT_TRUE(stream->send(request("GET", "/x.json", "", "Accept: text/event-stream\r\n")));
    ASSERT_NE(stream->readUntil("event: put").find("event: put"), std::string::npos);
    for (std::size_t i = 1; i < kCap; ++i) {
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

    std::string admin = readFile(dataDir() + "/admin-token");
    while (!admin.empty() && std::isspace(static_cast<unsigned char>(admin.back()))) admin.pop_back();
    ASSERT_FALSE(admin.empty());
    EXPECT_EQ(statusOf(ask(port(), "127.0.0.4", request("POST", "/v1/accounts:signUp?key=K&auth=" + admin, "{}"))),
              200);
}

}  // namespace
}  // namespace cloudtest
