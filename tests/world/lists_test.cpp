// The hub's lists as the hub builds them, against a real wijk-cloud.
#include <gtest/gtest.h>

#include <climits>
#include <nlohmann/json.hpp>
#include <functional>

#include "cloud/rank_key.hpp"
#include "content/HubLists.hpp"
#include "content/UiBuilder.hpp"
#include "hub_fixture.hpp"
#include "platform/engine/input_driver.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/ui_controls.hpp"
#include "platform/engine/ui_rect.hpp"
#include "platform/engine/ui_scroll.hpp"
#include "state/GameDataStats.hpp"
#include "world/ClosestBuilding.hpp"
#include "world/ListController.hpp"
#include "world/ListControllerFriends.hpp"
#include "world/ListControllerRanking.hpp"
#include "world/ListControllerSurrounding.hpp"
#include "world/ListControllerWaiting.hpp"
#include "world/PostBuildingToLocal.hpp"
#include "world/Wachten.hpp"

using namespace engine;
using G = GlobalVariablesState;

namespace {

struct ListsTest : worldtest::HubFixture {
    // A map building as the map places it: name = ID, first label = name, child 1 named by type.
    GameObject& mapBuilding(const std::string& id, const std::string& name, Vector3 at) {
        GameObject& b = createObject(id);
        b.tag = "Building";
        b.transform().localPosition = at;
        createObject("Label", &b).addComponent<Text>().text = name;
        // The type is carried by this child's name, not by a text, and must follow the label: it
        // comes back as "shop" in the row's BuildingType.
        createObject("shop", &b);
        b.addComponent<Wachten>();
        return b;
    }
};

// A ranking entry as the game writes it: "key": {...} with its rankKey.
std::string rankingEntry(const std::string& key, int hats, const std::string& more = "") {
    return "\"" + key + "\": {\"userName\": \"" + key + "\", \"numberOfHats\": " + std::to_string(hats) +
           ", \"rankKey\": \"" + cloud::rankKey(hats, key) + "\"" + (more.empty() ? "" : ", " + more) + "}";
}

// One defended and one undefended building, so that a single list shows both states of the defence
// controls.
const char* kOwned = R"({"w1": {"buildingID": "w1", "buildingName": "Bakkerij", "buildingType": "bakery",
  "defenceSet": true, "characterPositions": {"character0": {"positionX": 1, "positionZ": 2, "characterSet": 0}}},
  "w2": {"buildingID": "w2", "buildingName": "Garage", "buildingType": "car_repair", "defenceSet": false}})";

}  // namespace

TEST_F(ListsTest, should_rank_players_by_hats_after_17_seconds_keeping_equal_hats_in_key_order) {
    put("allUsers", "{" + rankingEntry("A", 5) + "," + rankingEntry("B", 9) + "," +
                        rankingEntry("C", 5, R"("displayName": "Cee")") + "}");
    G::userName = "C";
    buildHub();
    seconds(16.5f);
    EXPECT_TRUE(rows("RankingList").empty());
    EXPECT_TRUE(hub->find("RivalsPage/RankingSection/LoadingText")->activeSelf());
    seconds(1);
    auto r = rows("RankingList");
    ASSERT_EQ(r.size(), 3u);
    const char* order[][3] = {{"1", "Player B", "9"}, {"2", "Player A", "5"}, {"3", "Cee", "5"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(text(r[i], "Index"), order[i][0]);
        EXPECT_EQ(text(r[i], "User"), order[i][1]);
        EXPECT_EQ(text(r[i], "Hats"), order[i][2]);
        bool lit = r[i]->getComponent<Image>()->color == ListControllerRanking::kOwnRow;
        EXPECT_EQ(lit, i == 2) << "only the player's own row is highlighted";
    }
    EXPECT_FALSE(hub->find("RivalsPage/RankingSection/LoadingText")->activeSelf());
    EXPECT_EQ(text(hub->find("RivalsPage/RankingSection"), "Heading"), "All players by hats (you: 5)")
        << "the player's own entry, read directly";
}

// A ranking longer than a page and than its view: read a page at a time as the player scrolls
// towards the end of what has been read, through a window of rows that shows, wherever the list is
// scrolled, the ranks that belong at those places, reused (highlight included) as it scrolls. Runs of
// equal hats cross the page boundaries in key order; the player's row lies on a later page.
TEST_F(ListsTest, should_page_a_long_ranking_as_it_scrolls_through_rows_that_follow_the_scroll) {
    constexpr int kPlayers = 500;
    auto user = [](int i) {  // u<i> has rank i + 1: keys in rank order, hats in runs of 7
        char name[16];
        std::snprintf(name, sizeof name, "u%03d", i);
        return std::string(name);
    };
    auto hatsAt = [](int rank) { return (kPlayers - rank) / 7; };
    std::string all = "{";
    for (int i = kPlayers - 1; i >= 0; --i)  // stored in another order than the ranking's
        all += rankingEntry(user(i), hatsAt(i + 1)) + (i ? "," : "");
    put("allUsers", all + "}");
    G::userName = user(249);
    buildHub();
    seconds(17.2f);
    GameObject* view = below(*hub, "RankingList");
    auto* list = view->find("Content")->getComponent<ListControllerRanking>();
    auto& scroll = *view->getComponent<ScrollRect>();
    auto& content = RectTransform::of(*view->find("Content"));
    std::size_t made = rows("RankingList").size();
    ASSERT_GT(made, 5u);
    ASSERT_LT(made, 30u) << "rows only for what the view shows";
    EXPECT_EQ(list->orderedPlayerRankings.size(), std::size_t(list->pageSize)) << "the top page alone";
    float pitch = RectTransform::of(*rows("RankingList")[0]).screenRect().yMax() -
                  RectTransform::of(*rows("RankingList")[1]).screenRect().yMax();

    // Every row at the place of its rank, the view covered, only the player's row lit.
    // litShown: the player's row is among the rows (1), is not (0), may be (-1).
    auto checkAt = [&](float position, int ranksFrom, int ranksTo, int litShown) {
        scroll.setVerticalNormalizedPosition(position);
        frames(1);
        SCOPED_TRACE(position);
        auto r = rows("RankingList");
        EXPECT_EQ(r.size(), made) << "the same rows, reused";
        Rect v = RectTransform::of(*view).screenRect();
        float top = RectTransform::of(*r[0]).screenRect().yMax();
        int lit = 0;
        float highest = -1e9f, lowest = 1e9f;
        for (GameObject* row : r) {
            Rect rr = RectTransform::of(*row).screenRect();
            int rank = std::stoi(text(row, "Index"));
            EXPECT_NEAR((top - rr.yMax()) / pitch + std::stoi(text(r[0], "Index")), rank, 0.01);
            EXPECT_EQ(row->getComponent<RankingItemController>()->userName, user(rank - 1));
            EXPECT_EQ(text(row, "User"), "Player " + user(rank - 1));
            EXPECT_EQ(text(row, "Hats"), std::to_string(hatsAt(rank)));
            if (row->getComponent<Image>()->color == ListControllerRanking::kOwnRow) {
                ++lit;
                EXPECT_EQ(row->getComponent<RankingItemController>()->userName, G::userName);
            }
            highest = std::max(highest, rr.yMax());
            lowest = std::min(lowest, rr.y);
            if (rr.yMax() > v.y && rr.y < v.yMax()) {  // in view
                EXPECT_GE(rank, ranksFrom);
                EXPECT_LE(rank, ranksTo);
            }
        }
        if (litShown >= 0) {
            EXPECT_EQ(lit, litShown);
        }
        EXPECT_LE(lit, 1);
        // Rows reach both edges of the view (a padding or a spacing away at most).
        EXPECT_GE(highest, v.yMax() - pitch / 4);
        EXPECT_LE(lowest, v.y + pitch / 4);
    };
    checkAt(1, 1, 20, 0);

    // To the end, one scroll to the bottom of what has been read at a time, never reading far ahead.
    int scrolls = 0;
    while (!list->endReached() && scrolls++ < 40) {
        checkAt(0, 1, kPlayers, -1);
        EXPECT_LE(list->orderedPlayerRankings.size(),
                  list->firstShown() + made + ListControllerRanking::kReadAhead + list->pageSize);
    }
    ASSERT_TRUE(list->endReached());
    frames(2);
    EXPECT_EQ(list->orderedPlayerRankings.size(), std::size_t(kPlayers));
    EXPECT_NEAR(content.screenRect().height, kPlayers * pitch, pitch) << "as tall as every row";
    checkAt(0, 480, kPlayers, 0);
    EXPECT_EQ(text(rows("RankingList").back(), "Index"), std::to_string(kPlayers));
    checkAt(0.5f, 230, 270, 1);
    checkAt(1, 1, 20, 0);
}

// The wheel (and a drag) over a list scrolls it wherever the pointer is, the gaps between rows too.
TEST_F(ListsTest, should_scroll_a_list_by_the_wheel_over_the_gap_between_two_rows) {
    std::string all = "{";
    for (int i = 0; i < 60; ++i) all += (i ? "," : "") + rankingEntry("u" + std::to_string(i), 100 - i);
    put("allUsers", all + "}");
    buildHub();
    hub->find("RivalsPage")->getComponent<content::ListTabs>()->show(3);
    seconds(17.2f);
    auto r = rows("RankingList");
    ASSERT_GT(r.size(), 2u);
    auto& scroll = *below(*hub, "RankingList")->getComponent<ScrollRect>();
    Rect first = RectTransform::of(*r[0]).screenRect(), second = RectTransform::of(*r[1]).screenRect();
    ASSERT_LT(second.yMax(), first.y) << "rows with a gap between them";
    for (Vector2 at : {first.center(), Vector2{first.center().x, (first.y + second.yMax()) / 2}}) {
        SCOPED_TRACE(at.y);
        scroll.setVerticalNormalizedPosition(1);
        frames(1);
        InputDriver::pointerMove(at);
        InputDriver::scroll(-1);
        frames(2);
        EXPECT_LT(scroll.verticalNormalizedPosition(), 1) << "the wheel did not scroll the list";
    }
}

TEST_F(ListsTest, should_list_owned_buildings_with_their_defence_controls_held_for_2_5_seconds) {
    put("me/ownedProperties", kOwned);
    buildHub();
    frames(3);
    auto r = rows("OwnedList");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(text(r[0], "Location"), "Bakkerij");
    EXPECT_EQ(text(r[0], "BuildingID"), "w1");
    EXPECT_EQ(text(r[1], "BuildingType"), "car_repair");
    // The names are kept in a list of their own, in the same order as the rows.
    EXPECT_EQ(ListController::ownedBuildingsNames, (std::vector<std::string>{"Bakkerij", "Garage"}));
    auto button = [&](GameObject* row, const char* name) { return row->find(name)->getComponent<Button>(); };
    EXPECT_FALSE(button(r[1], "SetDefenceButton")->interactable);
    // 2.4 seconds stay short of the 2.5 second hold and the next 0.2 pass it.
    seconds(2.4f);
    EXPECT_FALSE(button(r[1], "SetDefenceButton")->interactable);
    seconds(0.2f);
    EXPECT_TRUE(button(r[1], "SetDefenceButton")->interactable);
    // The hold also covers the edit control of a defended building, so both kinds must be released
    // by now.
    EXPECT_TRUE(button(r[0], "EditDefenceButton")->interactable);
    // The defended building shows the edit control and the success text instead of the set control.
    EXPECT_FALSE(r[0]->find("SetDefenceButton")->activeSelf());
    EXPECT_TRUE(r[0]->find("EditDefenceButton")->activeSelf());
    EXPECT_TRUE(r[0]->find("SuccessText")->activeSelf());
    EXPECT_TRUE(r[1]->find("SetDefenceButton")->activeSelf());
    EXPECT_FALSE(r[1]->find("EditDefenceButton")->activeSelf());

    // A capture adds one entry and one row, undefended, and leaves the owned names as they were.
    auto& capture = createObject("Capture").addComponent<PostBuildingToLocal>();
    // The capture component takes its values from labels on screen, so each value gets a Text
    // object and is passed as a handle.
    auto label = [](const char* t) {
        auto& l = createObject("l").addComponent<Text>();
        l.text = t;
        return Handle<Text>(&l);
    };
    capture.buildingID = label("w3");
    capture.buildingName = label("Kiosk");
    capture.buildingType = label("kiosk");
    capture.PostBuildingLocal();
    frames(1);
    ASSERT_EQ(ListController::ownedBuildings.size(), 3u);
    EXPECT_FALSE(ListController::ownedBuildings.back().defenceSet);
    // Only the building list grew to 3. Code that needs every owned name cannot rely on the name
    // list after a capture.
    EXPECT_EQ(ListController::ownedBuildingsNames.size(), 2u);
    r = rows("OwnedList");
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(text(r[2], "Location"), "Kiosk");
    EXPECT_TRUE(r[2]->find("SetDefenceButton")->activeSelf());
}

TEST_F(ListsTest, should_show_no_owned_rows_for_a_player_without_buildings) {
    // The static list still holds this entry when the new hub is built; the empty answer has to
    // clear it, or a building the player does not own would get a row.
    ListController::ownedBuildings.push_back({"old", "Old", "x", false});  // left from an earlier hub
    buildHub();
    auto hintText = [&](const char* path) { return hub->find(path)->getComponent<Text>()->text; };
    frames(1);  // asked, not answered yet: the empty lists do not say that nobody owns anything
    EXPECT_EQ(hintText("OwnedPage/EmptyHint"), "Asking for your buildings...");
    // One second is enough for the player's own buildings, while the question about all owners is
    // still open; that is why the two hints are checked at different times.
    seconds(1);
    EXPECT_TRUE(ListController::ownedBuildings.empty());
    EXPECT_TRUE(rows("OwnedList").empty());
    EXPECT_TRUE(hub->find("OwnedPage/EmptyHint")->activeSelf());
    EXPECT_EQ(hintText("OwnedPage/EmptyHint"), "Win a battle to own a building");
    // Nobody owns anything: once the all-owners answer is in, its list says so too.
    const char* owners = "RivalsPage/OwnersSection/EmptyHint";
    EXPECT_EQ(hintText(owners), "Asking who owns what...");
    seconds(5);
    EXPECT_TRUE(rows("OwnersList").empty());
    EXPECT_EQ(hintText(owners), "Nobody else owns a building yet");
}

// The index holds every owned building of the game: the all-owners list reads it a page at a time in
// key order as the player scrolls, with rows only for what its view shows, the player's own left out
// (across the pages too), and reaches its end.
TEST_F(ListsTest, should_page_the_all_owners_list_as_it_scrolls_leaving_out_the_players_own) {
    constexpr int kBuildings = 130;
    nlohmann::json index = nlohmann::json::object();
    std::vector<std::string> others;  // the IDs the list shows, in key order
    for (int i = 0; i < kBuildings; ++i) {
        char id[8];
        std::snprintf(id, sizeof id, "w%03d", i);
        std::string owner = i % 10 == 3 ? "me" : "rival" + std::to_string(i % 4);
        index[std::string(" ") + id] = {
            {"ownerProperty", owner}, {"buildingID", id}, {"buildingName", std::string("B ") + id}, {"buildingType", "cafe"}};
        if (owner != "me") others.push_back(id);
    }
    put("allOwnedProperties", index.dump());
    buildHub();
    hub->find("RivalsPage")->getComponent<content::ListTabs>()->show(1);
    seconds(5.5f);
    GameObject* view = below(*hub, "OwnersList");
    auto* list = view->find("Content")->getComponent<ListControllerFriends>();
    auto& scroll = *view->getComponent<ScrollRect>();
    std::size_t made = rows("OwnersList").size();
    ASSERT_GT(made, 2u);
    ASSERT_LT(made, 20u) << "rows only for what the view shows";
    EXPECT_EQ(ListControllerFriends::friendsBuildings.size(), std::size_t(list->pageSize)) << "one page";

    auto look = [&] {
        for (GameObject* row : rows("OwnersList")) {
            std::string id = text(row, "BuildingID");
            EXPECT_NE(text(row, "Owner"), "me") << id;
            EXPECT_EQ(text(row, "Location"), "B " + id);
        }
    };
    look();
    EXPECT_EQ(text(rows("OwnersList")[0], "BuildingID"), others[0]);
    for (int scrolls = 0; !list->endReached() && scrolls < 40; ++scrolls) {
        scroll.setVerticalNormalizedPosition(0);
        frames(1);
        look();
    }
    ASSERT_TRUE(list->endReached());
    frames(2);
    scroll.setVerticalNormalizedPosition(0);
    frames(1);
    look();
    EXPECT_EQ(ListControllerFriends::friendsBuildings.size(), std::size_t(kBuildings));
    EXPECT_EQ(text(rows("OwnersList").back(), "BuildingID"), others.back());
    // Half way down: the rows show the entries of that place, in key order.
    scroll.setVerticalNormalizedPosition(0.5f);
    frames(1);
    auto r = rows("OwnersList");
    auto at = std::find(others.begin(), others.end(), text(r[0], "BuildingID"));
    ASSERT_NE(at, others.end());
    for (std::size_t j = 0; j < r.size(); ++j) EXPECT_EQ(text(r[j], "BuildingID"), *(at + j));
    EXPECT_GT(at - others.begin(), 30);
}

// Buildings are told apart by ID: a name the map shows differently from the stored one, or two
// buildings of one name, change nothing.
TEST_F(ListsTest, should_list_other_owners_and_offer_only_unclaimed_buildings_nearby_by_id) {
    put("me/ownedProperties", kOwned);  // w1 "Bakkerij", w2 "Garage"
    put("allOwnedProperties",
        R"({" w1": {"ownerProperty": "me", "buildingName": "Bakkerij", "buildingID": "w1", "buildingType": "bakery"},
        " w7": {"ownerProperty": "rival", "buildingName": "Cafe", "buildingID": "w7", "buildingType": "cafe"},
        " w6": {"ownerProperty": "rival2", "buildingName": "Garage", "buildingID": "w6", "buildingType": "car_repair"}})");
    put("w9", R"({"ownerProperty": "someoneElse", "dailyEarnings": 10})");
    buildHub();
    createObject("Player").addComponent<ClosestBuilding>();
    GameDataStats::lv1wsDon = 100;
    seconds(5.5f);
    auto owners = rows("OwnersList");
    ASSERT_EQ(owners.size(), 2u) << "the player's own building is left out";
    EXPECT_EQ(text(owners[0], "Owner"), "rival2") << "another building than the player's Garage";
    EXPECT_EQ(text(owners[0], "BuildingID"), "w6");
    EXPECT_EQ(text(owners[1], "Owner"), "rival");
    EXPECT_EQ(text(owners[1], "BuildingID"), "w7");

    // One building at a time comes inside the radius; each offered a row only if nobody holds its ID. The
    // waiting list holds a "Building 14" of another map by its ID, and a loss kept before IDs were by name.
    ListControllerWaiting::attackedBuildings = {"Lost", "Building 14"};
    ListControllerWaiting::attackedBuildingIDs = {"", "w30"};
    struct Case {
        const char *id, *name;
        const char* owner;  // shown on its row; nullptr: no row
    };
    int made = 0;
    for (const Case& c : {Case{"w7", "Cafe", nullptr}, Case{"w1", "Bakkerij Jansen", nullptr},
                          Case{"w8", "Lost", nullptr}, Case{"w4", "Slagerij", "No owner yet"},
                          Case{"w5", "Cafe", "No owner yet"}, Case{"w9", "Visboer", "someoneElse"},
                          Case{"w31", "Building 14", "No owner yet"}, Case{"w30", "Building 14", nullptr}}) {
        SCOPED_TRACE(c.id);
        mapBuilding(c.id, c.name, {1, 0, 1});
        frames(5);
        auto nearby = rows("NearbyList");
        made += c.owner != nullptr;
        ASSERT_EQ(nearby.size(), static_cast<std::size_t>(made));
        if (!c.owner) continue;
        GameObject* row = nearby.back();
        EXPECT_EQ(text(row, "BuildingID"), c.id);
        EXPECT_EQ(text(row, "Location"), c.name);
        EXPECT_EQ(text(row, "BuildingType"), "shop");
        EXPECT_EQ(text(row, "TypeShown"), "Shop") << "the type in words";
        EXPECT_EQ(row->find("BuildingID")->getComponent<Text>()->color.a, 0) << "an ID is not drawn";
        EXPECT_EQ(text(row, "Owner"), c.owner);
        int earnings = std::stoi(text(row, "Earnings"));
        EXPECT_GE(earnings, 3);
        EXPECT_LE(earnings, 19);
    }
}

TEST_F(ListsTest, should_say_that_nothing_is_near_when_there_is_no_map_to_search) {
    buildHub();  // no player with the nearby search: the hub without its map
    auto& hint = *hub->find("RivalsPage/NearbySection/EmptyHint")->getComponent<Text>();
    // No frame has run yet, so this text comes from building the hub and not from a search.
    EXPECT_EQ(hint.text, "Looking around...");
    // Without a ClosestBuilding no search can report back, so the hint has to change through time
    // alone.
    seconds(4.5f);
    EXPECT_EQ(hint.text, content::kNothingNearby);
}

TEST_F(ListsTest, should_keep_earnings_of_nearby_rows_between_3_and_19) {
    buildHub();
    createObject("Player").addComponent<ClosestBuilding>();
    GameDataStats::lv1wsDon = 100;
    seconds(3.2f);
    // A set is sorted, so its first and last elements are the lowest and highest earnings seen.
    std::set<int> seen;
    // If the 17 values are equally likely, 200 draws miss a given one about 5 times in a million,
    // so both ends can be expected exactly.
    for (int i = 0; i < 200; ++i) {
        // Each building needs a new ID and a new name: a name that is already claimed would bring
        // no row, and back() would then read an old one.
        mapBuilding("w" + std::to_string(i), "B" + std::to_string(i), {0, 0, 1});
        frames(2);
        seen.insert(std::stoi(text(rows("NearbyList").back(), "Earnings")));
    }
    EXPECT_EQ(*seen.begin(), 3);
    EXPECT_EQ(*seen.rbegin(), 19);
}

TEST_F(ListsTest, should_show_saved_waiting_rows_once_per_hub_and_rows_handed_over_after_a_loss) {
    settings.setInt("numberOfBuildings", 2);
    settings.setString("attackedBuilding1", "Cafe");
    settings.setString("attackedBuilding2", "Garage");
    settings.setString("attackedBuildingID1", "w3");
    settings.setString("attackedBuildingType1", "cafe");
    for (int load = 0; load < 2; ++load) {
        buildHub();
        frames(2);
        auto r = rows("WaitingList");
        ASSERT_EQ(r.size(), 2u) << "hub load " << load + 1;
        EXPECT_EQ(text(r[0], "Location"), "Cafe");
        EXPECT_EQ(text(r[1], "Location"), "Garage");
        EXPECT_EQ(text(r[0], "BuildingID"), "w3") << "the ID kept beside the name";
        EXPECT_EQ(text(r[1], "BuildingID"), "") << "a loss kept before IDs were";
        EXPECT_EQ(ListControllerWaiting::attackedBuildings.size(), 2u);
        if (load == 0) unloadHub();
    }
    // A nearby row handed over after a loss becomes a waiting row, even when it is gone at once; a
    // building already waiting has its row filled anew, never a second one.
    auto& list = *hub->find("RivalsPage/WaitingSection/WaitingList/Content")->getComponent<ListControllerWaiting>();
    auto handOver = [&](const char* id, const char* name, const char* type) {
        GameObject& nearbyRow = createObject("NearbyRow");
        auto& item = nearbyRow.addComponent<ListItemControllerSurrounding>();
        auto label = [&](const char* t) {
            auto& l = createObject("l", &nearbyRow).addComponent<Text>();
            l.text = t;
            return Handle<Text>(&l);
        };
        item.BuildingID = label(id);
        item.Location = label(name);
        item.BuildingType = label(type);
        item.Earnings = label("12");
        list.handOver(nearbyRow);
        destroy(&nearbyRow);
        frames(1);
    };
    handOver("w5", "Kiosk", "kiosk");
    auto r = rows("WaitingList");
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(text(r[2], "BuildingID"), "w5");
    EXPECT_EQ(text(r[2], "Location"), "Kiosk");
    EXPECT_EQ(text(r[2], "BuildingType"), "kiosk");
    for (auto [id, name] : {std::pair{"w3", "Cafe"}, std::pair{"w5", "Kiosk"}, std::pair{"w9", "Garage"}}) {
        SCOPED_TRACE(id);
        handOver(id, name, "shop");
        EXPECT_EQ(rows("WaitingList").size(), 3u) << "by ID, or by name for the loss kept without one";
    }
    EXPECT_EQ(text(rows("WaitingList")[1], "BuildingID"), "w9") << "the row now knows its building";
}

// A waiting row reads as what it stands for: the building's name and its type in words, no building ID
// drawn (the label holds it for the game), no earnings, and nothing made up, after a restart too. A
// building saved twice by an older game shows once.
TEST_F(ListsTest, should_show_each_saved_waiting_building_once_by_name_and_type_in_words) {
    struct Case {
        const char *id, *name, *type;  // as saved
        const char* shown;             // its row's type, or nullptr: no row of its own
    };
    const Case cases[] = {{"w1", "Oakland Main Post Office", "post_office", "Post office"},
                          {"w2", "Building 14", "yes", "Building"},
                          {"w3", "Corner", "", "Building"},
                          {"", "Kept by name", "retail;shop", "Retail shop"},
                          {"w1", "Oakland Main Post Office", "post_office", nullptr},
                          {"w4", "Flats", "apartments", "Apartments"}};
    settings.setInt("numberOfBuildings", static_cast<int>(std::size(cases)));
    for (int i = 1; const Case& c : cases) {
        settings.setString("attackedBuilding" + std::to_string(i), c.name);
        settings.setString("attackedBuildingID" + std::to_string(i), c.id);
        settings.setString("attackedBuildingType" + std::to_string(i++), c.type);
    }
    buildHub();
    hub->find("RivalsPage")->getComponent<content::ListTabs>()->show(2);
    frames(3);
    auto r = rows("WaitingList");
    std::size_t n = 0;
    for (const Case& c : cases) {
        if (!c.shown) continue;
        SCOPED_TRACE(c.name);
        ASSERT_LT(n, r.size());
        GameObject* row = r[n++];
        EXPECT_EQ(text(row, "Location"), c.name);
        EXPECT_EQ(text(row, "TypeShown"), c.shown);
        EXPECT_EQ(text(row, "BuildingID"), c.id);
        EXPECT_EQ(row->find("BuildingID")->getComponent<Text>()->color.a, 0) << "the ID is not drawn";
        EXPECT_EQ(row->find("BuildingType")->getComponent<Text>()->color.a, 0) << "only the words are";
        EXPECT_FALSE(row->find("Earnings")->activeInHierarchy());
        for (GameObject* part : row->children())
            if (auto* t = part->getComponent<Text>()) {
                EXPECT_EQ(t->text.find("Test"), std::string::npos) << part->name;
            }
    }
    EXPECT_EQ(r.size(), n);
}

// A damaged or stale count in the settings store gives the saved names there are, never a hang.
TEST_F(ListsTest, should_read_a_bad_stored_count_of_waiting_names_soundly) {
    // Each case fills an empty store, then names the rows and the log text that a hub built on it
    // must give.
    struct Case {
        const char* what;
        std::function<void(Settings&)> store;
        std::vector<std::string> rows;  // Location of each saved row
        const char* logged;             // a line the log must hold, or nullptr for none
    };
    // Writes a name under each given number, 3 becoming "N3", so a gap in the numbers leaves a gap
    // in the store. The vector is captured by value because the returned function runs long after
    // this call.
    auto names = [](std::vector<int> at) {
        return [at](Settings& s) {
            for (int i : at) s.setString("attackedBuilding" + std::to_string(i), "N" + std::to_string(i));
        };
    };
    // The type of the value picks the setter at compile time, so the same key can be stored as a
    // whole number, a fraction or a text. Texts must be passed as std::string to match the last
    // branch.
    auto count = [](auto value, std::function<void(Settings&)> more) {
        return [value, more](Settings& s) {
            if constexpr (std::is_same_v<decltype(value), int>) s.setInt("numberOfBuildings", value);
            else if constexpr (std::is_same_v<decltype(value), float>) s.setFloat("numberOfBuildings", value);
            else s.setString("numberOfBuildings", value);
            more(s);
        };
    };
    // A gap within the count becomes an empty row: 3 with names 1 and 3 gives "N1", "", "N3". A
    // count beyond the saved names is cut back, so 4 with two names gives two rows. Without a
    // count, or with one that is negative or not a whole number, there are no rows even if names
    // are stored.
    const Case cases[] = {
        {"absent", names({1, 2}), {}, nullptr},
        {"as written", count(2, names({1, 2})), {"N1", "N2"}, nullptr},
        {"names beyond the count", count(2, names({1, 2, 3})), {"N1", "N2"}, nullptr},
        {"a missing name reads as empty", count(3, names({1, 3})), {"N1", "", "N3"}, nullptr},
        {"huge", count(2000000000, names({1, 2})), {"N1", "N2"}, "is more than the names saved"},
        {"largest", count(INT_MAX, names({})), {}, "is more than the names saved"},
        {"beyond the names", count(4, names({1, 2})), {"N1", "N2"}, "(4) is more than the names saved (up to 2)"},
        {"a lone far name", count(INT_MAX, names({1, 2, 2000000000})), {"N1", "N2"}, "is more than"},
        {"odd keys", count(9, [](Settings& s) {
             // A leading zero, a minus sign, a letter or no number at all: none of these keys may
             // be taken for a saved name, so the count of 9 is cut to nothing.
             for (const char* k : {"attackedBuilding01", "attackedBuilding-1", "attackedBuildingX", "attackedBuilding"})
                 s.setString(k, "odd");
         }), {}, "is more than"},
        {"negative", count(-5, names({1})), {}, "is negative (-5)"},
        {"smallest", count(INT_MIN, names({1})), {}, "is negative"},
        {"text", count(std::string("garbage"), names({1})), {}, "is no whole number"},
        {"number as text", count(std::string("2"), names({1, 2})), {}, "is no whole number"},
        {"a fraction", count(1.5f, names({1})), {}, "is no whole number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Names from the case before would otherwise count as saved ones here.
        settings.deleteAll();
        c.store(settings);
        // Capturing starts before the hub is built, so messages from loading are caught, and a new
        // capture per case keeps out those of earlier cases.
        log::Capture log;
        buildHub();
        frames(2);
        std::vector<std::string> got;
        for (GameObject* r : rows("WaitingList")) got.push_back(text(r, "Location"));
        EXPECT_EQ(got, c.rows);
        // The static list is not cleared between cases, so each load has to replace what the last
        // one left.
        EXPECT_EQ(ListControllerWaiting::attackedBuildings, c.rows);
        // The count in memory is corrected too: with 2000000000 stored and two names saved it must
        // be 2.
        EXPECT_EQ(ListControllerWaiting::numberOfBuildings, static_cast<int>(c.rows.size()));
        // A case without an expected message must log nothing for the waiting list, so sound data
        // raises no warning.
        if (c.logged) EXPECT_TRUE(log.contains(c.logged));
        else EXPECT_FALSE(log.contains("waiting list:"));
        unloadHub();
    }
}
