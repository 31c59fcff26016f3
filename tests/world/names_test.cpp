// Players by the names they chose: the ranking, the all-owners rows, the hub's top bar. Against a real
// wijk-cloud, with the hub's lists (and the hub) as the game builds them.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <set>

#include "cloud/rank_key.hpp"
#include "content/Scenes.hpp"
#include "hub_fixture.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/ui_controls.hpp"
#include "platform/engine/ui_scroll.hpp"
#include "startup/ToAanval30.hpp"
#include "state/GoogleLoginFigures.hpp"
#include "world/BuildingOwner.hpp"
#include "world/ListControllerRanking.hpp"

using namespace engine;
using G = GlobalVariablesState;
using nlohmann::json;

namespace {

struct NamesTest : worldtest::HubFixture {
    static json rankingEntry(const std::string& key, int hats) {
        return {{"userName", key}, {"numberOfHats", hats}, {"rankKey", cloud::rankKey(hats, key)}};
    }
    // The cloud's reads of one player's name so far, by the access lines of the cloud (it logs each
    // request once it has answered it).
    static int nameReads(const log::Capture& capture, const std::string& of = "") {
        int n = 0;
        for (const std::string& line : capture.lines())
            n += line.find("GET /") != std::string::npos &&
                 line.find("/" + of + "playerData/displayName.json") != std::string::npos;
        return n;
    }
    // Frames until the cloud has logged at least n name reads (bounded).
    void untilNameReads(const log::Capture& capture, int n) {
        for (int i = 0; i < 300 && nameReads(capture) < n; ++i) frames(1);
    }
    std::vector<std::string> shownUsers() {
        std::vector<std::string> shown;
        for (GameObject* r : rows("RankingList")) shown.push_back(text(r, "User"));
        return shown;
    }
};

}  // namespace

TEST(ShownPlayerName, should_show_the_chosen_name_else_player_and_the_first_letters_of_the_key) {
    struct Case {
        const char *key, *name, *shown;
    };
    for (const Case& c : {Case{"q4RNhbq1Hp6oLWQfFl6E1OrshI70", "Bot Tester", "Bot Tester"},
                          Case{"q4RNhbq1Hp6oLWQfFl6E1OrshI70", "", "Player q4RNhb"},
                          Case{"q4RNhbq1Hp6oLWQfFl6E1OrshI70", "  \t", "Player q4RNhb"},
                          Case{"ab", "", "Player ab"},
                          Case{"\xc3\x89lo\xc3\xafse-de-Vries", "", "Player \xc3\x89lo\xc3\xafse"},
                          Case{"", "", ""}}) {
        EXPECT_EQ(world::shownPlayerName(c.key, c.name), c.shown) << c.key << " / " << c.name;
    }
}

// Entries with and without a chosen name; the rows show names, the highlight still goes by the key.
TEST_F(NamesTest, should_rank_players_by_their_chosen_names_highlighting_the_players_own_by_key) {
    json all = {{"A", rankingEntry("A", 5)},
                {"B", rankingEntry("B", 9)},
                {"C", rankingEntry("C", 5)},
                {"demoRivalNamed", rankingEntry("demoRivalNamed", 3)},
                {"q4RNhbq1Hp6oLWQ", rankingEntry("q4RNhbq1Hp6oLWQ", 1)}};
    all["B"]["displayName"] = "Bee";
    all["C"]["displayName"] = "Cee";
    all["demoRivalNamed"]["displayName"] = " ";  // a blank name is no name
    put("allUsers", all.dump());
    G::userName = "C";
    buildHub();
    seconds(17.2f);
    auto r = rows("RankingList");
    ASSERT_EQ(r.size(), 5u);
    const char* want[][2] = {{"Bee", "B"}, {"Player A", "A"}, {"Cee", "C"},
                             {"Player demoRi", "demoRivalNamed"}, {"Player q4RNhb", "q4RNhbq1Hp6oLWQ"}};
    for (std::size_t i = 0; i < r.size(); ++i) {
        EXPECT_EQ(text(r[i], "User"), want[i][0]);
        EXPECT_EQ(r[i]->getComponent<RankingItemController>()->userName, want[i][1]);
        EXPECT_EQ(r[i]->getComponent<Image>()->color == ListControllerRanking::kOwnRow, i == 2);
    }
}

// A player whose entry is written after the ranking was read (a new account) stands in it at once, at
// the place its hats give, highlighted and only once.
TEST_F(NamesTest, should_put_a_new_player_into_the_ranking_read_before_the_account_was_made) {
    json all = json::object();
    for (int i = 0; i < 8; ++i) all["p" + std::to_string(i)] = rankingEntry("p" + std::to_string(i), 10 * i);
    put("allUsers", all.dump());
    G::userName = "newcomer";
    buildHub();
    auto* list = below(*hub, "RankingList")->find("Content")->getComponent<ListControllerRanking>();
    seconds(17.2f);
    ASSERT_TRUE(list->endReached());
    EXPECT_EQ(rows("RankingList").size(), 8u) << "no entry yet";

    // The account is made: the entry, then the name read back a moment later.
    json own = rankingEntry("newcomer", 35);
    own["displayName"] = "Nieuwkomer";
    put("allUsers/newcomer", own.dump());
    GoogleLoginFigures::displayName = "Nieuwkomer";
    frames(3);
    std::vector<std::string> order;
    for (const PlayerRanking& p : list->orderedPlayerRankings) order.push_back(p.userName);
    EXPECT_EQ(order, (std::vector<std::string>{"p7", "p6", "p5", "p4", "newcomer", "p3", "p2", "p1", "p0"}));
    auto r = rows("RankingList");
    ASSERT_EQ(r.size(), 9u);
    EXPECT_EQ(text(r[4], "User"), "Nieuwkomer");
    EXPECT_EQ(text(r[4], "Index"), "5");
    EXPECT_EQ(r[4]->getComponent<Image>()->color, ListControllerRanking::kOwnRow);
    EXPECT_EQ(text(r[5], "Index"), "6");
    EXPECT_EQ(text(hub->find("RivalsPage/RankingSection"), "Heading"), "All players by hats (you: 35)");
    seconds(ListControllerRanking::kRetryAfter * 2);
    EXPECT_EQ(rows("RankingList").size(), 9u) << "only once";
}

// Without a change of name, an entry that is still missing is read again after a pause.
TEST_F(NamesTest, should_read_a_missing_own_entry_again_after_a_pause) {
    put("allUsers", json{{"p1", rankingEntry("p1", 4)}}.dump());
    G::userName = "late";
    buildHub();
    seconds(17.2f);
    EXPECT_EQ(shownUsers(), std::vector<std::string>{"Player p1"});
    put("allUsers/late", rankingEntry("late", 0).dump());
    seconds(ListControllerRanking::kRetryAfter + 0.5f);
    EXPECT_EQ(shownUsers(), (std::vector<std::string>{"Player p1", "Player late"}));
}

// All-owners rows name each owner by the index's ownerName, else by that owner's name read for the
// rows on the screen alone: one read per owner, never the whole list of players; the Owner label keeps
// the key, which the attack control hands to the battle.
TEST_F(NamesTest, should_name_owners_from_the_index_else_by_one_read_per_owner_on_the_screen) {
    struct Case {
        const char* owner;
        const char* ownerName;  // in the index entry; nullptr: none
        const char* stored;     // the owner's playerData/displayName; nullptr: none
        const char* shown;
    };
    const Case cases[] = {
        {"rivalNamed", "Kapitein Haring", "Old name", "Kapitein Haring"},  // the index's, no read
        {"rivalOld", nullptr, "De Nachtwacht", "De Nachtwacht"},           // older entry: read
        {"rivalOld", nullptr, "De Nachtwacht", "De Nachtwacht"},           // a second building: no new read
        {"rivalGone", nullptr, nullptr, "Player rivalG"},                   // no record at all
        {"rivalBlank", "", "", "Player rivalB"},
    };
    json index = json::object();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        std::string id = "w" + std::to_string(i);
        index[" " + id] = {{"ownerProperty", c.owner}, {"buildingID", id}, {"buildingName", "B " + id},
                           {"buildingType", "cafe"}};
        if (c.ownerName) index[" " + id]["ownerName"] = c.ownerName;
        if (c.stored) put(std::string(c.owner) + "/playerData", json{{"displayName", c.stored}}.dump());
    }
    // Far more owned buildings than the view shows, each owner without a name in the index.
    for (int i = 0; i < 120; ++i) {
        std::string id = "x" + std::to_string(100 + i);
        index[" " + id] = {{"ownerProperty", "far" + std::to_string(i)}, {"buildingID", id},
                           {"buildingName", "B " + id}, {"buildingType", "cafe"}};
    }
    put("allOwnedProperties", index.dump());
    log::Capture capture;
    buildHub();
    seconds(5.5f);
    auto r = rows("OwnersList");
    ASSERT_GE(r.size(), std::size(cases));
    ASSERT_LT(r.size(), 20u) << "rows only for what the view shows";
    std::set<std::string> asked;  // owners without an index name that had a row on the screen
    auto look = [&] {
        for (GameObject* row : rows("OwnersList"))
            if (auto* item = row->getComponent<ListItemControllerFriends>(); item->ownerName.empty())
                asked.insert(item->ownerKey);
    };
    look();
    const int onScreenWithout = static_cast<int>(asked.size());
    untilNameReads(capture, onScreenWithout);
    frames(2);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.owner);
        GameObject* row = r[i];
        EXPECT_EQ(text(row, "BuildingID"), "w" + std::to_string(i));
        EXPECT_EQ(text(row, "OwnerName"), c.shown);
        EXPECT_TRUE(row->find("OwnerName")->activeSelf());
        EXPECT_FALSE(row->find("Owner")->activeSelf()) << "the key is not shown";
        G::ownerProperty = "untouched";
        row->getComponent<ToAanval30>()->popupvoid();
        EXPECT_EQ(G::ownerProperty, c.owner) << "the attack hands over the key";
        G::InAttack = false;
    }
    EXPECT_EQ(nameReads(capture), onScreenWithout) << "one read per owner on the screen";
    EXPECT_EQ(nameReads(capture, "rivalNamed/"), 0);
    EXPECT_EQ(nameReads(capture, "rivalOld/"), 1);
    EXPECT_FALSE(capture.contains("GET /allUsers.json")) << "never the whole list of players";
    EXPECT_LT(nameReads(capture), 20);

    // Scrolled to the end: the owners that come into view are read, and only they.
    auto& scroll = *below(*hub, "OwnersList")->getComponent<ScrollRect>();
    auto* list = below(*hub, "OwnersList")->find("Content")->getComponent<ListControllerFriends>();
    for (int i = 0; i < 20 && !list->endReached(); ++i) {
        scroll.setVerticalNormalizedPosition(0);
        frames(1);
        look();
        frames(1);
        look();
    }
    ASSERT_TRUE(list->endReached());
    scroll.setVerticalNormalizedPosition(0);
    frames(1);
    look();
    untilNameReads(capture, static_cast<int>(asked.size()));
    frames(2);
    EXPECT_GT(static_cast<int>(asked.size()), onScreenWithout);
    EXPECT_EQ(nameReads(capture), static_cast<int>(asked.size()));
    EXPECT_LT(nameReads(capture), 100) << "not every owner of the list";
    for (GameObject* row : rows("OwnersList")) {
        auto* item = row->getComponent<ListItemControllerFriends>();
        EXPECT_EQ(text(row, "OwnerName"), world::shownPlayerName(item->ownerKey, "")) << item->ownerKey;
    }
}

// The hub's top bar shows the name the player chose; no label of the hub shows the player's key.
TEST_F(NamesTest, should_show_the_chosen_name_in_the_hub_and_never_the_players_key) {
    G::userName = "q4RNhbq1Hp6oLWQfFl6E1OrshI70";
    settings.setInt("HasPlayed", 1);
    put("allUsers/" + G::userName, rankingEntry(G::userName, 0).dump());
    put(G::userName + "/playerData", json{{"amountCoins", 0}, {"amountGold", 0}, {"familyName", "No clan"},
                                          {"numberOfHats", 0}, {"displayName", "Bot Tester"}}.dump());
    engine->scenes().add("VODERURAV", content::buildHubScene);
    engine->scenes().loadNow("VODERURAV", LoadMode::Single);
    seconds(6);
    GameObject* name = nullptr;
    std::vector<std::string> withKey;
    std::function<void(GameObject&)> walk = [&](GameObject& o) {
        if (o.name == "DisplayName") name = &o;
        if (auto* t = o.getComponent<Text>(); t && t->text.find(G::userName.substr(0, 10)) != std::string::npos)
            withKey.push_back(o.name);
        for (GameObject* c : o.children()) walk(*c);
    };
    for (GameObject* root : engine->scenes().active()->roots()) walk(*root);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->getComponent<Text>()->text, "Bot Tester");
    EXPECT_TRUE(withKey.empty()) << withKey.front();
}
