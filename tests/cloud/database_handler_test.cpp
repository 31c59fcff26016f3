// DatabaseHandler's collection reads against a real wijk-cloud.

#include <gtest/gtest.h>

#include <vector>

#include "cloud/DatabaseHandler.hpp"
#include "cloud/cloud_env.hpp"
#include "cloud/sequences.hpp"
#include "platform/engine/log.hpp"

namespace {

using G = GlobalVariablesState;

// Every answer a callback got, in call order.
template <class R>
struct Answers {
    std::vector<std::optional<RecordMap<R>>> got;
    auto callback() {
        return [this](std::optional<RecordMap<R>> map) { got.push_back(std::move(map)); };
    }
};

template <class R>
std::vector<std::string> keysOf(const RecordMap<R>& map) {
    std::vector<std::string> keys;
    for (const auto& entry : map) keys.push_back(entry.first);
    return keys;
}

class DatabaseHandlerTest : public testcloud::CloudTest {
protected:
    // Two players; u1 has won b1 from rival and saved a defence of two on it.
    void storeTwoPlayers() {
        G::userName = "u2";
        sequences::newAccount("Tweede");
        G::userName = "u1";
        sequences::newAccount("Piet");
        ASSERT_TRUE(loop.settle());  // writes of one frame may arrive in any order
        sequences::postHatsAndCoins(100, 0, 30);
        G::buildingIDattack = "b1";
        G::buildingName = "Cafe Noord";
        G::buildingType = "cafe";
        G::ownerProperty = "rival";
        sequences::wonAttack("2024-05-01 13:04:59", 40.5f, 0, 0, 0);
        ASSERT_TRUE(loop.settle());
        G::ownerProperty = "u1";
        sequences::defenceSave({{1.5f, 2.5f, 0}, {0.56f, -1, 2}});
        ASSERT_TRUE(loop.settle());
    }
};

TEST_F(DatabaseHandlerTest, should_read_each_collection_as_a_map_of_its_records) {
    storeTwoPlayers();
    G::buildingIDdefence = "b1";
    Answers<OwnedBuilding> users;
    Answers<CharacterPosition> positions, defence;
    Answers<FriendsBuilding> friends;
    Answers<PlayerRanking> ranking;
    Answers<PlayerUser> names;
    DatabaseHandler::GetUsers(users.callback());
    DatabaseHandler::GetPositions(positions.callback());
    DatabaseHandler::GetPositionsDefence(defence.callback());
    DatabaseHandler::GetFriendsBuilding(friends.callback());
    DatabaseHandler::GetRankingData(ranking.callback());
    DatabaseHandler::GetUserNames(names.callback());
    ASSERT_TRUE(loop.settle());

    ASSERT_EQ(users.got.size(), 1u);
    ASSERT_TRUE(users.got[0]);  // the building's characterPositions child is dropped
    ASSERT_EQ(keysOf(*users.got[0]), std::vector<std::string>{"b1"});
    EXPECT_TRUE((*users.got[0])[0].second.defenceSet);

    for (auto* answers : {&positions, &defence}) {
        ASSERT_EQ(answers->got.size(), 1u);
        ASSERT_TRUE(answers->got[0]);
        const auto& map = *answers->got[0];
        EXPECT_EQ(keysOf(map), (std::vector<std::string>{"character0", "character1"}));
        EXPECT_EQ(map[1].second.positionX, 0.56f);
        EXPECT_EQ(map[1].second.characterSet, 2);
    }

    ASSERT_EQ(friends.got.size(), 1u);
    ASSERT_TRUE(friends.got[0]);
    ASSERT_EQ(keysOf(*friends.got[0]), std::vector<std::string>{" b1"});
    EXPECT_EQ((*friends.got[0])[0].second.ownerProperty, "u1");

    ASSERT_EQ(ranking.got.size(), 1u);
    ASSERT_TRUE(ranking.got[0]);
    ASSERT_EQ(keysOf(*ranking.got[0]), (std::vector<std::string>{"u1", "u2"}));
    EXPECT_EQ((*ranking.got[0])[0].second.numberOfHats, 30);

    ASSERT_EQ(names.got.size(), 1u);
    ASSERT_TRUE(names.got[0]);
    EXPECT_EQ((*names.got[0])[1].second.userName, "u2");
}

TEST_F(DatabaseHandlerTest, should_give_each_of_two_quick_ranking_reads_a_full_map) {
    storeTwoPlayers();
    Answers<PlayerRanking> ranking;
    DatabaseHandler::GetRankingData(ranking.callback());
    DatabaseHandler::GetRankingData(ranking.callback());
    ASSERT_TRUE(loop.settle());
    ASSERT_EQ(ranking.got.size(), 2u);
    for (const auto& map : ranking.got) {
        ASSERT_TRUE(map);
        EXPECT_EQ(map->size(), 2u);
    }
}

TEST_F(DatabaseHandlerTest, should_hand_no_map_when_nothing_is_stored_there) {
    G::userName = "u1";
    Answers<OwnedBuilding> users;
    Answers<FriendsBuilding> friends;
    Answers<PlayerRanking> ranking;
    Answers<CharacterPosition> defence;
    DatabaseHandler::GetUsers(users.callback());
    DatabaseHandler::GetFriendsBuilding(friends.callback());
    DatabaseHandler::GetRankingData(ranking.callback());
    ASSERT_TRUE(loop.settle());

    // Before any defence edit the ID segment is empty; even with buildings stored it reaches nothing.
    G::buildingIDattack = "b1";
    sequences::defenceSave({{1, 1, 0}});
    ASSERT_TRUE(loop.settle());
    DatabaseHandler::GetPositionsDefence(defence.callback());
    ASSERT_TRUE(loop.settle());

    for (std::size_t n : {users.got.size(), friends.got.size(), ranking.got.size(), defence.got.size()}) {
        EXPECT_EQ(n, 1u) << "each read calls back once";
    }
    EXPECT_FALSE(users.got.at(0));
    EXPECT_FALSE(friends.got.at(0));
    EXPECT_FALSE(ranking.got.at(0));
    EXPECT_FALSE(defence.got.at(0));
}

TEST_F(DatabaseHandlerTest, should_keep_the_base_address_it_copied_first) {
    storeTwoPlayers();
    Answers<PlayerUser> names;
    DatabaseHandler::GetUserNames(names.callback());
    G::firebaseLinkToBeUsed = "http://127.0.0.1:1/";
    DatabaseHandler::GetUserNames(names.callback());
    ASSERT_TRUE(loop.settle());
    EXPECT_EQ(DatabaseHandler::databaseURL, cloud.base());
    ASSERT_EQ(names.got.size(), 2u);
    EXPECT_TRUE(names.got[0] && names.got[1]);
}

TEST_F(DatabaseHandlerTest, should_call_nothing_on_a_failed_read_and_log_only_the_ranking_failure) {
    testcloud::LocalCloud locked(true);  // refuses requests without an ID token
    http::Client lockedClient;           // goes before the cloud: no idle connection holds its stop
    testhttp::FrameLoop lockedLoop{lockedClient};
    http::setDefaultClient(&lockedClient);
    G::firebaseLinkToBeUsed = locked.base();
    G::userName = "u1";
    engine::log::Capture capture;
    int calls = 0;
    auto count = [&calls](auto) { ++calls; };
    DatabaseHandler::GetUsers(count);
    DatabaseHandler::GetPositions(count);
    DatabaseHandler::GetPositionsDefence(count);
    DatabaseHandler::GetFriendsBuilding(count);
    DatabaseHandler::GetRankingData(count);
    DatabaseHandler::GetUserNames(count);
    ASSERT_TRUE(lockedLoop.settle());
    http::setDefaultClient(&client);
    EXPECT_EQ(calls, 0);
    int rankingLines = 0;
    for (const auto& line : capture.lines()) rankingLines += line == "debug: HTTP 401: Permission denied";
    EXPECT_EQ(rankingLines, 1);
}

TEST_F(DatabaseHandlerTest, should_post_player_data_after_reading_it) {
    G::userName = "u1";
    sequences::newAccount("Piet");
    ASSERT_TRUE(loop.settle());
    DatabaseHandler::PostPlayerData(7);
    ASSERT_TRUE(loop.settle());
    EXPECT_EQ(stored("u1/playerData"),
              nlohmann::json::parse(R"({"amountCoins":0,"amountGold":7,"familyName":"","numberOfHats":0})"));
}

}  // namespace
