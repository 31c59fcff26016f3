// DatabaseHandler's collection reads against a real wijk-cloud.

#include <gtest/gtest.h>

#include <vector>

#include "cloud/DatabaseHandler.hpp"
#include "cloud/cloud_env.hpp"
#include "http/test_server.hpp"
#include "platform/engine/log.hpp"

namespace {

using G = GlobalVariablesState;

// Every answer a callback got, in call order.
template <class R>
struct Answers {
    // An empty vector means the callback never ran, while an element without a value means it ran
    // and was handed no map. The tests check these two outcomes separately.
    std::vector<std::optional<RecordMap<R>>> got;
    auto callback() {
        // The lambda holds a pointer to this object, so the object must stay in place until the
        // loop has delivered the answer. The tests declare it before the read and settle the loop
        // before it goes out of scope.
        return [this](std::optional<RecordMap<R>> map) { got.push_back(std::move(map)); };
    }
};

// The same for the paged reads.
template <class R>
struct Pages {
    std::vector<std::optional<RecordPage<R>>> got;
    auto callback() {
        // Captures this as Answers does, with the same need to outlive the read.
        return [this](std::optional<RecordPage<R>> page) { got.push_back(std::move(page)); };
    }
};

// Keeps the map's own order, so comparing the result with a list checks the order of the entries
// as well as their names.
template <class R>
std::vector<std::string> keysOf(const RecordMap<R>& map) {
    std::vector<std::string> keys;
    for (const auto& entry : map) keys.push_back(entry.first);
    return keys;
}

class DatabaseHandlerTest : public testcloud::CloudTest {
protected:
    // Two players, as the game stores them; u1 owns b1 (won from rival) with a defence of two on it.
    void storeTwoPlayers() {
        // The number in a rankKey is 20000000000 minus the hats: 30 hats give 19999999970 and 0
        // hats give 20000000000. Ascending key order therefore puts u1 before u2.
        ASSERT_TRUE(store("allUsers", R"({"u1":{"userName":"u1","numberOfHats":30,"rankKey":"19999999970:u1"},)"
                                      R"("u2":{"userName":"u2","numberOfHats":0,"displayName":"Tweede",)"
                                      R"("rankKey":"20000000000:u2"}})"));
        // The positions are stored as a child of the building, so this one write feeds both the
        // building read and the position reads.
        ASSERT_TRUE(
            store("u1/ownedProperties/b1",
                  R"({"buildingID":"b1","buildingName":"Cafe Noord","buildingType":"cafe","defenceSet":true,)"
                  R"("characterPositions":{"character0":{"positionX":1.5,"positionZ":2.5,"characterSet":0},)"
                  R"("character1":{"positionX":0.56,"positionZ":-1,"characterSet":2}}})"));
        // Keys in this index start with a space, and the tests expect the space to come back in
        // the key.
        ASSERT_TRUE(store("allOwnedProperties/ b1", R"({"ownerProperty":"u1","buildingName":"Cafe Noord",)"
                                                    R"("buildingID":"b1","buildingType":"cafe"})"));
        G::userName = "u1";
        G::ownerProperty = "u1";
        // buildingIDdefence is not set here; the test that expects defence positions sets it
        // itself.
        G::buildingIDattack = "b1";
    }
};

TEST_F(DatabaseHandlerTest, should_read_each_collection_as_a_map_of_its_records) {
    storeTwoPlayers();
    // The same building as buildingIDattack, so both position reads must give the same two
    // characters and can share one set of checks below.
    G::buildingIDdefence = "b1";
    Answers<OwnedBuilding> users;
    Answers<CharacterPosition> positions, defence;
    Pages<FriendsBuilding> friends;
    Pages<PlayerRanking> ranking;
    std::vector<OwnEntry> own;
    // All six reads are started before the loop settles, so their answers are pending together and
    // each must still reach its own callback.
    DatabaseHandler::GetUsers(users.callback());
    DatabaseHandler::GetPositions(positions.callback());
    DatabaseHandler::GetPositionsDefence(defence.callback());
    DatabaseHandler::GetFriendsBuilding(friends.callback());
    DatabaseHandler::GetRankingData(ranking.callback());
    DatabaseHandler::GetOwnEntry([&](OwnEntry e) { own.push_back(std::move(e)); });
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
        // Exact comparison is right here: reading 0.56 must give the float nearest to it, which is
        // what the literal 0.56f is.
        EXPECT_EQ(map[1].second.positionX, 0.56f);
        EXPECT_EQ(map[1].second.characterSet, 2);
    }

    ASSERT_EQ(friends.got.size(), 1u);
    ASSERT_TRUE(friends.got[0]);
    ASSERT_EQ(keysOf(friends.got[0]->entries), std::vector<std::string>{" b1"});
    EXPECT_EQ(friends.got[0]->entries[0].second.ownerProperty, "u1");
    // Both lists here fit in one page, so the first page is also the last.
    EXPECT_TRUE(friends.got[0]->end);

    ASSERT_EQ(ranking.got.size(), 1u);
    ASSERT_TRUE(ranking.got[0]);
    ASSERT_EQ(keysOf(ranking.got[0]->entries), (std::vector<std::string>{"u1", "u2"}));
    EXPECT_EQ(ranking.got[0]->entries[0].second.numberOfHats, 30);
    // The position to continue from is the last entry's rankKey, not its key u2, because the
    // ranking is paged in rankKey order.
    EXPECT_EQ(ranking.got[0]->last, "20000000000:u2");

    ASSERT_EQ(own.size(), 1u);
    EXPECT_TRUE(own[0].stored);
    ASSERT_TRUE(own[0].entry);
    EXPECT_EQ(own[0].entry->rankKey, "19999999970:u1");
}

TEST_F(DatabaseHandlerTest, should_give_each_of_two_quick_ranking_reads_a_full_page) {
    storeTwoPlayers();
    Pages<PlayerRanking> ranking;
    // Both reads go out before either answer is handled. If they gathered entries in a common
    // list, a page could hold, say, four entries instead of two.
    DatabaseHandler::GetRankingData(ranking.callback());
    DatabaseHandler::GetRankingData(ranking.callback());
    ASSERT_TRUE(loop.settle());
    ASSERT_EQ(ranking.got.size(), 2u);
    for (const auto& page : ranking.got) {
        ASSERT_TRUE(page);
        EXPECT_EQ(page->entries.size(), 2u);
    }
}

TEST_F(DatabaseHandlerTest, should_hand_no_map_when_nothing_is_stored_there) {
    G::userName = "u1";
    Answers<OwnedBuilding> users;
    Pages<FriendsBuilding> friends;
    Pages<PlayerRanking> ranking;
    Answers<CharacterPosition> defence;
    std::vector<OwnEntry> own;
    DatabaseHandler::GetOwnEntry([&](OwnEntry e) { own.push_back(std::move(e)); });
    DatabaseHandler::GetUsers(users.callback());
    DatabaseHandler::GetFriendsBuilding(friends.callback());
    DatabaseHandler::GetRankingData(ranking.callback());
    // These answers must be in before the store below, so that the reads see a database with
    // nothing in it.
    ASSERT_TRUE(loop.settle());

    // Before any defence edit the ID segment is empty; even with buildings stored it reaches nothing.
    ASSERT_TRUE(
        store("u1/ownedProperties/b1", R"({"defenceSet":true,"characterPositions":{"character0":{}}})"));
    DatabaseHandler::GetPositionsDefence(defence.callback());
    ASSERT_TRUE(loop.settle());

    for (std::size_t n :
         {users.got.size(), friends.got.size(), ranking.got.size(), defence.got.size(), own.size()}) {
        EXPECT_EQ(n, 1u) << "each read calls back once";
    }
    // The count checks above do not stop the test, so at(0) is used: it throws when a callback
    // never ran, where plain indexing would be undefined.
    EXPECT_FALSE(users.got.at(0));
    EXPECT_FALSE(defence.got.at(0));
    EXPECT_FALSE(own.at(0).stored);
    // A list with nothing in it is one empty last page.
    for (bool end : {friends.got.at(0) && friends.got[0]->entries.empty() && friends.got[0]->end,
                     ranking.got.at(0) && ranking.got[0]->entries.empty() && ranking.got[0]->end})
        EXPECT_TRUE(end);
}

TEST_F(DatabaseHandlerTest, should_keep_the_base_address_it_copied_first) {
    storeTwoPlayers();
    std::vector<OwnEntry> own;
    DatabaseHandler::GetOwnEntry([&](OwnEntry e) { own.push_back(std::move(e)); });
    // The first read has already copied the base address into databaseURL. If the second read used
    // this new address instead, it would not reach the cloud and own would stay at one entry.
    G::firebaseLinkToBeUsed = "http://127.0.0.1:1/";
    DatabaseHandler::GetOwnEntry([&](OwnEntry e) { own.push_back(std::move(e)); });
    ASSERT_TRUE(loop.settle());
    EXPECT_EQ(DatabaseHandler::databaseURL, cloud.base());
    ASSERT_EQ(own.size(), 2u);
    EXPECT_TRUE(own[0].stored && own[1].stored);
}

TEST_F(DatabaseHandlerTest, should_call_nothing_on_a_failed_read_and_log_only_the_ranking_failure) {
    testcloud::LocalCloud locked(true);  // refuses requests without an ID token
    http::Client lockedClient;           // goes before the cloud: no idle connection holds its stop
    testhttp::FrameLoop lockedLoop{lockedClient};
    http::setDefaultClient(&lockedClient);
    // Set before this test's first DatabaseHandler call, because the address is copied on first
    // use and later changes are ignored.
    G::firebaseLinkToBeUsed = locked.base();
    G::userName = "u1";
    engine::log::Capture capture;
    int calls = 0;
    // The auto parameter lets one counter serve reads that hand over different types. Copies of
    // the lambda all add to the same calls variable.
    auto count = [&calls](auto) { ++calls; };
    DatabaseHandler::GetUsers(count);
    DatabaseHandler::GetPositions(count);
    DatabaseHandler::GetPositionsDefence(count);
    DatabaseHandler::GetFriendsBuilding(count);
    DatabaseHandler::GetRankingData(count);
    DatabaseHandler::GetOwnEntry(count);
    ASSERT_TRUE(lockedLoop.settle());
    // Puts the fixture's client back, so that the default does not point at lockedClient once that
    // is destroyed at the end of the test.
    http::setDefaultClient(&client);
    EXPECT_EQ(calls, 0);
    int rankingLines = 0;
    // Six reads are refused, yet exactly one such line is expected, which shows that the other
    // five stay silent.
    for (const auto& line : capture.lines()) rankingLines += line == "debug: HTTP 401: Permission denied";
    EXPECT_EQ(rankingLines, 1);
}

// Any client can write an entry the game cannot read; the rest of each list must still arrive.
TEST_F(DatabaseHandlerTest, should_leave_out_an_entry_it_cannot_read_naming_it_once_in_the_log) {
    storeTwoPlayers();
    // With 19999999999 this entry sorts between u1 (19999999970) and u2 (20000000000), so u2
    // arrives only if reading goes on past the unreadable entry.
    ASSERT_TRUE(store("allUsers/zz", R"({"userName":5,"rankKey":"19999999999:zz"})"));
    ASSERT_TRUE(store("u1/ownedProperties/bad", R"({"defenceSet":"yes"})"));
    ASSERT_TRUE(store("allOwnedProperties/ bad", R"({"ownerProperty":["u9"]})"));
    // This sits inside b1, which GetUsers reads too. That read must still accept b1 and not report
    // character2, hence the count of one below.
    ASSERT_TRUE(store("u1/ownedProperties/b1/characterPositions/character2", R"({"positionX":"far"})"));
    // Capturing starts after the stores, so only lines logged from the reads onwards are counted.
    engine::log::Capture capture;
    Pages<PlayerRanking> ranking;
    Answers<OwnedBuilding> users;
    Pages<FriendsBuilding> friends;
    Answers<CharacterPosition> positions;
    DatabaseHandler::GetRankingData(ranking.callback());
    DatabaseHandler::GetUsers(users.callback());
    DatabaseHandler::GetFriendsBuilding(friends.callback());
    DatabaseHandler::GetPositions(positions.callback());
    ASSERT_TRUE(loop.settle());

    ASSERT_TRUE(ranking.got.at(0) && users.got.at(0) && friends.got.at(0) && positions.got.at(0));
    EXPECT_EQ(keysOf(ranking.got[0]->entries), (std::vector<std::string>{"u1", "u2"}));
    EXPECT_EQ(keysOf(*users.got[0]), std::vector<std::string>{"b1"});
    EXPECT_EQ(keysOf(friends.got[0]->entries), std::vector<std::string>{" b1"});
    EXPECT_EQ(keysOf(*positions.got[0]), (std::vector<std::string>{"character0", "character1"}));

    // rfind with position 0 tests whether the line starts with the text. Callers pass the key with
    // its quotes, which keeps "bad" apart from " bad".
    auto linesNaming = [&](const std::string& key) {
        int n = 0;
        for (const auto& line : capture.lines())
            n += line.rfind("debug: cloud: left out the entry " + key + " ", 0) == 0;
        return n;
    };
    EXPECT_EQ(linesNaming("\"zz\""), 1);
    EXPECT_EQ(linesNaming("\"bad\""), 1);
    EXPECT_EQ(linesNaming("\" bad\""), 1);
    EXPECT_EQ(linesNaming("\"character2\""), 1);
}

// A page that is not JSON (a portal's login page, an answer cut short) says nothing about who is
// known: read as no entry it would offer a known player a new account, whose confirmation replaces
// the stored figures. The other lists take it as no map.
TEST_F(DatabaseHandlerTest, should_fail_the_own_entry_read_on_an_answer_that_is_not_json) {
    // The second answer breaks off inside u2, after a complete u1, so a reader that accepted the
    // part before the break would be caught.
    const std::vector<std::string> answers = {"<html>Sign in to the network</html>",
                                              R"({"u1":{"userName":"u1"},"u2":{"userNa)"};
    for (const std::string& text : answers) {
        SCOPED_TRACE(text);
        testhttp::TestServer page([&](httplib::Server& s) {
            s.Get(R"(.*)", [&](const httplib::Request&, httplib::Response& r) {
                r.set_content(text, "text/html");
            });
        });
        // The base address is kept from the first use, so each round must clear it before the
        // reads will go to the new page server.
        DatabaseHandler::resetForTests();
        G::firebaseLinkToBeUsed = page.url("/");
        std::vector<OwnEntry> own;
        Pages<PlayerRanking> ranking;
        std::vector<std::string> failures;
        DatabaseHandler::GetOwnEntry([&](OwnEntry e) { own.push_back(std::move(e)); },
                                     [&](const std::string& error) { failures.push_back(error); });
        DatabaseHandler::GetOwnEntry([&](OwnEntry e) { own.push_back(std::move(e)); });
        DatabaseHandler::GetRankingData(ranking.callback());
        ASSERT_TRUE(loop.settle());
        EXPECT_TRUE(own.empty()) << "no callback, with or without a failure step";
        // Two own-entry reads fail, but only the first was given a failure step, so one message is
        // expected.
        EXPECT_EQ(failures, std::vector<std::string>{"the answer is not JSON"});
        // Here the request itself succeeded, so the ranking callback does run, with no page. On a
        // refused request it is not called at all.
        ASSERT_EQ(ranking.got.size(), 1u);
        EXPECT_FALSE(ranking.got[0]);
    }
    // Drops the copied address, which belongs to a page server that no longer exists.
    DatabaseHandler::resetForTests();
}

TEST_F(DatabaseHandlerTest, should_post_player_data_after_reading_it) {
    G::userName = "u1";
    ASSERT_TRUE(store("u1/playerData",
                      R"({"amountCoins":5,"amountGold":1,"familyName":"No clan","numberOfHats":3,)"
                      R"("displayName":"Piet"})"));
    DatabaseHandler::PostPlayerData(7);
    ASSERT_TRUE(loop.settle());
    // The stored displayName is gone from the expected record: the post replaces the whole record
    // instead of merging into it. The 7 passed in comes back as amountGold.
    EXPECT_EQ(stored("u1/playerData"),
              nlohmann::json::parse(R"({"amountCoins":0,"amountGold":7,"familyName":"","numberOfHats":0})"));
}

}  // namespace
