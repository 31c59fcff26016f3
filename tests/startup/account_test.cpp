#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/engine/log.hpp"
#include "platform/engine/ui_controls.hpp"
#include "cards/RoyalCollectingController.hpp"
#include "startup/GoogleLogin.hpp"
#include "support/cloud_fixture.hpp"

using namespace engine;
using G = GlobalVariablesState;

namespace {

struct AccountTest : testsupport::CloudFixture {
    void SetUp() override {
        CloudFixture::SetUp();
        GoogleLoginFigures::amountCoins = GoogleLoginFigures::amountGold = GoogleLoginFigures::numberOfHats =
            0;
        GoogleLoginFigures::familyName = GoogleLoginFigures::displayName = "";
        settings.setInt("HasPlayed", 1);
        G::userName = "player1";
        engine->scenes().add("First", [](Scene&) {});
        engine->scenes().add("VODERURAV", [this](Scene&) { build(); }, {"4. Scenes/VODERURAV"});
        engine->scenes().add("Aanval30", [](Scene&) { createObject("battle"); });
        engine->scenes().add("DefenceSceneNew", [](Scene&) { createObject("editor"); });
    }

    GoogleLogin* login = nullptr;
    Text* coins = nullptr;
    GameObject* panel = nullptr;
    InputField* field = nullptr;

    void build() {
        auto& o = createObject("login");
        panel = &createObject("panel");
        panel->setActive(false);
        field = &createObject("field").addComponent<InputField>();
        coins = &createObject("coins").addComponent<Text>();
        coins->text = "...";
        auto& popup = createObject("popup");
        popup.setActive(false);
        login = &o.addComponent<GoogleLogin>();
        login->newUserPanel = Handle<GameObject>(panel);
        login->newUsername = Handle<InputField>(field);
        login->amountCoinsTEXT = Handle<Text>(coins);
        login->Popup = Handle<GameObject>(popup);
    }

    void openHub() { engine->scenes().loadNow("VODERURAV", LoadMode::Single); }
    // A counter showing kept figures, marked as updating.
    static std::string marked(int figure) { return std::to_string(figure) + GoogleLogin::kUpdatingMark; }
};

}  // namespace

TEST_F(AccountTest, should_read_a_known_players_record_and_never_offer_a_new_account) {
    put("allUsers/player1", R"({"userName":"player1","numberOfHats":7,"displayName":"Piet"})");
    put("player1/playerData",
        R"({"amountCoins":120,"amountGold":3,"familyName":"No clan","numberOfHats":7,"displayName":"Piet"})");
    openHub();
    seconds(3.5f);
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(GoogleLogin::amountCoins, 120);
    EXPECT_EQ(GoogleLogin::displayName, "Piet");
    EXPECT_EQ(coins->text, marked(0));
    seconds(2);
    EXPECT_EQ(coins->text, "120");  // filled once at 5 s
}

// The check reads the player's own entry alone. Whatever else allUsers holds (entries any client
// can write, that the game cannot read) never makes a known player look new; anything stored under
// the player's own key is an account, even an entry the game cannot read; an entry without its
// place in the ranking (older data) gets it.
TEST_F(AccountTest, should_decide_on_the_players_own_entry_alone) {
    struct Case {
        const char* what;
        const char* own;  // allUsers/player1; nullptr: none
        bool known;
        const char* ownAfter;  // allUsers/player1 once the hub has looked
    } cases[] = {
        {"a known player", R"({"userName":"player1","numberOfHats":7,"rankKey":"19999999993:player1"})", true,
         R"({"numberOfHats":7,"rankKey":"19999999993:player1","userName":"player1"})"},
        {"an entry the game cannot read", R"({"userName":5})", true, R"({"userName":5})"},
        {"an entry from before the ranking's place", R"({"userName":"player1","numberOfHats":12})", true,
         R"({"numberOfHats":12,"rankKey":"19999999988:player1","userName":"player1"})"},
        {"an entry whose place its hats do not give", R"({"userName":"player1","numberOfHats":3,"rankKey":"1:x"})",
         true, R"({"numberOfHats":3,"rankKey":"19999999997:player1","userName":"player1"})"},
        {"no entry", nullptr, false, "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("allUsers", R"({"zz":{"userName":5},"player10":{"userName":"player10"},"a":"text"})");
        if (c.own) put("allUsers/player1", c.own);
        put("player1/playerData", R"({"amountCoins":80,"displayName":"Piet"})");
        GoogleLoginFigures::amountCoins = 0;
        openHub();
        seconds(3.5f);
        EXPECT_EQ(panel->activeSelf(), !c.known);
        EXPECT_EQ(GoogleLogin::amountCoins, c.known ? 80 : 0);
        EXPECT_EQ(login->allPlayerNamesStrings,
                  c.known ? std::vector<std::string>{"player1"} : std::vector<std::string>{});
        EXPECT_EQ(get("allUsers/player1"), c.ownAfter);
        put("allUsers", "null");
    }
}

TEST_F(AccountTest, should_create_the_records_of_a_new_player_and_read_them_back) {
    openHub();
    seconds(2.9f);
    EXPECT_FALSE(panel->activeSelf()) << "the check runs 3 s after the hub starts, not before";
    seconds(0.2f);
    ASSERT_TRUE(panel->activeSelf());
    field->setText("Bot Tester");
    login->ConfirmUsername();
    EXPECT_FALSE(panel->activeSelf());
    seconds(1.9f);
    EXPECT_EQ(GoogleLogin::displayName, "") << "the record is read back 2 s after the confirm, not before";
    seconds(0.2f);
    EXPECT_EQ(
        get("player1/playerData"),
        R"({"amountCoins":0,"amountGold":0,"displayName":"Bot Tester","familyName":"No clan","numberOfHats":0})");
    EXPECT_EQ(get("allUsers/player1"),
              R"({"displayName":"Bot Tester","numberOfHats":0,"rankKey":"20000000000:player1","userName":"player1"})");
    EXPECT_EQ(GoogleLogin::displayName, "Bot Tester");
}

// The new account's writes do not land (the cloud went away, or refused them): the player is told,
// the panel comes back with the typed name, and no read-back calls the missing record the figures.
// Confirming again once the cloud answers writes both records.
TEST_F(AccountTest, should_offer_the_name_again_when_the_new_accounts_writes_fail) {
    openHub();
    seconds(3.2f);
    ASSERT_TRUE(panel->activeSelf());
    field->setText("Bot Tester");
    std::string base = G::firebaseLinkToBeUsed;
    G::firebaseLinkToBeUsed = "http://127.0.0.1:1/";  // nothing answers there
    engine::log::Capture capture;
    login->ConfirmUsername();
    seconds(0.5f);
    EXPECT_TRUE(panel->activeSelf()) << "the panel comes back";
    EXPECT_EQ(field->text(), "Bot Tester");
    EXPECT_TRUE(capture.contains("Your name could not be saved; confirm it again"));
    G::firebaseLinkToBeUsed = base;
    seconds(6);
    EXPECT_FALSE(login->recordRead()) << "no read-back took the missing record for the figures";
    EXPECT_EQ(coins->text, marked(0));
    EXPECT_FALSE(capture.contains("your figures are loaded"));

    login->ConfirmUsername();
    EXPECT_FALSE(panel->activeSelf());
    seconds(2.2f);
    EXPECT_EQ(get("allUsers/player1"),
              R"({"displayName":"Bot Tester","numberOfHats":0,"rankKey":"20000000000:player1","userName":"player1"})");
    EXPECT_TRUE(login->recordRead());
    EXPECT_EQ(coins->text, "0");
    EXPECT_EQ(GoogleLogin::displayName, "Bot Tester");
}

TEST_F(AccountTest, should_wait_for_a_late_user_list_instead_of_offering_a_new_account) {
    put("allUsers/player1", R"({"userName":"player1"})");
    put("player1/playerData", R"({"amountCoins":55})");
    client->setLatency(6);  // the list answers 6 s after the hub starts, after the 3 s check
    openHub();
    seconds(4);
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_FALSE(login->userListArrived());
    client->setLatency(0);
    seconds(8);
    EXPECT_TRUE(login->userListArrived());
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(GoogleLogin::amountCoins, 55);
}

// Until this visit has read the record (here on a slow network, after the 5 s mark) the counters show
// the figures the profile kept from its last visit, dimmed and marked, whether they are above or below
// the cloud's, or 0 on a new profile. They are never posted: a won reward waiting to fly in and post
// leaves the stored records alone until the cloud's figures have replaced the kept ones, and then
// starts from the cloud's. The figures shown are kept for the next visit.
TEST_F(AccountTest, should_show_the_kept_figures_marked_until_the_clouds_and_never_post_them) {
    struct Case {
        const char* what;
        std::optional<int> keptCoins, keptHats;
    } cases[] = {
        {"kept figures above the cloud's", 500, 60},
        {"kept figures below the cloud's", 40, 2},
        {"a new profile, nothing kept", std::nullopt, std::nullopt},
    };
    const std::string stored =
        R"({"amountCoins":120,"amountGold":3,"displayName":"Piet","familyName":"No clan","numberOfHats":7})";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("allUsers/player1", R"({"userName":"player1","numberOfHats":7,"rankKey":"19999999993:player1"})");
        put("player1/playerData", stored);
        for (const char* key : {GoogleLogin::kKeptCoins, GoogleLogin::kKeptGold, GoogleLogin::kKeptHats})
            settings.deleteKey(key);
        if (c.keptCoins) settings.setInt(GoogleLogin::kKeptCoins, *c.keptCoins);
        if (c.keptHats) settings.setInt(GoogleLogin::kKeptHats, *c.keptHats);
        G::hasCaptured = true;  // back from a won battle whose reward this hub flies in and posts
        client->setLatency(7);  // the list at 7 s; the record, asked for then, at 14 s
        openHub();
        auto& royal = createObject("royal").addComponent<RoyalCollectingController>();
        auto& hats = createObject("hats").addComponent<Text>();
        auto& gold = createObject("gold").addComponent<Text>();
        login->numberOfHatsTEXT = Handle<Text>(&hats);
        login->goldBarsTEXT = Handle<Text>(&gold);
        royal.amountOfCoinsText = Handle<Text>(coins);
        royal.numberOfHatsText = Handle<Text>(&hats);
        royal.amountOfGoldText = Handle<Text>(&gold);
        frames(1);
        EXPECT_EQ(coins->text, marked(c.keptCoins.value_or(0)));
        EXPECT_EQ(hats.text, marked(c.keptHats.value_or(0)));
        EXPECT_EQ(gold.text, marked(0));
        EXPECT_EQ(coins->color, login->updatingColor);
        seconds(13.5f);  // past the reward's pops at 5.5 s and its postings from 12 s
        EXPECT_FALSE(login->recordRead());
        EXPECT_EQ(coins->text, marked(c.keptCoins.value_or(0)));
        EXPECT_EQ(royal.capturePostings(), 0);
        client->setLatency(0);
        EXPECT_EQ(get("player1/playerData"), stored) << "nothing was posted";
        seconds(1);
        ASSERT_TRUE(login->recordRead());
        EXPECT_EQ(coins->text, "120");
        EXPECT_EQ(hats.text, "7");
        EXPECT_NE(coins->color, login->updatingColor);
        EXPECT_EQ(settings.getInt(GoogleLogin::kKeptCoins), 120);
        seconds(3);  // the reward starts flying in on the cloud's figures
        auto posted = nlohmann::json::parse(get("player1/playerData"));
        EXPECT_GE(posted.value("amountCoins", 0), 120);
        EXPECT_LE(posted.value("amountCoins", 0), 220);
        EXPECT_GE(posted.value("numberOfHats", 0), 7);
        EXPECT_EQ(settings.getInt(GoogleLogin::kKeptCoins), std::stoi(coins->text)) << "kept as it lands";
        engine->scenes().loadNow("First", LoadMode::Single);
        frames(1);
        for (const char* key : {RoyalCollectingController::kOwedHats, RoyalCollectingController::kOwedCoins,
                                RoyalCollectingController::kOwedOnHats, RoyalCollectingController::kOwedOnCoins})
            settings.deleteKey(key);
    }
}

// A read that fails, or a record the game cannot read, is told and tried again; the counters wait.
TEST_F(AccountTest, should_tell_a_failed_read_and_read_again_before_filling_the_counters) {
    put("allUsers/player1", R"({"userName":"player1"})");
    put("player1/playerData", R"({"amountCoins":"lots"})");
    engine::log::Capture capture;
    openHub();
    seconds(6);
    EXPECT_EQ(coins->text, marked(0));
    EXPECT_TRUE(capture.contains("Your figures could not be loaded; trying again"));
    EXPECT_TRUE(capture.contains("the stored record cannot be read"));

    // Nothing answers at the address: the read fails the same way.
    std::string base = G::firebaseLinkToBeUsed;
    G::firebaseLinkToBeUsed = "http://127.0.0.1:1/";
    put("player1/playerData", R"({"amountCoins":75,"displayName":"Piet"})");
    seconds(5);
    EXPECT_EQ(coins->text, marked(0));
    G::firebaseLinkToBeUsed = base;
    seconds(10);  // the waits double up to 8 s by now
    EXPECT_TRUE(login->recordRead());
    EXPECT_EQ(coins->text, "75");
    EXPECT_EQ(GoogleLogin::displayName, "Piet");
}

TEST_F(AccountTest, should_keep_the_first_records_figures_when_a_known_players_record_is_missing) {
    GoogleLoginFigures::amountCoins = 9;
    put("allUsers/player1", R"({"userName":"player1"})");
    openHub();
    seconds(4);
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(GoogleLogin::amountCoins, 9);
}

TEST_F(AccountTest, should_unload_only_the_scene_each_one_shot_flag_names) {
    engine->scenes().loadNow("First", LoadMode::Single);
    engine->scenes().loadNow("Aanval30", LoadMode::Additive);
    G::FromAttackTemp = true;
    engine->scenes().loadNow("VODERURAV", LoadMode::Additive);
    frames(2);
    EXPECT_FALSE(G::FromAttackTemp);
    EXPECT_EQ(engine->scenes().byName("Aanval30"), nullptr);

    // A later return from the editor unloads the editor and nothing else.
    engine->scenes().loadNow("Aanval30", LoadMode::Additive);
    engine->scenes().loadNow("DefenceSceneNew", LoadMode::Additive);
    G::FromDefTemp = true;
    frames(2);
    EXPECT_FALSE(G::FromDefTemp);
    EXPECT_EQ(engine->scenes().byName("DefenceSceneNew"), nullptr);
    EXPECT_NE(engine->scenes().byName("Aanval30"), nullptr);
}

TEST_F(AccountTest, should_show_the_first_run_popup_and_restart_the_game_once) {
    settings.deleteKey("HasPlayed");
    engine->scenes().loadNow("First", LoadMode::Single);  // build index 0: the first scene
    openHub();
    frames(1);
    GameObject* popup = login->Popup.get();
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->activeSelf());
    seconds(1.4f);
    EXPECT_NE(engine->scenes().byName("VODERURAV"), nullptr) << "no restart before 1.5 s";
    EXPECT_EQ(settings.getInt("HasPlayed"), 0);
    seconds(0.2f);
    auto loaded = engine->scenes().loaded();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->name(), "First");
    EXPECT_EQ(settings.getInt("HasPlayed"), 1);
}

TEST_F(AccountTest, should_add_a_name_entry_and_refuse_names_that_would_change_the_address) {
    auto& add = createObject("add").addComponent<AddUser>();
    add.PostUserToDB("Jan de Vries");
    frames(2);
    EXPECT_EQ(get("allUsers/Jan de Vries"), R"({"userName":"Jan de Vries"})");

    put("allUsers/victim", R"({"userName":"victim","numberOfHats":40})");
    const char* refused[] = {"victim/numberOfHats", "a.b", "$x", "#1", "[x]", "", "tab\there"};
    for (const char* name : refused) {
        add.PostUserToDB(name);
        frames(2);
    }
    EXPECT_EQ(get("allUsers/victim"), R"({"numberOfHats":40,"userName":"victim"})");
    EXPECT_EQ(get("allUsers/a"), "null");
}

// A name is stored under exactly the key the game holds, whatever characters it has.
TEST_F(AccountTest, should_store_a_name_entry_under_exactly_the_given_key) {
    auto& add = createObject("add").addComponent<AddUser>();
    const std::string names[] = {"50%41", "wie?wat=1",   " b1",  "Caf\xC3\xA9 100%",
                                 "a+b&c", "x:y@z~!*'()", "%zz%", "tab%09"};
    for (const auto& name : names) add.PostUserToDB(name);
    frames(2);
    auto all = nlohmann::json::parse(get("allUsers"), nullptr, false);
    ASSERT_TRUE(all.is_object()) << all.dump();
    EXPECT_EQ(all.size(), std::size(names)) << all.dump();
    for (const auto& name : names) {
        ASSERT_TRUE(all.contains(name)) << name << " in " << all.dump();
        EXPECT_EQ(all[name]["userName"], name);
    }
}

// The hub opened while the cloud cannot be reached: the player is told once, not at every look, the
// counters wait, and once the cloud answers again the next look reads the list and the record at once
// and the player is told so, once.
TEST_F(AccountTest, should_tell_an_unreachable_cloud_and_fill_the_counters_once_it_is_back) {
    auto told = [](const engine::log::Capture& capture, const std::string& message) {
        auto lines = capture.lines();
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(message) != std::string::npos; });
    };
    put("allUsers/player1", R"({"userName":"player1"})");
    put("player1/playerData", R"({"amountCoins":75,"displayName":"Piet"})");
    std::string base = G::firebaseLinkToBeUsed;
    G::firebaseLinkToBeUsed = "http://127.0.0.1:1/";  // nothing answers there
    DatabaseHandler::resetForTests();
    engine::log::Capture capture;
    openHub();
    seconds(20);  // looks at 3, 5, 9 and 17 s; the next one at 33 s
    EXPECT_EQ(coins->text, marked(0));
    EXPECT_FALSE(panel->activeSelf()) << "a known player is not offered a new account";
    EXPECT_TRUE(capture.contains("next look in 8 s")) << "four looks have failed";
    EXPECT_EQ(told(capture, "Your figures could not be loaded; trying again"), 1);
    EXPECT_EQ(told(capture, "Connected again"), 0);

    G::firebaseLinkToBeUsed = base;
    DatabaseHandler::resetForTests();
    seconds(13.5f);
    EXPECT_TRUE(login->userListArrived());
    EXPECT_TRUE(login->recordRead()) << "the record is read as soon as the list arrives";
    EXPECT_EQ(coins->text, "75");
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(told(capture, "Connected again: your figures are loaded"), 1);
    EXPECT_EQ(told(capture, "Connected again"), 1);
    EXPECT_EQ(told(capture, "Your figures could not be loaded; trying again"), 1);
}

// A cloud that answers but refuses the list (no valid token yet, as after an outage) says nothing about
// who is known: the list counts as not read, and a known player is not offered a new account.
TEST_F(AccountTest, should_not_take_a_refused_user_list_for_an_empty_one) {
    put("allUsers/player1", R"({"userName":"player1"})");
    put("player1/playerData", R"({"amountCoins":75,"displayName":"Piet"})");
    testsupport::TempDir otherData;
    cloud::ServerOptions o;
    o.dataDir = otherData.path();
    o.requireAuth = true;  // the game's client sends no token here: 401
    cloud::Server refusing(o);
    refusing.start();
    std::string base = G::firebaseLinkToBeUsed;
    G::firebaseLinkToBeUsed = refusing.baseUrl();
    DatabaseHandler::resetForTests();
    engine::log::Capture capture;
    openHub();
    seconds(6);
    EXPECT_FALSE(login->userListArrived());
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_TRUE(capture.contains("the user list was not read (HTTP 401"));
    EXPECT_TRUE(capture.contains("Your figures could not be loaded; trying again"));

    G::firebaseLinkToBeUsed = base;
    DatabaseHandler::resetForTests();
    seconds(4);  // the next look at 9 s
    EXPECT_EQ(coins->text, "75");
    EXPECT_FALSE(panel->activeSelf());
    refusing.stop();
}
