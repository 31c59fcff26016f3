// The admin credential of wijk-cloud: its file, what it lets through, and that no log shows it.

#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "cloud_fixture.hpp"

namespace cloudtest {
namespace {

using nlohmann::json;

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

unsigned modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

std::string tokenIn(const std::string& file) {
    std::string text = readFile(file);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// The shipped rules with tokens required, as the embedded cloud runs; the log captured from before
// the start until after the stop, so every request line is in it.
class CloudAdmin : public CloudServerLogTest {
protected:
    void adjust(cloud::ServerOptions& o) override { o.requireAuth = true; }
    void SetUp() override {
        CloudServerLogTest::SetUp();
        token_ = tokenIn(dataDir() + "/admin-token");
    }
    std::string player() {
        return client().post("/v1/accounts:signUp?key=K", "{}").json()["idToken"];
    }

    std::string token_;
};

TEST_F(CloudAdmin, should_make_a_private_random_token_at_first_start_and_keep_it) {
    std::string file = dataDir() + "/admin-token";
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_TRUE(std::regex_match(token_, std::regex("[0-9a-f]{64}"))) << token_;
    restartServer();
    EXPECT_EQ(tokenIn(file), token_);
}

TEST_F(CloudAdmin, should_pass_every_rule_and_the_token_check_only_for_the_exact_token) {
    // GameStats is written by nobody under the shipped rules, and a player writes only their own records.
    std::string write = "/GameStats/probe.json?auth=";
    EXPECT_EQ(client().put(write + token_, "1").status, 200);
    EXPECT_EQ(client().get("/GameStats/probe.json?auth=" + token_).body, "1");
    EXPECT_EQ(client().put("/someoneElse/playerData.json?auth=" + token_, R"({"amountCoins":5})").status, 200);
    EXPECT_EQ(client().patch("/.json?auth=" + token_, R"({"ledgers/x/hats":30,"allPlayedMatches/k":{"a":1}})").status,
              200);
    EXPECT_EQ(client().del("/someoneElse.json?auth=" + token_).status, 200);

    std::string wrong = token_;
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    for (const std::string& other : {wrong, token_.substr(0, 63), token_ + "0", player()})
        EXPECT_NE(client().put(write + other, "2").status, 200) << other;
    EXPECT_EQ(client().get("/GameStats/probe.json?auth=" + token_).body, "1");
}

TEST_F(CloudAdmin, should_never_log_the_token_nor_any_auth_parameter) {
    client().put("/GameStats/probe.json?auth=" + token_, "1");
    client().get("/GameStats.json?auth=" + token_ + "&shallow=true");
    client().get("/bad%ZZpath.json?auth=" + token_);            // refused: a malformed path
    client().get("/GameStats.json?print=pretty&auth=" + token_);  // the token not first
    client().put("/GameStats/probe.json?auth=" + token_.substr(1), "2");  // refused: not the token
    stopServer();

    const std::string log = this->log();
    EXPECT_EQ(log.find(token_.substr(1)), std::string::npos) << log;
    EXPECT_EQ(log.find("auth="), std::string::npos) << log;
    EXPECT_NE(log.find("PUT /GameStats/probe.json 200"), std::string::npos) << log;
    EXPECT_NE(log.find("PUT /GameStats/probe.json 401"), std::string::npos) << log;
}

TEST(CloudAdminFile, should_use_a_given_file_made_there_when_missing_and_refuse_one_without_a_token) {
    testsupport::TempDir data, elsewhere;
    std::string file = elsewhere.path() + "/referee.token";
    auto start = [&] {
        cloud::ServerOptions o;
        o.dataDir = data.path();
        o.adminTokenFile = file;
        auto server = std::make_unique<cloud::Server>(o);
        server->start();
        EXPECT_EQ(server->adminTokenFile(), file);
        return server;
    };
    start().reset();
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_FALSE(std::filesystem::exists(data.path() + "/admin-token"));

    // An operator's own token is used as it stands (a mode open to others is narrowed first).
    std::string own = "operator-chosen.token_of~enough-length-42";
    writeFile(file, own + "\n");
    chmod(file.c_str(), 0644);
    {
        auto server = start();
        EXPECT_EQ(modeOf(file), 0600u);
        CloudClient c(server->port());
        EXPECT_EQ(c.put("/x.json?auth=" + own, "1").status, 200);
    }

    for (const std::string& bad : {std::string(""), std::string(31, 'a'), std::string(257, 'a'),
                                   std::string(40, 'a') + " b", std::string(40, 'a') + "&x"}) {
        writeFile(file, bad);
        cloud::ServerOptions o;
        o.dataDir = data.path();
        o.adminTokenFile = file;
        cloud::Server server(o);
        try {
            server.start();
            ADD_FAILURE() << "started with the admin token '" << bad << "'";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("admin token " + file), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace cloudtest
