// The game's request sequences against a real wijk-cloud, checked by what ends up stored.

#include <gtest/gtest.h>

#include "cloud/cloud_env.hpp"
#include "cloud/record_requests.hpp"
#include "cloud/sequences.hpp"

namespace {

using G = GlobalVariablesState;
using nlohmann::json;

// Runs the game's write sequences against a cloud server that is started for each test, and
// compares the JSON that ends up stored. A test sets the shared state that says who plays and
// which building is meant, starts a sequence, lets the loop settle so the requests are answered,
// and only then reads back. Shared state carries over from one step to the next, so a test changes
// player or building by assigning it before the next sequence.
class CloudSequences : public testcloud::CloudTest {
protected:
    // Call this before a sequence that concerns a building: such sequences get the building and
    // its owner from shared state, not as arguments. Name and type are fixed, so the expected JSON
    // can spell them out.
    void chooseBuilding(const std::string& id, const std::string& owner) {
        G::buildingIDattack = id;
        G::buildingName = "Cafe Noord";
        G::buildingType = "cafe";
        G::ownerProperty = owner;
    }
};

TEST_F(CloudSequences, should_create_an_account_and_post_scores_replacing_the_whole_record) {
    G::userName = "u1";
    sequences::newAccount("Piet");
    ASSERT_TRUE(loop.settle());
    EXPECT_EQ(
        stored("u1/playerData"),
        json::parse(
            R"({"amountCoins":0,"amountGold":0,"familyName":"No clan","numberOfHats":0,"displayName":"Piet"})"));
    EXPECT_EQ(stored("allUsers/u1"),
              json::parse(R"({"userName":"u1","numberOfHats":0,"displayName":"Piet"})"));

    // The arguments are coins, gold and hats. The new record has no displayName and replaces the
    // old one whole, so the name disappears from both places.
    sequences::postHatsAndCoins(100, 0, 30);
    ASSERT_TRUE(loop.settle());
    EXPECT_EQ(stored("u1/playerData"),
              json::parse(R"({"amountCoins":100,"amountGold":0,"familyName":"No clan","numberOfHats":30})"));
    EXPECT_EQ(stored("allUsers/u1"), json::parse(R"({"userName":"u1","numberOfHats":30})"));

    sequences::postGold(100, 5, 30);
    ASSERT_TRUE(loop.settle());
    EXPECT_EQ(stored("u1/playerData")["amountGold"], 5);
    EXPECT_EQ(stored("allUsers/u1"), json::parse(R"({"userName":"u1","numberOfHats":30})"));

    // The posting dropped displayName: a running game keeps the name it holds, a new one has none.
    for (const char* held : {"Piet", ""}) {
        GoogleLoginFigures::displayName = held;
        std::optional<UserFireBaseGet> record;
        records::getRecord<UserFireBaseGet>(G::firebaseLinkToBeUsed + "u1/playerData.json",
                                            [&](std::optional<UserFireBaseGet> r) { record = r; });
        ASSERT_TRUE(loop.runUntil([&] { return record.has_value(); }));
        EXPECT_EQ(record->displayName, held);
        // The stored gold shows that the record came from the cloud, with only the missing name
        // filled in from the running game.
        EXPECT_EQ(record->amountGold, 5);
    }
}

TEST_F(CloudSequences, should_move_a_won_building_to_the_winner_without_its_defence) {
    G::userName = "rival";
    chooseBuilding("b1", "rival");
    sequences::defenceSave({{1.5f, 2.25f, 0}, {0.56f, -3.0f, 1}});
    ASSERT_TRUE(loop.settle());
    // The positions must exist before the attack, or their absence after it would prove nothing.
    ASSERT_EQ(stored("rival/ownedProperties/b1/characterPositions").size(), 2u);

    // The player is now the attacker, while the owner stays the rival whose building is at stake.
    G::userName = "u1";
    chooseBuilding("b1", "rival");
    const std::string stamp = "2024-05-01 13:04:59";
    sequences::wonAttack(stamp, 61.25f, 1, 1, 0);
    ASSERT_TRUE(loop.settle());

    EXPECT_TRUE(stored("rival/ownedProperties/b1").is_null());
    EXPECT_EQ(
        stored("u1/ownedProperties/b1"),
        json::parse(
            R"({"buildingID":"b1","buildingName":"Cafe Noord","buildingType":"cafe","defenceSet":false})"));
    json owners = stored("allOwnedProperties");
    // This list keys a building by its ID with a blank in front, unlike ownedProperties, which
    // uses the plain "b1".
    ASSERT_TRUE(owners.contains(" b1")) << owners.dump();
    EXPECT_EQ(owners[" b1"]["ownerProperty"], "u1");
    json matches = stored("allPlayedMatches");
    ASSERT_TRUE(matches.contains(stamp)) << matches.dump();
    EXPECT_EQ(matches[stamp]["time"], 61.25);
    EXPECT_EQ(matches[stamp]["coltCount"], 1);
    EXPECT_EQ(matches[stamp]["outcomeMatch"], "Winst");

    // A match recorded in the same second replaces the earlier record.
    sequences::lostAttack(stamp, "Speler Een");
    ASSERT_TRUE(loop.settle());
    // Comparing the whole collection shows that time and coltCount of the won match are gone, so
    // the records were not merged.
    EXPECT_EQ(
        stored("allPlayedMatches"),
        json::parse(R"({"2024-05-01 13:04:59":{"buildingName":"Cafe Noord","attackerName":"Speler Een",)"
                    R"("defenderName":"rival","outcomeMatch":"Verlies"}})"));
}

TEST_F(CloudSequences, should_store_defence_positions_after_the_building_replacing_earlier_ones) {
    G::userName = "u1";
    chooseBuilding("b1", "u1");
    sequences::defenceSave({{1, 2, 0}, {3, 4, 1}, {5, 6, 2}});
    ASSERT_TRUE(loop.settle());
    EXPECT_EQ(stored("u1/ownedProperties/b1/characterPositions").size(), 3u);

    sequences::defenceSave({{0.56f, -1.25f, 2}});
    ASSERT_TRUE(loop.settle());
    // One position after three leaves only character0. The exact match also needs 0.56f to be
    // written as 0.56, not as the longer decimal a widened float would give.
    EXPECT_EQ(stored("u1/ownedProperties/b1/characterPositions"),
              json::parse(R"({"character0":{"positionX":0.56,"positionZ":-1.25,"characterSet":2}})"));

    // An empty defence removes the positions but still marks the building as defended.
    sequences::defenceSave({});
    ASSERT_TRUE(loop.settle());
    EXPECT_EQ(
        stored("u1/ownedProperties/b1"),
        json::parse(
            R"({"buildingID":"b1","buildingName":"Cafe Noord","buildingType":"cafe","defenceSet":true})"));
}

TEST_F(CloudSequences, should_round_trip_keys_with_blanks_colons_and_other_characters) {
    const std::string keys[] = {" b1", "2024-05-01 13:04:59", "Caf\xC3\xA9 100%", "a\"b<c>|{}", "50%41"};
    for (const auto& key : keys) {
        // The key goes into the address unescaped, and also into the record, so each entry read
        // back can be matched to the key that wrote it.
        records::putRecord(G::firebaseLinkToBeUsed + "keys/" + key + ".json",
                           records::encode(PlayerUser{key}));
    }
    ASSERT_TRUE(loop.settle());
    json all = stored("keys");
    ASSERT_TRUE(all.is_object()) << all.dump();
    EXPECT_EQ(all.size(), std::size(keys)) << all.dump();  // "50%41" is sent as an escape: key "50A"
    for (const auto& key : keys) {
        if (key == "50%41") continue;
        ASSERT_TRUE(all.contains(key)) << key << " in " << all.dump();
        EXPECT_EQ(all[key]["userName"], key);
    }
    // %41 is the escape for "A", so only the key changes; the text in the body keeps its percent
    // sign.
    EXPECT_EQ(all["50A"]["userName"], "50%41");
}

}  // namespace
