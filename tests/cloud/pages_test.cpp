// The lists read a page at a time: the ranking in rankKey order and the index of owned buildings in
// key order, against a real wijk-cloud, without rules and under the shipped ones.

#include <fstream>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "cloud/DatabaseHandler.hpp"
#include "cloud/cloud_env.hpp"
#include "cloud/rank_key.hpp"
#include "platform/engine/log.hpp"

namespace {

using G = GlobalVariablesState;
using nlohmann::json;

struct Ranked {
    std::string key;
    int hats;
    bool operator==(const Ranked&) const = default;
};

class PagesTest : public testcloud::CloudTest {
protected:
    // Every page of the ranking, `size` entries a read, as the list reads them: the top page, then
    // each from the last rankKey of the one before until one says it is the last.
    std::vector<Ranked> wholeRanking(int size, int* reads = nullptr) {
        std::vector<Ranked> all;
        std::string after;
        for (int n = 1; n <= 100; ++n) {
            std::optional<std::optional<RecordPage<PlayerRanking>>> got;
            DatabaseHandler::GetRankingData([&](auto page) { got = std::move(page); }, after, size);
            loop.runUntil([&] { return got.has_value(); });
            if (!got || !*got) {
                ADD_FAILURE() << "page " << n << " did not come";
                return all;
            }
            for (const auto& [key, r] : (*got)->entries) all.push_back({key, r.numberOfHats});
            after = (*got)->last;
            if (reads) *reads = n;
            if ((*got)->end) return all;
        }
        ADD_FAILURE() << "the ranking never ended";
        return all;
    }
};

std::string entry(const std::string& key, int hats) {
    return json{{"userName", key}, {"numberOfHats", hats}, {"rankKey", cloud::rankKey(hats, key)}}.dump();
}

TEST(RankKey, should_order_high_hats_first_and_equal_hats_by_key_in_eleven_digits) {
    EXPECT_EQ(cloud::rankKey(0, "u"), "20000000000:u");
    EXPECT_EQ(cloud::rankKey(1'000'000'000, "u"), "19000000000:u");
    EXPECT_LT(cloud::rankKey(10, "b"), cloud::rankKey(9, "a"));
    EXPECT_LT(cloud::rankKey(9, "a"), cloud::rankKey(9, "b"));
    EXPECT_LT(cloud::rankKey(9, "a"), cloud::rankKey(9, "a0"));
    EXPECT_TRUE(cloud::rankKeyHolds("19999999991:a", 9, "a"));
    EXPECT_FALSE(cloud::rankKeyHolds("19999999991:b", 9, "a"));
    EXPECT_FALSE(cloud::rankKeyHolds(cloud::rankKey(-1, "a"), -1, "a")) << "no place below 0 hats";
}

// Runs of equal hats longer than a page and across page boundaries keep key order; the last page is
// known as such; an entry without rankKey (older data) is not read, and one whose rankKey is not
// what its hats give is left out with a debug line.
TEST_F(PagesTest, should_read_the_whole_ranking_in_pages_with_ties_in_key_order_to_its_end) {
    json all = json::object();
    std::vector<Ranked> expected;
    for (int hats : {50, 7, 7, 7, 7, 7, 3, 0, 0}) {
        std::string key = "p" + std::to_string(all.size());
        all[key] = json::parse(entry(key, hats));
    }
    all["a-late"] = json::parse(entry("a-late", 7));                          // sorts first of the 7s
    all["old"] = {{"userName", "old"}, {"numberOfHats", 90}};                   // no rankKey
    all["forged"] = {{"userName", "forged"}, {"numberOfHats", 1}, {"rankKey", "19000000000:forged"}};
    ASSERT_TRUE(store("allUsers", all.dump()));
    expected = {{"p0", 50}, {"a-late", 7}, {"p1", 7}, {"p2", 7}, {"p3", 7}, {"p4", 7},
                {"p5", 7},  {"p6", 3},     {"p7", 0}, {"p8", 0}};
    engine::log::Capture capture;
    for (int size : {1, 3, 4, 10, 11, 50}) {
        SCOPED_TRACE(size);
        int reads = 0;
        EXPECT_EQ(wholeRanking(size, &reads), expected);
        // 11 entries carry a rankKey: a page of exactly what is left still asks once more to know.
        EXPECT_EQ(reads, 11 / size + 1);
    }
    EXPECT_TRUE(capture.contains("left out the entry \"forged\""));
    EXPECT_FALSE(capture.contains("\"old\""));
}

TEST_F(PagesTest, should_read_the_index_of_owned_buildings_in_pages_of_key_order) {
    json index = json::object();
    std::vector<std::string> keys;
    for (int i = 0; i < 7; ++i) {
        std::string id = "w" + std::to_string(10 - i);  // stored out of order
        index[" " + id] = {{"ownerProperty", "u"}, {"buildingID", id}, {"buildingName", "B" + id}};
        keys.push_back(" " + id);
    }
    std::sort(keys.begin(), keys.end());
    ASSERT_TRUE(store("allOwnedProperties", index.dump()));
    std::vector<std::string> got;
    std::string after;
    for (int n = 0; n < 10; ++n) {
        std::optional<std::optional<RecordPage<FriendsBuilding>>> page;
        DatabaseHandler::GetFriendsBuilding([&](auto p) { page = std::move(p); }, after, 3);
        ASSERT_TRUE(loop.runUntil([&] { return page.has_value(); }));
        ASSERT_TRUE(*page);
        for (const auto& [key, b] : (*page)->entries) got.push_back(key);
        after = (*page)->last;
        if ((*page)->end) break;
    }
    EXPECT_EQ(got, keys);
}

// Under the shipped rules: the ranking's query has the index it needs, an honest entry and every
// change of hats that moves its rankKey with it are taken, and nobody stands higher than their hats.
class ShippedRulesPages : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::unique_ptr<cloud::Server> server;
    http::Client client;
    testhttp::FrameLoop loop{client};
    std::string base;

    void SetUp() override {
        testcloud::resetSharedState();
        cloud::ServerOptions o;
        o.dataDir = dir.path();
        o.rulesFile = cloud::kDefaultRulesFile;
        o.threads = 4;
        server = std::make_unique<cloud::Server>(o);
        server->start();
        base = server->baseUrl();
        http::setDefaultClient(&client);
        G::firebaseLinkToBeUsed = base;
    }
    void TearDown() override {
        loop.settle();
        http::setDefaultClient(nullptr);
        server->stop();
        testcloud::resetSharedState();
    }
    // A new anonymous player; its token goes with every request from now on.
    std::string signUp() {
        std::string uid;
        client.send(
            http::Request{http::Method::Post, base + "v1/accounts:signUp", "{}", "application/json",
                          http::Delivery::MainThread, "key=K"},
            [&](const http::Response& r) {
                json a = json::parse(r.body);
                uid = a["localId"];
                token = a["idToken"];
                client.setAuthToken(token);
            },
            {});
        loop.runUntil([&] { return !uid.empty(); });
        return uid;
    }
    // The ledger the referee keeps for a player (written with the admin credential): the most hats
    // the player's entry may show.
    void ledger(const std::string& uid, int hats) {
        std::ifstream in(server->adminTokenFile());
        std::string admin;
        std::getline(in, admin);
        client.setAuthToken(admin);
        EXPECT_EQ(send(http::Method::Put, "ledgers/" + uid + "/hats", std::to_string(hats)), 200);
        client.setAuthToken(token);
    }
    std::string token;  // the player signed up last
    long send(http::Method method, const std::string& path, const std::string& body) {
        long status = 0;
        client.send(
            http::Request{method, base + path + ".json", body}, [&](const http::Response& r) { status = r.status; },
            [&](const std::string& e) { status = std::atol(e.c_str() + 5); });  // "HTTP 403: ..."
        loop.runUntil([&] { return status != 0; });
        return status;
    }
};

TEST_F(ShippedRulesPages, should_page_the_ranking_and_refuse_a_place_the_hats_do_not_give) {
    std::string other = signUp();
    ASSERT_FALSE(other.empty());
    ledger(other, 5);
    ASSERT_EQ(send(http::Method::Put, "allUsers/" + other, entry(other, 5)), 200);
    std::string me = signUp();
    ASSERT_FALSE(me.empty());
    ledger(me, 1'000'000'000);
    G::userName = me;
    const std::string at = "allUsers/" + me;
    auto withKey = [&](int hats, const std::string& key) {
        return json{{"userName", me}, {"numberOfHats", hats}, {"rankKey", key}}.dump();
    };
    struct Case {
        http::Method method;
        std::string path, body;
        long status;
    } cases[] = {
        {http::Method::Put, at, entry(me, 0), 200},
        // A rankKey of more hats than stored, of another key, or hats changed without it.
        {http::Method::Put, at, withKey(0, cloud::rankKey(1000, me)), 403},
        {http::Method::Put, at, withKey(0, cloud::rankKey(0, other)), 403},
        {http::Method::Put, at, withKey(0, "0"), 403},
        {http::Method::Put, at + "/numberOfHats", "30", 403},
        {http::Method::Put, at + "/rankKey", json(cloud::rankKey(30, me)).dump(), 403},
        {http::Method::Patch, at, json{{"numberOfHats", 30}}.dump(), 403},
        // Hats that are no figure: below 0, above 10^9, a fraction, not a number.
        {http::Method::Put, at, withKey(-1, cloud::rankKey(-1, me)), 403},
        {http::Method::Put, at, withKey(1'000'000'001, cloud::rankKey(1'000'000'001, me)), 403},
        {http::Method::Put, at, json{{"userName", me}, {"numberOfHats", 2.5}, {"rankKey", "19999999997.5:" + me}}.dump(), 403},
        {http::Method::Put, at, json{{"userName", me}, {"numberOfHats", "9"}, {"rankKey", cloud::rankKey(9, me)}}.dump(), 403},
        // Hats and rankKey moved together, as the score posting writes them; the most hats there are.
        {http::Method::Patch, at, json{{"numberOfHats", 30}, {"rankKey", cloud::rankKey(30, me)}}.dump(), 200},
        {http::Method::Patch, at, json{{"rankKey", cloud::rankKey(30, me)}}.dump(), 200},  // the start's repair
        {http::Method::Put, at, entry(me, 1'000'000'000), 200},
        {http::Method::Patch, at, json{{"numberOfHats", 30}, {"rankKey", cloud::rankKey(30, me)}}.dump(), 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.body);
        EXPECT_EQ(send(c.method, c.path, c.body), c.status);
    }
    // The ranking's query is served under the rules (its index is named) and orders the two.
    std::vector<std::string> order;
    std::optional<RecordPage<PlayerRanking>> page;
    DatabaseHandler::GetRankingData([&](auto p) { page = std::move(p); });
    ASSERT_TRUE(loop.runUntil([&] { return page.has_value(); }));
    for (const auto& [key, r] : page->entries) order.push_back(key);
    EXPECT_EQ(order, (std::vector<std::string>{me, other}));
    EXPECT_TRUE(page->end);
}

}  // namespace
