// The shipped security rules on a real wijk-cloud: a table of requests (who, verb, path, body) with
// the answers they must get; a refused write leaves the tree byte for byte as it was.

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

// Replaces {A} and {B} by the players' user ids.
std::string fill(std::string text, const Player& a, const Player& b) {
    for (auto [mark, uid] : {std::pair{std::string("{A}"), a.uid}, std::pair{std::string("{B}"), b.uid}})
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), uid);
    return text;
}

std::string building(const std::string& id, bool defenceSet) {
    return json{{"buildingID", id},
                {"buildingName", "Cafe " + id},
                {"buildingType", "cafe"},
                {"defenceSet", defenceSet}}
        .dump();
}

std::string index(const std::string& id, const std::string& owner) {
    return json{{"ownerProperty", owner},
                {"buildingName", "Cafe " + id},
                {"buildingID", id},
                {"buildingType", "cafe"}}
        .dump();
}

// The game's transfer after a won battle, by the winner: their record, the index entry and the
// removal from the former owner, in one update at the root.
std::string transfer(const std::string& id, const std::string& winner, const std::string& former) {
    json body;
    body[winner + "/ownedProperties/" + id] = json::parse(building(id, false));
    body["allOwnedProperties/ " + id] = json::parse(index(id, winner));
    body[former + "/ownedProperties/" + id] = nullptr;
    return body.dump();
}

class CloudRules : public CloudServerTest {
protected:
    // The rules alone, without --require-auth: unsigned requests reach them as auth == null.
    void adjust(cloud::ServerOptions& o) override { o.rulesFile = cloud::kDefaultRulesFile; }

    Answer as(const std::string& who, const std::string& verb, const std::string& path,
              const std::string& body = "") {
        std::string target = "/" + path + ".json";
        for (std::size_t at; (at = target.find(' ')) != std::string::npos;) target.replace(at, 1, "%20");
        if (who == "A") target += "?auth=" + a.token;
        if (who == "B") target += "?auth=" + b.token;
        return client().send(verb, target, body);
    }
    std::string tree() { return as("A", "GET", "").body; }

    Player a, b;
};

TEST_F(CloudRules, should_let_players_write_only_their_own_records_and_take_buildings_only_by_transfer) {
    a = signUp(client());
    b = signUp(client());
    // A owns w1 with a stored defence; B owns w2 (each the first owner of a building, so no one to take
    // it from).
    ASSERT_EQ(as("A", "PATCH", "",
                 json{{a.uid + "/ownedProperties/w1", json::parse(building("w1", true))},
                      {"allOwnedProperties/ w1", json::parse(index("w1", a.uid))}}
                     .dump())
                  .status,
              200);
    ASSERT_EQ(as("A", "PUT", a.uid + "/ownedProperties/w1/characterPositions/character0",
                 R"({"positionX":1.5,"positionZ":2.0,"characterSet":1})")
                  .status,
              200);
    ASSERT_EQ(as("B", "PATCH", "",
                 json{{b.uid + "/ownedProperties/w2", json::parse(building("w2", false))},
                      {"allOwnedProperties/ w2", json::parse(index("w2", b.uid))}}
                     .dump())
                  .status,
              200);

    const std::string defence = R"({"positionX":0.5,"positionZ":1.0,"characterSet":0})";
    struct Case {
        const char* who;  // "A", "B" or "-" (no token)
        const char* verb;
        std::string path;  // {A} and {B} stand for the players' user ids
        std::string body;
        int status;
    } cases[] = {
        // Player records: one's own only; everyone signed in may read them.
        {"A", "PUT", "{A}/playerData",
         R"({"amountCoins":5,"amountGold":0,"familyName":"No clan","numberOfHats":0})", 200},
        {"B", "PUT", "{A}/playerData", R"({"amountCoins":99999})", 403},
        {"B", "PATCH", "{A}", R"({"playerData/amountCoins":99999})", 403},
        {"B", "DELETE", "{A}", "", 403},
        {"B", "POST", "{A}/notes", R"("hello")", 403},
        {"A", "POST", "{A}/notes", R"("hello")", 200},
        {"-", "PUT", "{A}/playerData", R"({"amountCoins":1})", 401},
        {"-", "GET", "{A}/playerData", "", 401},
        {"-", "GET", "", "", 401},
        {"B", "GET", "{A}/playerData", "", 200},
        // The ranking: one's own entry, under one's own name.
        {"A", "PUT", "allUsers/{A}", R"({"userName":"{A}","numberOfHats":30,"rankKey":"19999999970:{A}"})", 200},
        {"B", "PUT", "allUsers/{A}", R"({"userName":"{A}","numberOfHats":0,"rankKey":"20000000000:{A}"})", 403},
        {"A", "PUT", "allUsers/{B}", R"({"userName":"{B}","numberOfHats":0,"rankKey":"20000000000:{B}"})", 403},
        {"A", "PUT", "allUsers/{A}", R"({"userName":"{B}","numberOfHats":999,"rankKey":"19999999001:{B}"})", 403},
        {"A", "PATCH", "allUsers/{A}", R"({"numberOfHats":31,"rankKey":"19999999969:{A}"})", 200},
        {"A", "DELETE", "allUsers", "", 403},
        {"A", "PUT", "allUsers", R"({"x":{"userName":"x"}})", 403},
        // The balance record: read by anyone, written by no player.
        {"-", "GET", "GameStats/lv1hpDon", "", 200},
        {"A", "PUT", "GameStats/lv1hpDon", "1", 403},
        {"A", "DELETE", "GameStats", "", 403},
        // Matches: recorded by any signed-in player, never removed.
        {"A", "PUT", "allPlayedMatches/2026-12-24 08:00:00",
         R"({"outcomeMatch":"Verlies","defenderName":"{B}"})", 200},
        {"B", "PUT", "allPlayedMatches/2026-12-24 08:00:01",
         R"({"outcomeMatch":"Winst","defenderName":"{A}"})", 200},
        {"-", "PUT", "allPlayedMatches/2026-12-24 08:00:02", R"({"outcomeMatch":"Winst"})", 401},
        {"B", "DELETE", "allPlayedMatches/2026-12-24 08:00:00", "", 403},
        {"A", "PUT", "allPlayedMatches", R"({"x":{"outcomeMatch":"Winst"}})", 403},
        // Another's owned building and stored defence.
        {"B", "PUT", "{A}/ownedProperties/w1", building("w1", false), 403},
        {"B", "PUT", "{A}/ownedProperties/w1/characterPositions/character0", defence, 403},
        {"B", "DELETE", "{A}/ownedProperties/w1/characterPositions", "", 403},
        {"B", "DELETE", "{A}/ownedProperties/w1", "", 403},
        // Nor is it put under one's own ownedProperties while the index names its owner.
        {"B", "PUT", "{B}/ownedProperties/w1", building("w1", false), 403},
        {"B", "PUT", "{B}/ownedProperties/w1/characterPositions/character0", defence, 403},
        // A building the index does not know yet may be one's own, and one's own may be removed.
        {"A", "PUT", "{A}/ownedProperties/w9", building("w9", false), 200},
        {"A", "DELETE", "{A}/ownedProperties/w9", "", 200},
        // One's own defence save: the building node with its positions, in one PUT.
        {"A", "PUT", "{A}/ownedProperties/w1",
         R"({"buildingID":"w1","buildingName":"Cafe w1","buildingType":"cafe","defenceSet":true,"characterPositions":{"character0":)" +
             defence + "}}",
         200},
        // Transfers that lack a part, or name the wrong owner, are refused as a whole.
        {"B", "PATCH", "",
         json{{"{B}/ownedProperties/w1", json::parse(building("w1", false))},
              {"{A}/ownedProperties/w1", nullptr}}
             .dump(),
         403},
        {"B", "PATCH", "",
         json{{"{B}/ownedProperties/w1", json::parse(building("w1", false))},
              {"allOwnedProperties/ w1", json::parse(index("w1", "{B}"))}}
             .dump(),
         403},
        {"B", "PATCH", "",
         json{{"allOwnedProperties/ w1", json::parse(index("w1", "{B}"))},
              {"{A}/ownedProperties/w1", nullptr}}
             .dump(),
         403},
        {"B", "PATCH", "",
         json{{"{B}/ownedProperties/w1", json::parse(building("w1", false))},
              {"allOwnedProperties/ w1", json::parse(index("w1", "{A}"))},
              {"{A}/ownedProperties/w1", nullptr}}
             .dump(),
         403},
        {"B", "PUT", "allOwnedProperties/ w1", index("w1", "{B}"), 403},
        {"B", "DELETE", "allOwnedProperties/ w1", "", 403},
        {"-", "PATCH", "", transfer("w1", "{B}", "{A}"), 401},
        // The whole transfer.
        {"B", "PATCH", "", transfer("w1", "{B}", "{A}"), 200},
        {"B", "GET", "{A}/ownedProperties/w1", "", 200},
        // A defence save of the building lost meanwhile does not bring it back to the former owner.
        {"A", "PUT", "{A}/ownedProperties/w1",
         R"({"buildingID":"w1","buildingName":"Cafe w1","buildingType":"cafe","defenceSet":true,"characterPositions":{"character0":)" +
             defence + "}}",
         403},
        {"A", "PUT", "{A}/ownedProperties/w1/characterPositions/character0", defence, 403},
        // Taking it back takes a transfer too; an index entry must match its key.
        {"A", "PATCH", "",
         json{{"{A}/ownedProperties/w1", json::parse(building("w1", false))},
              {"allOwnedProperties/ w1", json::parse(index("w1", "{A}"))}}
             .dump(),
         403},
        {"A", "PATCH", "",
         json{{"{A}/ownedProperties/w1", json::parse(building("w1", false))},
              {"allOwnedProperties/ w2", json::parse(index("w1", "{A}"))},
              {"{B}/ownedProperties/w1", nullptr}}
             .dump(),
         403},
        {"A", "PATCH", "", transfer("w1", "{A}", "{B}"), 200},
        // A multi-path update with one path that is not one's own writes nothing.
        {"A", "PATCH", "",
         json{{"{A}/playerData/amountCoins", 7}, {"{B}/ownedProperties/w2", nullptr}}.dump(), 403},
    };
    for (const Case& c : cases) {
        std::string path = fill(c.path, a, b);
        std::string label = std::string(c.who) + " " + c.verb + " /" + path + " " + fill(c.body, a, b);
        std::string before = tree();
        Answer answer = as(c.who, c.verb, path, fill(c.body, a, b));
        EXPECT_EQ(answer.status, c.status) << label << "\n-> " << answer.body;
        if (c.status == 401 || c.status == 403) {
            EXPECT_EQ(answer.body, R"({"error" : "Permission denied"})") << label;
            EXPECT_EQ(tree(), before) << label;
        }
    }
    // What the table leaves: A owns w1 again (without the defence, which went with the transfer), B w2.
    EXPECT_EQ(json::parse(as("B", "GET", "allOwnedProperties").body),
              json::parse(R"({" w1":)" + index("w1", a.uid) + R"(," w2":)" + index("w2", b.uid) + "}"));
    EXPECT_EQ(json::parse(as("B", "GET", a.uid + "/ownedProperties").body),
              json::parse(R"({"w1":)" + building("w1", false) + "}"));
    EXPECT_EQ(as("A", "GET", b.uid + "/ownedProperties/w1").body, "null");
    EXPECT_EQ(json::parse(as("A", "GET", a.uid + "/playerData/amountCoins").body), 5);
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
    EXPECT_EQ(client().put("/" + a.uid + "/playerData.json?auth=" + a.token, R"({"amountCoins":1})").status,
              200);
    EXPECT_EQ(client().put("/" + a.uid + "/playerData.json?auth=" + b.token, R"({"amountCoins":2})").status,
              403);
    EXPECT_EQ(client().get("/GameStats.json").status, 401);  // --require-auth refuses every unsigned request
    EXPECT_EQ(client().get("/" + a.uid + "/playerData/amountCoins.json?auth=" + b.token).body, "1");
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
