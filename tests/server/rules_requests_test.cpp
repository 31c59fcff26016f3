// Security rules on a real wijk-cloud: updates judged as a whole, first writes that race, the
// shipped rules when tokens are required, and rules documents that do not parse. (The shipped
// rules' table of requests is in tests/rules.)

#include <algorithm>
#include <fstream>
#include <latch>
#include <thread>

#include "cloud_fixture.hpp"
#include "support/process.hpp"

namespace cloudtest {
namespace {

using nlohmann::json;

struct Player {
    std::string uid, token;
};

Player signUp(CloudClient& c) {
    json a = c.post("/v1/accounts:signUp?key=K", "{}").json();
    return {a["localId"], a["idToken"]};
}

// A PATCH below the root is judged on its paths joined to where it is sent, together, against the
// tree after the whole update; one that is refused stores none of its paths.
class CloudRulesPatch : public CloudServerTest {
protected:
    void adjust(cloud::ServerOptions& o) override {
        std::string file = rulesDir_.path() + "/team.json";
        std::ofstream(file) << R"J({"rules": {
            ".read": true,
            "team": {"$t": {
                ".write": "auth != null && (!data.exists() || data.child('captain').val() == auth.uid)",
                ".validate": "newData.hasChildren(['captain', 'members']) && newData.child('members').hasChild(newData.child('captain').val())"
            }}
        }})J";
        o.rulesFile = file;
    }
    testsupport::TempDir rulesDir_;
};

TEST_F(CloudRulesPatch, should_judge_the_paths_of_one_patch_together_on_the_tree_after_it) {
    Player ann = signUp(client()), bob = signUp(client());
    auto patch = [&](const Player& who, const std::string& at, const json& body) {
        return client().patch("/" + at + ".json?auth=" + who.token, body.dump());
    };
    ASSERT_EQ(patch(ann, "team/red", {{"captain", ann.uid}, {"members/" + ann.uid, true}}).status, 200);
    struct Case {
        const Player& who;
        std::string at;
        json body;
        int status;
    } cases[] = {
        {ann, "team/red", {{"captain", bob.uid}}, 403},  // bob is no member yet
        {ann, "team/red/members", {{bob.uid, true}, {ann.uid, nullptr}}, 403},  // the captain would leave
        {bob, "team/red", {{"captain", bob.uid}, {"members/" + bob.uid, true}}, 403},  // not bob's team
        {ann, "team", {{"red/captain", bob.uid}, {"red/members/" + bob.uid, true}, {"blue/captain", ann.uid}},
         403},  // blue has no members: the whole update fails
        {ann, "team/red", {{"captain", bob.uid}, {"members/" + bob.uid, true}}, 200},
        {bob, "team/red/members", {{ann.uid, nullptr}}, 200},
    };
    for (const Case& c : cases) {
        std::string before = client().get("/.json").body;
        Answer a = patch(c.who, c.at, c.body);
        EXPECT_EQ(a.status, c.status) << c.at << " " << c.body << " -> " << a.body;
        if (c.status == 403) {
            EXPECT_EQ(client().get("/.json").body, before) << c.at << " " << c.body;
        }
    }
    EXPECT_EQ(json::parse(client().get("/team.json").body),
              json({{"red", {{"captain", bob.uid}, {"members", {{bob.uid, true}}}}}}));
}

// Slots that only the first write may fill.
class CloudRulesFirstWrite : public CloudServerTest {
protected:
    void adjust(cloud::ServerOptions& o) override {
        std::string file = rulesDir_.path() + "/first.json";
        std::ofstream(file) << R"J({"rules": {".read": true, "slot": {"$k": {".write": "!data.exists()"}}}})J";
        o.rulesFile = file;
    }
    testsupport::TempDir rulesDir_;
};

// Writers race for each slot, each on a connection of its own: every slot is filled exactly once,
// with the value of the one write that was answered 200; the others are judged on the tree it left.
TEST_F(CloudRulesFirstWrite, should_let_only_the_first_of_simultaneous_writes_to_a_slot_through) {
    constexpr int kWriters = 8, kSlots = 20;
    std::vector<std::vector<int>> status(kSlots, std::vector<int>(kWriters, 0));
    std::vector<std::thread> writers;
    std::latch ready(kWriters);
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            CloudClient mine(port());
            ready.arrive_and_wait();
            for (int k = 0; k < kSlots; ++k)
                status[k][w] = mine.put("/slot/s" + std::to_string(k) + ".json", std::to_string(w)).status;
        });
    for (std::thread& t : writers) t.join();
    json slots = json::parse(client().get("/slot.json").body);
    for (int k = 0; k < kSlots; ++k) {
        auto won = std::find(status[k].begin(), status[k].end(), 200);
        ASSERT_NE(won, status[k].end()) << "slot " << k;
        EXPECT_EQ(std::count(status[k].begin(), status[k].end(), 200), 1) << "slot " << k;
        EXPECT_EQ(std::count(status[k].begin(), status[k].end(), 401), kWriters - 1) << "slot " << k;
        EXPECT_EQ(slots["s" + std::to_string(k)], won - status[k].begin()) << "slot " << k;
    }
}

class CloudRulesRequiredAuth : public CloudServerTest {
protected:
    void adjust(cloud::ServerOptions& o) override { o.requireAuth = true; }
};

TEST_F(CloudRulesRequiredAuth,
       should_apply_the_shipped_rules_when_tokens_are_required_and_no_rules_are_given) {
    Player a = signUp(client()), b = signUp(client());
    EXPECT_EQ(client().put("/" + a.uid + "/playerData.json?auth=" + a.token, R"({"amountCoins":0})").status,
              200);
    EXPECT_EQ(client().put("/" + a.uid + "/playerData.json?auth=" + b.token, R"({"amountCoins":0})").status,
              403);
    EXPECT_EQ(client().get("/GameStats.json").status, 200);  // the shipped rules leave it open to all
    EXPECT_EQ(client().get("/allUsers.json").status, 401);   // ... and nothing else without a token
    EXPECT_EQ(client().get("/" + a.uid + "/playerData/amountCoins.json?auth=" + b.token).body, "0");
    // The shipped rules index nothing: a query ordered by a child is refused, by key it is answered.
    EXPECT_EQ(client().get("/allUsers.json?orderBy=\"userName\"&auth=" + b.token).status, 400);
    EXPECT_EQ(client().get("/allUsers.json?orderBy=\"$key\"&limitToFirst=1&auth=" + b.token).status, 200);
}

TEST(CloudRulesProgram, should_refuse_to_start_with_rules_that_do_not_parse_and_tell_where) {
    testsupport::TempDir dir;
    struct Case {
        std::string document;
        std::string where;  // "LINE:COLUMN" expected in the message
    } cases[] = {
        {"{\"rules\": {\n  \".write\": \"auth.uid ==\"\n}}", ":2:25:"},
        {"{\"rules\": {\n  \"a\": {\".read\": true,,}\n}}", ":2:23:"},
        {"{\"rules\": {\".reed\": true}}", ":1:12:"},
    };
    for (const Case& c : cases) {
        std::string file = dir.path() + "/rules.json";
        std::ofstream(file) << c.document;
        auto run = testsupport::runProcess({WIJK_CLOUD_EXE, "--data", dir.path() + "/data", "--rules", file},
                                           {}, std::chrono::seconds(30));
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find(file + c.where), std::string::npos) << run.output;
    }
    auto missing = testsupport::runProcess(
        {WIJK_CLOUD_EXE, "--data", dir.path() + "/data", "--rules", dir.path() + "/none.json"}, {},
        std::chrono::seconds(30));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find("none.json cannot be read"), std::string::npos) << missing.output;
}

}  // namespace
}  // namespace cloudtest
