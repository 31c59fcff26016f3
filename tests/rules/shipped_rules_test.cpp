// The game's shipped security rules on a real wijk-cloud: the writes an honest game makes, and the
// writes a dishonest client would try, each with the answer it must get. A refused write leaves the
// tree as it was.

#include <fstream>
#include <initializer_list>
#include <utility>

#include "server/cloud_fixture.hpp"

namespace cloudtest {
namespace {

using nlohmann::json;

struct Player {
    std::string uid, token;
};

// The tree as the referee leaves it before the table runs, {A} {B} {C} standing for the players' ids:
// A owns w1 (a stored defence of one) and w4 (which the index gives to B, as an inconsistent tree
// might), B owns w2 and w3; A has won once (its ledger), and A's claim c0 has been judged.
constexpr const char* kSeed = R"J({
  "allOwnedProperties": {
    " w1": {"ownerProperty": "{A}", "buildingID": "w1", "buildingName": "Cafe w1", "buildingType": "cafe"},
    " w2": {"ownerProperty": "{B}", "buildingID": "w2", "buildingName": "Cafe w2", "buildingType": "cafe"},
    " w3": {"ownerProperty": "{B}", "buildingID": "w3", "buildingName": "Cafe w3", "buildingType": "cafe"},
    " w4": {"ownerProperty": "{B}", "buildingID": "w4", "buildingName": "Cafe w4", "buildingType": "cafe"}
  },
  "{A}": {
    "playerData": {"amountCoins": 100, "amountGold": 3, "familyName": "No clan", "numberOfHats": 30, "displayName": "Ann"},
    "ownedProperties": {
      "w1": {"buildingID": "w1", "buildingName": "Cafe w1", "buildingType": "cafe", "defenceSet": true,
             "characterPositions": {"character0": {"positionX": 1.5, "positionZ": 2.0, "characterSet": 1}}},
      "w4": {"buildingID": "w4", "buildingName": "Cafe w4", "buildingType": "cafe", "defenceSet": false}
    }
  },
  "{B}": {
    "playerData": {"amountCoins": 0, "amountGold": 0, "familyName": "No clan", "numberOfHats": 0, "displayName": "Bob"},
    "ownedProperties": {
      "w2": {"buildingID": "w2", "buildingName": "Cafe w2", "buildingType": "cafe", "defenceSet": false},
      "w3": {"buildingID": "w3", "buildingName": "Cafe w3", "buildingType": "cafe", "defenceSet": false}
    }
  },
  "allUsers": {
    "{A}": {"userName": "{A}", "numberOfHats": 30, "displayName": "Ann"},
    "{B}": {"userName": "{B}", "numberOfHats": 0, "displayName": "Bob"}
  },
  "allPlayedMatches": {
    "2027-01-04 09:00:00": {"buildingName": "Cafe w1", "attackerName": "{A}", "defenderName": "", "outcomeMatch": "Winst"}
  },
  "ledgers": {"{A}": {"hats": 30, "coins": 100, "gold": 3, "lastCollection": 0}},
  "verdicts": {"{A}": {"c0": {"result": "lost", "reason": "", "by": "referee"}}},
  "refereeCopies": {"{A}": {"c9": {"referee": "r1", "owner": "{B}", "layout": {}}}},
  "goldVerdicts": {"{A}": {"g0": {"result": "granted", "gold": 3}}}
})J";

// The tree is seeded with the admin credential, as the referee writes it.
class ShippedRules : public CloudServerTest {
protected:
    void adjust(cloud::ServerOptions& o) override { o.rulesFile = cloud::kDefaultRulesFile; }

    Player signUp() {
        json a = client().post("/v1/accounts:signUp?key=K", "{}").json();
        return {a["localId"], a["idToken"]};
    }

    // Replaces {A}, {B} and {C} by the players' user ids.
    std::string fill(std::string text) const {
        for (const auto& [mark, uid] : {std::pair{"{A}", a.uid}, std::pair{"{B}", b.uid}, std::pair{"{C}", c.uid}})
            for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, 3, uid);
        return text;
    }

    void seed() {
        std::ifstream in(dataDir() + "/admin-token");
        std::getline(in, admin_.token);
        ASSERT_FALSE(admin_.token.empty());
        a = signUp();
        b = signUp();
        c = signUp();
        ASSERT_EQ(as("admin", "PUT", "", kSeed).status, 200);
    }

    // who: "A", "B", "C", "admin" or "-" (no token).
    Answer as(const std::string& who, const std::string& verb, const std::string& path,
              const std::string& body = "") {
        std::string target = "/" + fill(path) + ".json";
        for (std::size_t at; (at = target.find(' ')) != std::string::npos;) target.replace(at, 1, "%20");
        if (who != "-") target += "?auth=" + (who == "A" ? a : who == "B" ? b : who == "C" ? c : admin_).token;
        return client().send(verb, target, fill(body));
    }
    std::string tree() { return as("admin", "GET", "").body; }

    struct Case {
        const char* who;
        const char* verb;
        std::string path;  // {A} {B} {C} stand for the players' ids
        std::string body;
        int status;
    };
    // Sends the requests in order; every refused one must leave the tree byte for byte as it was.
    void play(std::initializer_list<Case> cases) {
        for (const Case& c : cases) {
            std::string label = std::string(c.who) + " " + c.verb + " /" + c.path + " " + c.body.substr(0, 160);
            std::string before = tree();
            Answer answer = as(c.who, c.verb, c.path, c.body);
            EXPECT_EQ(answer.status, c.status) << label << "\n-> " << answer.body;
            if (c.status == 401 || c.status == 403) {
                EXPECT_EQ(answer.body, R"({"error" : "Permission denied"})") << label;
                EXPECT_EQ(tree(), before) << label;
            }
        }
    }

    Player a, b, c;

private:
    Player admin_;
};

TEST_F(ShippedRules, should_keep_claims_and_the_referees_records_from_other_hands) {
    ASSERT_NO_FATAL_FAILURE(seed());
    const std::string replay = R"({"v":"wijk-battle 1","claim":"c1","building":"w2","end":5400})";
    const std::string open = R"({"building":"w2","buildingName":"Cafe w2","buildingType":"cafe","opened":{".sv":"timestamp"}})";
    play({
             // A claim stamped by the client, not by the cloud, or lacking what a claim holds.
             {"A", "PUT", "claims/{A}/c1", R"({"building":"w2","opened":1799999999999})", 403},
             {"A", "PUT", "claims/{A}/c1", R"({"building":"w2"})", 403},
             {"A", "PUT", "claims/{A}/c1", R"({"building":7,"opened":{".sv":"timestamp"}})", 403},
             {"A", "PUT", "claims/{A}/c1", R"({"building":"w2","opened":{".sv":"timestamp"},"owner":""})", 403},
             // Opened with its replay already in it, or under the id of a claim already judged.
             {"A", "PUT", "claims/{A}/c1", R"({"building":"w2","opened":{".sv":"timestamp"},"replay":)" + replay + "}", 403},
             {"A", "PUT", "claims/{A}/c0", R"({"building":"w2","opened":{".sv":"timestamp"}})", 403},
             // A replay for a claim never opened; another player's claim; no token.
             {"A", "PUT", "claims/{A}/c5/replay", replay, 403},
             {"B", "PUT", "claims/{A}/c1", open, 403},
             {"-", "PUT", "claims/{A}/c1", open, 401},
             // The honest battle: opened, another player cannot finish it, its player does, once.
             {"A", "PUT", "claims/{A}/c1", open, 200},
             {"A", "PUT", "claims/{A}/c1", open, 403},
             {"B", "PUT", "claims/{A}/c1/replay", replay, 403},
             {"B", "DELETE", "claims/{A}/c1", "", 403},
             {"A", "PUT", "claims/{A}/c1/replay", replay, 200},
             // A replay replaced or taken back after it was sent; the claim changed afterwards.
             {"A", "PUT", "claims/{A}/c1/replay", R"({"v":"wijk-battle 1","claim":"c1","building":"w2","end":60})", 403},
             {"A", "DELETE", "claims/{A}/c1/replay", "", 403},
             {"A", "PUT", "claims/{A}/c1/opened", "1", 403},
             {"A", "PATCH", "claims/{A}/c1", R"({"building":"w3"})", 403},
             {"A", "DELETE", "claims", "", 403},
             {"A", "DELETE", "claims/{A}/c1", "", 200},
             // Earnings asked for with a chosen time, twice under one id, or for another player.
             {"A", "PUT", "goldClaims/{A}/g1", R"({"opened":1799999999999})", 403},
             {"B", "PUT", "goldClaims/{A}/g1", R"({"opened":{".sv":"timestamp"}})", 403},
             {"A", "PUT", "goldClaims/{A}/g0", R"({"opened":{".sv":"timestamp"}})", 403},
             {"A", "PUT", "goldClaims/{A}/g1", R"({"opened":{".sv":"timestamp"}})", 200},
             {"A", "PUT", "goldClaims/{A}/g1", R"({"opened":{".sv":"timestamp"}})", 403},
             {"A", "PUT", "goldClaims/{A}/g2", R"({"opened":{".sv":"timestamp"},"gold":1000})", 403},
             {"A", "DELETE", "goldClaims/{A}/g1", "", 200},
             // The referee's records, written, rewritten or removed by a player.
             {"A", "PUT", "verdicts/{A}/c1",
              R"({"result":"won","reason":"","hats":30,"coins":100,"totals":{"hats":60,"coins":200},"by":"client"})",
              403},
             {"A", "PUT", "verdicts/{A}/c0/result", R"("won")", 403},
             {"A", "DELETE", "verdicts/{A}/c0", "", 403},
             {"A", "PUT", "ledgers/{A}/hats", "1000000000", 403},
             {"A", "PATCH", "ledgers/{A}", R"({"coins":1000000000,"gold":1000000000})", 403},
             {"C", "PUT", "ledgers/{C}", R"({"hats":30,"coins":100,"gold":3})", 403},
             {"A", "PUT", "refereeCopies/{A}/c1", R"({"referee":"me","owner":"","layout":{}})", 403},
             {"A", "DELETE", "refereeCopies/{A}/c9", "", 403},
             {"A", "PUT", "goldVerdicts/{A}/g1", R"({"result":"granted","gold":1000})", 403},
             {"A", "PUT", "GameStats/lv1hpDon", "1", 403},
             // Everything signed in reads the tree; the balance record needs no token.
             {"B", "GET", "ledgers/{A}", "", 200},
             {"-", "GET", "GameStats", "", 200},
             {"-", "GET", "", "", 401},
    });
}

// A building record as the game stores it, with n defenders.
std::string building(const std::string& id, int defenders, bool defenceSet = true) {
    json b = {{"buildingID", id}, {"buildingName", "Cafe " + id}, {"buildingType", "cafe"}, {"defenceSet", defenceSet}};
    for (int i = 0; i < defenders; ++i)
        b["characterPositions"]["character" + std::to_string(i)] = {
            {"positionX", -2.0 + 0.1 * i}, {"positionZ", 1.5}, {"characterSet", i % 3}};
    return b.dump();
}

std::string entry(const std::string& id, const std::string& owner) {
    return json{{"ownerProperty", owner}, {"buildingName", "Cafe " + id}, {"buildingID", id}, {"buildingType", "cafe"}}
        .dump();
}

TEST_F(ShippedRules, should_leave_buildings_figures_and_match_records_to_the_referee) {
    ASSERT_NO_FATAL_FAILURE(seed());
    const std::string defender = R"({"positionX":0.5,"positionZ":1.0,"characterSet":0})";
    // The one-PATCH takeover: itself in the index, itself as the owner with 40 defenders, the
    // owner's node removed.
    const std::string takeover = R"({"allOwnedProperties/ w2":)" + entry("w2", "{C}") + R"(,"{C}/ownedProperties/w2":)" +
                                 building("w2", 40) + R"(,"{B}/ownedProperties/w2":null})";
    // The same with the verdict a client writes where no referee runs.
    const std::string clientWin =
        R"({"allOwnedProperties/ w2":)" + entry("w2", "{A}") + R"(,"{A}/ownedProperties/w2":)" + building("w2", 0, false) +
        R"(,"{B}/ownedProperties/w2":null,"allPlayedMatches/2027-01-04 09:30:00":{"outcomeMatch":"Winst","attackerName":"{A}","defenderName":"{B}"},)" +
        R"("{A}/playerData/numberOfHats":60,"{A}/playerData/amountCoins":200,"verdicts/{A}/c1":{"result":"won","reason":"","hats":30,"coins":100,"totals":{"hats":60,"coins":200},"by":"client"}})";
    const std::string match = R"({"buildingName":"Cafe w2","attackerName":"{A}","defenderName":"{B}","outcomeMatch":"Winst"})";
    play({
        // Buildings change hands only in the referee's transfer, owned or not.
        {"C", "PATCH", "", takeover, 403},
        {"C", "PATCH", "", R"({"allOwnedProperties/ w9":)" + entry("w9", "{C}") + R"(,"{C}/ownedProperties/w9":)" + building("w9", 0, false) + "}", 403},
        {"C", "PUT", "{C}/ownedProperties/w9", building("w9", 0, false), 403},
        {"A", "PATCH", "", clientWin, 403},
        {"A", "PUT", "allOwnedProperties/ w1", entry("w1", "{A}"), 403},
        {"B", "DELETE", "{A}/ownedProperties/w1", "", 403},
        // A new account's records of zeros and its name entry (no ledger yet).
        {"C", "PUT", "{C}/playerData", R"({"amountCoins":0,"amountGold":0,"familyName":"No clan","numberOfHats":0,"displayName":"Cees"})", 200},
        {"C", "PUT", "allUsers/{C}", R"({"userName":"{C}","numberOfHats":0,"rankKey":"20000000000:{C}","displayName":"Cees"})", 200},
        {"C", "PUT", "{C}/playerData/numberOfHats", "1", 403},
        {"C", "PUT", "allUsers/{C}", R"({"userName":"{C}","numberOfHats":1,"rankKey":"19999999999:{C}"})", 403},
        {"C", "PUT", "allUsers/{A}", R"({"userName":"{A}","numberOfHats":0,"rankKey":"20000000000:{A}"})", 403},
        {"A", "PUT", "allUsers/{A}", R"({"userName":"{B}","numberOfHats":0,"rankKey":"20000000000:{B}"})", 403},
        // Score posting: the figures as far as the ledger goes, and not one further.
        {"A", "PATCH", "{A}/playerData", R"({"amountCoins":100,"amountGold":3,"familyName":"No clan","numberOfHats":30})", 200},
        {"A", "PATCH", "allUsers/{A}", R"({"userName":"{A}","numberOfHats":30,"rankKey":"19999999970:{A}"})", 200},
        {"A", "PATCH", "{A}/playerData", R"({"amountCoins":40})", 200},
        {"A", "PATCH", "{A}/playerData", R"({"numberOfHats":1000000000})", 403},
        {"A", "PATCH", "allUsers/{A}", R"({"numberOfHats":1000000000,"rankKey":"19000000000:{A}"})", 403},
        {"A", "PATCH", "{A}/playerData", R"({"amountCoins":101})", 403},
        {"A", "PATCH", "{A}/playerData", R"({"amountGold":4})", 403},
        {"A", "PATCH", "{A}/playerData", R"({"numberOfHats":"30"})", 403},
        {"A", "PATCH", "", R"({"{A}/playerData/numberOfHats":31,"ledgers/{A}/hats":31})", 403},
        {"B", "PUT", "{A}/playerData", R"({"amountCoins":0,"amountGold":0,"familyName":"No clan","numberOfHats":0})", 403},
        // Names stay short and figures are whole numbers from 0 up, within the ledger.
        {"A", "PATCH", "{A}/playerData", R"({"displayName":")" + std::string(24, 'n') + R"("})", 200},
        {"A", "PATCH", "{A}/playerData", R"({"displayName":"Ann"})", 200},
        {"A", "PATCH", "{A}/playerData", R"({"displayName":")" + std::string(49, 'n') + R"("})", 403},
        {"A", "PATCH", "{A}/playerData", R"({"familyName":")" + std::string(49, 'n') + R"("})", 403},
        {"A", "PATCH", "{A}/playerData", R"({"displayName":7})", 403},
        {"A", "PATCH", "allUsers/{A}", R"({"displayName":")" + std::string(49, 'n') + R"("})", 403},
        {"A", "PATCH", "allUsers/{A}", R"({"displayName":"Ann"})", 200},
        {"A", "PATCH", "{A}/playerData", R"({"amountCoins":-5})", 403},
        {"A", "PATCH", "{A}/playerData", R"({"amountCoins":2.5})", 403},
        {"-", "PUT", "{A}/playerData/amountCoins", "0", 401},
        // Match records: none written, rewritten or removed by a player.
        {"A", "PUT", "allPlayedMatches/2027-01-04 09:30:00", match, 403},
        {"A", "PUT", "allPlayedMatches/2027-01-04 09:00:00", match, 403},
        {"B", "PUT", "allPlayedMatches/2027-01-04 09:00:00/defenderName", R"("{B}")", 403},
        {"A", "DELETE", "allPlayedMatches/2027-01-04 09:00:00", "", 403},
        // The defence save: the owner rewrites the record and its layout while the index names them.
        {"A", "PUT", "{A}/ownedProperties/w1", building("w1", 3), 200},
        {"A", "PUT", "{A}/ownedProperties/w1/characterPositions/character3", defender, 200},
        {"A", "PUT", "{A}/ownedProperties/w1", building("w1", 0), 200},
        {"A", "PUT", "{A}/ownedProperties/w1", building("w2", 0), 403},
        {"A", "PUT", "{A}/ownedProperties/w1/characterPositions/character0", R"({"positionX":"far","positionZ":1,"characterSet":0})", 403},
        {"A", "DELETE", "{A}/ownedProperties/w1", "", 403},
        {"A", "PUT", "{A}/ownedProperties", R"({"w1":)" + building("w1", 0) + "}", 403},
        // ... and never for a building they do not own, whatever else the tree says.
        {"B", "PUT", "{B}/ownedProperties/w1", building("w1", 3), 403},
        {"B", "PUT", "{B}/ownedProperties/w1/characterPositions/character0", defender, 403},
        {"B", "PUT", "{A}/ownedProperties/w1/characterPositions/character0", defender, 403},
        {"A", "PUT", "{A}/ownedProperties/w4/characterPositions/character0", defender, 403},
        {"A", "PUT", "{A}/ownedProperties/w2", building("w2", 3), 403},
        // The referee's transfer of w2 to A; B's late defence save does not bring it back.
        {"admin", "PATCH", "", R"({"allOwnedProperties/ w2":)" + entry("w2", "{A}") + R"(,"{A}/ownedProperties/w2":)" +
                                  building("w2", 0, false) + R"(,"{B}/ownedProperties/w2":null,"ledgers/{A}/hats":60})", 200},
        {"B", "PUT", "{B}/ownedProperties/w2", building("w2", 3), 403},
        {"A", "PUT", "{A}/ownedProperties/w2", building("w2", 3), 200},
        {"A", "PATCH", "allUsers/{A}", R"({"numberOfHats":60,"rankKey":"19999999940:{A}"})", 200},
        // A player's other records stay their own.
        {"A", "PUT", "{A}/notes", R"("hello")", 200},
        {"B", "PUT", "{A}/notes", R"("hello")", 403},
    });
    json after = json::parse(tree());
    EXPECT_EQ(after["allOwnedProperties"], json::parse(fill(R"({" w1":)" + entry("w1", "{A}") + R"(," w2":)" + entry("w2", "{A}") +
                                                             R"(," w3":)" + entry("w3", "{B}") + R"(," w4":)" + entry("w4", "{B}") + "}")));
    EXPECT_EQ(after[a.uid]["playerData"],
              json::parse(R"({"amountCoins":40,"amountGold":3,"familyName":"No clan","numberOfHats":30,"displayName":"Ann"})"));
    EXPECT_EQ(after["allPlayedMatches"], json::parse(fill(kSeed))["allPlayedMatches"]);
    EXPECT_FALSE(after[c.uid].contains("ownedProperties"));
    EXPECT_FALSE(after[b.uid]["ownedProperties"].contains("w2"));
}

}  // namespace
}  // namespace cloudtest
