// First-start content: the balance record GameStats, and the demo rivals only when asked for.

#include <fstream>

#include "cloud_fixture.hpp"

namespace cloudtest {
namespace {

using nlohmann::json;

// Each member name is "lv1" + stat + type, as in lv1hpDon. The order of both arrays matters too:
// the declaration-order test builds its expected list from them, all six stats of one type before
// the next type.
const char* const kTypes[] = {"Don", "BuffBill", "MarlonSquad", "BlackHatGuy"};
const char* const kStats[] = {"hp", "ap", "as", "rs", "rw", "ws"};

// The bounds are strict, so 1.5 is still MEDIUM and 0.5 is SLOW.
std::string speedWord(double v) {
    return v > 1.5 ? "FAST" : v > 0.5 ? "MEDIUM" : "SLOW";
}
// The lower bound is 1.0 here, not 0.5: a value of 0.8 is MEDIUM as a speed but NEARBY as a range.
std::string rangeWord(double v) {
    return v > 1.5 ? "FAR" : v > 1.0 ? "MEDIUM" : "NEARBY";
}

class CloudSeeds : public CloudServerTest {};

TEST_F(CloudSeeds, should_seed_game_stats_with_24_members_of_the_right_types) {
    json stats = client().get("/GameStats.json").json();
    ASSERT_EQ(stats.size(), 24u);
    for (const char* t : kTypes) {
        for (const char* s : kStats) {
            std::string name = std::string("lv1") + s + t;
            // Must stop the test on a missing name, because operator[] below would insert a null
            // for it and get<double>() would then throw.
            ASSERT_TRUE(stats.contains(name)) << name;
            // The JSON number type counts, not only the value: hp and ap must be written like 340,
            // while a whole value of another stat needs its decimal point, as in 1.0.
            bool integer = std::string(s) == "hp" || std::string(s) == "ap";
            EXPECT_EQ(stats[name].is_number_integer(), integer) << name;
            EXPECT_GT(stats[name].get<double>(), 0) << name;
        }
    }
    EXPECT_EQ(stats["lv1hpDon"], 340);
    EXPECT_EQ(stats["lv1apDon"], 103);
    // Compares the raw text, so a longer spelling of the same double would fail.
    EXPECT_EQ(client().get("/GameStats/lv1asDon.json").body, "0.56");

    // The card details show words for the values: the three attacker types use each word.
    std::set<std::string> speeds, ranges;
    // Three speeds for three words means that no two of these types may share a speed band. The
    // ranges have six values, rs and rw of each type, to cover their three words.
    for (const char* t : {"BuffBill", "MarlonSquad", "BlackHatGuy"}) {
        speeds.insert(speedWord(stats[std::string("lv1ws") + t]));
        ranges.insert(rangeWord(stats[std::string("lv1rs") + t]));
        ranges.insert(rangeWord(stats[std::string("lv1rw") + t]));
    }
    EXPECT_EQ(speeds.size(), 3u);
    EXPECT_EQ(ranges.size(), 3u);
}

TEST_F(CloudSeeds, should_ship_the_game_stats_members_in_declaration_order) {
    std::ifstream in(std::string(WIJK_DATA_DIR) + "/GameStats.json");
    // ordered_json keeps the order of the file; plain json would sort the keys and hide a wrong
    // order.
    auto shipped = nlohmann::ordered_json::parse(in);
    std::vector<std::string> order;
    for (auto& [key, value] : shipped.items()) order.push_back(key);
    std::vector<std::string> expected;
    for (const char* t : kTypes)
        for (const char* s : kStats) expected.push_back(std::string("lv1") + s + t);
    EXPECT_EQ(order, expected);
}

TEST_F(CloudSeeds, should_seed_game_stats_again_only_when_it_is_absent) {
    // 999 serves as a marker: seeding over existing stats at the restart would replace it.
    client().put("/GameStats/lv1hpBuffBill.json", "999");
    restartServer();
    EXPECT_EQ(client().get("/GameStats/lv1hpBuffBill.json").body, "999");
    client().del("/GameStats.json");
    restartServer();
    EXPECT_EQ(client().get("/GameStats.json").json().size(), 24u);
}

TEST_F(CloudSeeds, should_seed_no_rivals_without_demo) {
    // A shallow read gives true in place of each child's content, so this equality also proves
    // that GameStats is the only top-level entry.
    EXPECT_EQ(client().get("/.json?shallow=true").json(), json::parse(R"({"GameStats":true})"));
}

class CloudDemoSeeds : public CloudServerTest {
protected:
    void adjust(cloud::ServerOptions& o) override { o.demo = true; }
};

TEST_F(CloudDemoSeeds, should_seed_rivals_with_defended_buildings_and_ranking_entries) {
    // One read of the whole tree, so the cross-checks between its branches all look at the same
    // state.
    json root = client().get("/.json").json();
    json rivals = root["allUsers"];
    ASSERT_GE(rivals.size(), 3u);
    ASSERT_LE(rivals.size(), 4u);
    std::size_t buildings = 0;
    for (auto& [uid, ranking] : rivals.items()) {
        EXPECT_EQ(ranking["userName"], uid);
        EXPECT_TRUE(ranking["numberOfHats"].is_number_integer());
        EXPECT_FALSE(ranking["displayName"].get<std::string>().empty());
        json player = root[uid]["playerData"];
        for (const char* f : {"amountCoins", "amountGold", "numberOfHats"})
            EXPECT_TRUE(player[f].is_number_integer());
        EXPECT_EQ(player["familyName"], "No clan");
        EXPECT_EQ(player["displayName"], ranking["displayName"]);
        ASSERT_TRUE(root[uid]["ownedProperties"].is_object()) << uid;
        for (auto& [id, owned] : root[uid]["ownedProperties"].items()) {
            ++buildings;
            EXPECT_EQ(owned["buildingID"], id);
            EXPECT_EQ(owned["defenceSet"], true);
            // The global list keys a building with a leading space: id "b1" would stand under "
            // b1".
            json listed = root["allOwnedProperties"][" " + id];
            EXPECT_EQ(listed["ownerProperty"], uid) << id;
            EXPECT_EQ(listed["buildingName"], owned["buildingName"]);
            EXPECT_EQ(listed["buildingType"], owned["buildingType"]);
            ASSERT_TRUE(owned["characterPositions"].is_object()) << id;
            // Keys are visited in sorted text order, which matches the counter only up to
            // character9; character10 would come right after character1.
            std::size_t i = 0;
            for (auto& [key, pos] : owned["characterPositions"].items()) {
                EXPECT_EQ(key, "character" + std::to_string(i++));
                EXPECT_TRUE(pos["positionX"].is_number_float() && pos["positionZ"].is_number_float()) << key;
                EXPECT_GE(pos["positionX"].get<double>(), -4.0);
                EXPECT_LE(pos["positionX"].get<double>(), 4.0);
                EXPECT_GE(pos["positionZ"].get<double>(), 0.0);
                EXPECT_LE(pos["positionZ"].get<double>(), 6.0);
                EXPECT_TRUE(pos["characterSet"] == 0 || pos["characterSet"] == 1 || pos["characterSet"] == 2);
            }
        }
    }
    // The loop has shown that each owned building is listed; equal counts show that the list has
    // no others and that no two rivals share an id.
    EXPECT_EQ(root["allOwnedProperties"].size(), buildings);
}

TEST_F(CloudDemoSeeds, should_not_bring_back_a_building_a_rival_has_lost) {
    json rivals = client().get("/allUsers.json").json();
    std::string uid = rivals.begin().key();
    json owned = client().get("/" + uid + "/ownedProperties.json?shallow=true").json();
    std::string id = owned.begin().key();
    client().del("/" + uid + "/ownedProperties/" + id + ".json");
    restartServer();
    // A read of an absent path answers with the text null.
    EXPECT_EQ(client().get("/" + uid + "/ownedProperties/" + id + ".json").body, "null");
    EXPECT_EQ(client().get("/allUsers.json").json().size(), rivals.size());
}

}  // namespace
}  // namespace cloudtest
