#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cards/RoyalCollectingController.hpp"
#include "cards/TimerKist.hpp"
#include "cards_fixture.hpp"
#include "platform/engine/audio.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "startup/CloudClaim.hpp"
#include "support/cloud_fixture.hpp"

using namespace engine;
using G = GlobalVariablesState;
using nlohmann::json;

namespace {

// The hub's three counters with the collecting controller over them, against a real cloud.
struct CollectingTest : testsupport::CloudFixture {
    RoyalCollectingController* royal = nullptr;
    Text *gold = nullptr, *hats = nullptr, *coins = nullptr;

    void SetUp() override {
        CloudFixture::SetUp();
        G::userName = "player1";
        GoogleLoginFigures::displayName = "Alice";
        TimerKist::counter = 1000;
        TimerKist::Resetknopje = 0;
        RoyalCollectingController::timeToPopHats = RoyalCollectingController::timeToPopCoins = false;
        cardstest::setOwned(0);
        put("player1/playerData",
            R"({"amountCoins":200,"amountGold":5,"familyName":"No clan","numberOfHats":40,"displayName":"Alice"})");
        put("allUsers/player1", R"({"userName":"player1","numberOfHats":40,"displayName":"Alice"})");
    }
    void TearDown() override {
        cardstest::setOwned(0);
        TimerKist::counter = 1000;
        TimerKist::Resetknopje = 0;
        CloudFixture::TearDown();
    }

    Text& counter(const std::string& name, const std::string& value, Handle<CollectingCounter>& into) {
        GameObject& o = createObject(name);
        auto& t = o.addComponent<Text>();
        t.text = value;
        into = Handle<CollectingCounter>(&o.addComponent<CollectingCounter>());
        return t;
    }
    static Template itemTemplate(const std::string& name) {
        return Template([name](GameObject* parent) -> GameObject& {
            GameObject& o = createObject(name, parent);
            o.addComponent<Image>().sprite = name;
            o.addComponent<CollectingItem>();
            return o;
        });
    }
    void startHub(const std::string& goldShown = "5", const std::string& hatsShown = "40",
                  const std::string& coinsShown = "200") {
        GameObject& system = createObject("Royal");
        auto& sound = system.addComponent<AudioSource>();
        auto clip = std::make_shared<AudioClip>();
        clip->name = "collect";
        clip->samples.assign(100, 0.0f);
        sound.clip = clip;
        Audio::clearRecord();
        royal = &system.addComponent<RoyalCollectingController>();
        gold = &counter("GoldBars", goldShown, royal->itemDisplayer);
        hats = &counter("NumberOfHats", hatsShown, royal->itemDisplayerHats);
        coins = &counter("AmountCoins", coinsShown, royal->itemDisplayerCoins);
        royal->amountOfGoldText = Handle<Text>(gold);
        royal->numberOfHatsText = Handle<Text>(hats);
        royal->amountOfCoinsText = Handle<Text>(coins);
        royal->popPosition = Handle<GameObject>(createObject("PopGold"));
        royal->popPositionHats = Handle<GameObject>(createObject("PopHats"));
        royal->popPositionCoins = Handle<GameObject>(createObject("PopCoins"));
        royal->itemTemplate = itemTemplate("goldbar");
        royal->itemTemplateHats = itemTemplate("hat");
        royal->itemTemplateCoins = itemTemplate("coin");
        royal->goldVerdictSeconds = 0.05;  // no referee beside this cloud, unless a test acts as one
    }
    json cloud(const std::string& path) { return json::parse(get(path)); }
    // The hub is left (a scene change or the app's end): everything in it goes, answers still in
    // flight arrive with nobody to take them.
    void leaveHub() {
        client->waitForAnswers(std::chrono::seconds(5));
        engine.reset();
        engine = std::make_unique<Engine>();
        engine->addQueueStep([this] { client->deliver(engine::Time::time); });
        royal = nullptr;
    }
    // The next hub shows the stored figures, as the hub's account component fills its counters.
    void startHubWithStoredFigures() {
        json r = cloud("player1/playerData");
        startHub(std::to_string(r["amountGold"].get<int>()), std::to_string(r["numberOfHats"].get<int>()),
                 std::to_string(r["amountCoins"].get<int>()));
    }
    // Frames until done() holds, for at most a few seconds of the wall clock (the cloud's waits are
    // real time).
    template <class F>
    bool until(F done, double wallSeconds = 10) {
        double end = startup::realSeconds() + wallSeconds;
        while (!done() && startup::realSeconds() < end) frames(1);
        return done();
    }
    // The collect control pressed, and the cloud asked: no referee judges this cloud, so once the short
    // wait is over the device collects on its own countdown.
    void collect() {
        royal->CollectItem(0);
        until([this] { return !royal->asking(); });
    }
    // Acts as the cloud's referee would for the gold claim the device opens: the verdict at its path.
    std::string judgeGoldClaim(const json& verdict) {
        std::string id;
        until([&] {
            json claims = cloud("goldClaims/player1");
            if (claims.is_object() && !claims.empty()) id = claims.begin().key();
            return !id.empty();
        });
        if (!id.empty()) put("goldVerdicts/player1/" + id, verdict.dump());
        return id;
    }
    bool rewardOwed() const {
        return settings.hasKey(RoyalCollectingController::kOwedHats) ||
               settings.hasKey(RoyalCollectingController::kOwedCoins);
    }
};

}  // namespace

// The capture reward pops 30 hats and 100 coins and is posted from 12 s on, a bounded number of times,
// with the display name kept in the record and the ranking.
TEST_F(CollectingTest, should_pop_and_post_a_capture_reward_a_bounded_number_of_times) {
    G::hasCaptured = true;
    startHub();
    seconds(5.4f);
    EXPECT_FALSE(G::hasCaptured);
    EXPECT_EQ(hats->text, "40");
    seconds(6.5f);  // 11.9 s
    EXPECT_EQ(royal->capturePostings(), 0);
    seconds(1);
    EXPECT_EQ(hats->text, "70");  // every hat has landed
    seconds(19);
    EXPECT_EQ(coins->text, "300");
    EXPECT_FALSE(royal->timeToPost);
    int postings = royal->capturePostings();
    EXPECT_GE(postings, 1);
    EXPECT_EQ(Audio::playCount("collect"), 130u);  // one sound per landing
    EXPECT_LE(postings, 17);  // at most one a second while coins land, from 12 s to about 26.5 s
    seconds(5);
    EXPECT_EQ(royal->capturePostings(), postings);  // nothing more once the final figures are stored

    json record = cloud("player1/playerData");
    EXPECT_EQ(record["amountCoins"], 300);
    EXPECT_EQ(record["numberOfHats"], 70);
    EXPECT_EQ(record["amountGold"], 5);
    EXPECT_EQ(record["familyName"], "No clan");
    EXPECT_EQ(record["displayName"], "Alice");
    json ranking = cloud("allUsers/player1");
    EXPECT_EQ(ranking["numberOfHats"], 70);
    EXPECT_EQ(ranking["userName"], "player1");
    EXPECT_EQ(ranking["displayName"], "Alice");
}

// A hub left before its reward was stored in full (before the pops, while hats land, while coins are
// posted, after the end): the next hub load completes the stored figures exactly, never twice.
TEST_F(CollectingTest, should_store_a_won_reward_exactly_once_however_early_its_hub_is_left) {
    for (float leaveAt : {0.1f, 3.0f, 9.0f, 18.0f, 40.0f}) {
        SCOPED_TRACE(leaveAt);
        put("player1/playerData",
            R"({"amountCoins":200,"amountGold":5,"familyName":"No clan","numberOfHats":40,"displayName":"Alice"})");
        put("allUsers/player1", R"({"userName":"player1","numberOfHats":40,"displayName":"Alice"})");
        G::hasCaptured = true;
        startHub();
        seconds(leaveAt);
        EXPECT_EQ(rewardOwed(), leaveAt < 30);  // kept on the device from the first frame on
        leaveHub();
        startHubWithStoredFigures();
        seconds(30);
        EXPECT_EQ(hats->text, "70");
        EXPECT_EQ(coins->text, "300");
        json record = cloud("player1/playerData");
        EXPECT_EQ(record["numberOfHats"], 70);
        EXPECT_EQ(record["amountCoins"], 300);
        EXPECT_EQ(record["displayName"], "Alice");
        EXPECT_EQ(cloud("allUsers/player1")["numberOfHats"], 70);
        EXPECT_FALSE(rewardOwed());
        if (leaveAt >= 30) {
            EXPECT_EQ(royal->capturePostings(), 0);
        }
        leaveHub();
    }
}

// A posting stored just before the app ended, its mark still on the device: nothing is added again.
// Two rewards owed on the figures before the first add both.
TEST_F(CollectingTest, should_add_an_owed_reward_only_where_the_stored_figures_lack_it) {
    struct Case {
        int storedHats, storedCoins, owedHats, owedCoins, expectHats, expectCoins;
    } cases[] = {{70, 300, 30, 100, 70, 300}, {55, 240, 30, 100, 70, 300}, {40, 200, 60, 200, 100, 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedHats);
        put("player1/playerData", json{{"amountCoins", c.storedCoins},
                                       {"amountGold", 5},
                                       {"familyName", "No clan"},
                                       {"numberOfHats", c.storedHats},
                                       {"displayName", "Alice"}}
                                      .dump());
        settings.setInt(RoyalCollectingController::kOwedHats, c.owedHats);
        settings.setInt(RoyalCollectingController::kOwedCoins, c.owedCoins);
        settings.setInt(RoyalCollectingController::kOwedOnHats, 40);
        settings.setInt(RoyalCollectingController::kOwedOnCoins, 200);
        startHubWithStoredFigures();
        seconds(50);  // 200 coins pop in 40 s
        json record = cloud("player1/playerData");
        EXPECT_EQ(record["numberOfHats"], c.expectHats);
        EXPECT_EQ(record["amountCoins"], c.expectCoins);
        EXPECT_EQ(hats->text, std::to_string(c.expectHats));
        EXPECT_FALSE(rewardOwed());
        if (c.storedHats == c.expectHats) {
            EXPECT_EQ(royal->capturePostings(), 0);
        }
        leaveHub();
    }
}

TEST_F(CollectingTest, should_pop_and_post_nothing_after_a_lost_attack) {
    startHub();
    seconds(15);
    EXPECT_EQ(hats->text, "40");
    EXPECT_EQ(coins->text, "200");
    EXPECT_EQ(royal->capturePostings(), 0);
    EXPECT_EQ(cloud("player1/playerData")["numberOfHats"], 40);
}

TEST_F(CollectingTest, should_keep_the_stored_name_while_the_display_name_is_not_known) {
    GoogleLoginFigures::displayName.clear();
    G::hasCaptured = true;
    startHub();
    seconds(30);
    json record = cloud("player1/playerData");
    EXPECT_EQ(record["amountCoins"], 300);
    EXPECT_EQ(record["displayName"], "Alice");
    EXPECT_EQ(cloud("allUsers/player1")["displayName"], "Alice");
    EXPECT_EQ(cloud("allUsers/player1")["numberOfHats"], 70);
}

TEST_F(CollectingTest, should_collect_and_post_gold_only_when_the_chest_is_due_and_a_building_is_owned) {
    startHub();
    seconds(1);
    // Not due yet, then due without a building: nothing happens.
    cardstest::setOwned(2);
    royal->CollectItem(0);
    TimerKist::counter = 0;
    cardstest::setOwned(0);
    royal->CollectItem(0);
    royal->PostNewGoldBarScore();  // no collection: nothing to add
    seconds(3);
    EXPECT_EQ(gold->text, "5");
    EXPECT_EQ(TimerKist::Resetknopje, 0);
    EXPECT_EQ(cloud("player1/playerData")["amountGold"], 5);

    // Due with two buildings: 6 bars land, the chest restarts, the cloud holds the new gold once.
    royal->_playSoundMode = PlaySoundMode::Never;
    cardstest::setOwned(2);
    collect();
    EXPECT_EQ(TimerKist::Resetknopje, 1);
    royal->CollectItem(0);  // the same collection is not posted twice
    royal->PostNewGoldBarScore();
    seconds(4);
    EXPECT_EQ(gold->text, "11");
    EXPECT_EQ(Audio::playCount("collect"), 0u);
    EXPECT_EQ(cloud("player1/playerData")["amountGold"], 11);
    EXPECT_EQ(cloud("player1/playerData")["displayName"], "Alice");
    gold->text = "500";
    royal->PostNewGoldBarScore();
    seconds(1);
    EXPECT_EQ(cloud("player1/playerData")["amountGold"], 11);
}

// The earnings collected while a capture reward is being posted, and the hub left before the bars have
// landed: a capture posting made meanwhile must not store the gold without the bars still flying.
TEST_F(CollectingTest, should_keep_collected_gold_when_a_capture_posting_runs_beside_it) {
    for (float leaveAfter : {0.3f, 0.7f, 1.1f, 1.5f, 3.0f}) {
        SCOPED_TRACE(leaveAfter);
        put("player1/playerData",
            R"({"amountCoins":200,"amountGold":5,"familyName":"No clan","numberOfHats":40,"displayName":"Alice"})");
        TimerKist::counter = 0;
        TimerKist::Resetknopje = 0;
        cardstest::setOwned(2);
        G::hasCaptured = true;
        startHub();
        seconds(14);  // coins still landing, posted about once a second
        collect();
        seconds(leaveAfter);
        leaveHub();
        EXPECT_EQ(cloud("player1/playerData")["amountGold"], 11);
    }
}

// The cloud out of reach at the moment of the collection: the bars land and the chest restarts, so the
// gold is posted again until it is stored.
TEST_F(CollectingTest, should_post_collected_gold_again_when_its_posting_fails) {
    TimerKist::counter = 0;
    cardstest::setOwned(2);
    startHub();
    seconds(6);
    const std::string cloudAddress = G::firebaseLinkToBeUsed;
    royal->goldVerdictSeconds = 0.3;
    royal->CollectItem(0);
    until([this] { return royal->asking() && !cloud("goldClaims/player1").is_null(); });
    G::firebaseLinkToBeUsed = "http://127.0.0.1:1/";  // nothing listens there
    until([this] { return !royal->asking(); });
    seconds(3);
    EXPECT_EQ(gold->text, "11");
    EXPECT_EQ(cloud("player1/playerData")["amountGold"], 5);
    G::firebaseLinkToBeUsed = cloudAddress;
    seconds(3);
    json record = cloud("player1/playerData");
    EXPECT_EQ(record["amountGold"], 11);
    EXPECT_EQ(record["numberOfHats"], 40);
    EXPECT_EQ(record["amountCoins"], 200);
    EXPECT_FALSE(settings.hasKey(RoyalCollectingController::kOwedGold));
}

// The hub left while the cloud is out of reach: the device keeps the collection, and the next hub load
// pops and stores the bars the stored figure lacks, once.
TEST_F(CollectingTest, should_complete_a_collection_whose_hub_was_left_before_it_was_stored) {
    TimerKist::counter = 0;
    cardstest::setOwned(2);
    startHub();
    seconds(6);
    const std::string cloudAddress = G::firebaseLinkToBeUsed;
    royal->goldVerdictSeconds = 0.3;
    royal->CollectItem(0);
    until([this] { return royal->asking() && !cloud("goldClaims/player1").is_null(); });
    G::firebaseLinkToBeUsed = "http://127.0.0.1:1/";
    until([this] { return !royal->asking(); });
    seconds(3);
    EXPECT_EQ(gold->text, "11");
    leaveHub();
    EXPECT_TRUE(settings.hasKey(RoyalCollectingController::kOwedGold));
    G::firebaseLinkToBeUsed = cloudAddress;

    for (int visit = 0; visit < 2; ++visit) {
        SCOPED_TRACE(visit);
        startHubWithStoredFigures();
        seconds(8);
        EXPECT_EQ(gold->text, "11");
        EXPECT_EQ(cloud("player1/playerData")["amountGold"], 11);
        EXPECT_FALSE(settings.hasKey(RoyalCollectingController::kOwedGold));
        leaveHub();
    }
}

TEST_F(CollectingTest, should_collect_nothing_while_the_counters_show_no_figures) {
    startHub("...", "...", "...");
    TimerKist::counter = 0;
    cardstest::setOwned(1);
    royal->CollectItem(0);
    seconds(3);
    EXPECT_EQ(TimerKist::Resetknopje, 0);
    EXPECT_EQ(gold->text, "...");
    EXPECT_EQ(cloud("player1/playerData")["amountGold"], 5);
}

// The collect control takes taps exactly while a tap collects.
TEST_F(CollectingTest, should_offer_the_collect_control_only_while_there_is_something_to_collect) {
    startHub("...", "40", "200");
    auto& control = createObject("CollectButton").addComponent<Button>();
    royal->collectButton = Handle<Button>(&control);
    control.onClick.addListener([this] { royal->CollectItem(0); });
    struct Case {
        float counter;
        int owned;
        const char* goldShown;
        bool usable;
    } cases[] = {{10, 1, "5", false},
                 {0, 0, "5", false},
                 {0, 1, "...", false},
                 {0, 1, "5", true},
                 {-50, 2, "5", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counter);
        TimerKist::counter = c.counter;
        cardstest::setOwned(c.owned);
        gold->text = c.goldShown;
        frames(1);
        EXPECT_EQ(control.interactable, c.usable);
    }
    control.press();
    frames(1);
    EXPECT_FALSE(control.interactable) << "a collection being asked for is not offered again";
    until([this] { return !royal->asking(); });
    EXPECT_EQ(TimerKist::Resetknopje, 1);
    EXPECT_FALSE(control.interactable) << "a collection taken is not offered again";
}

// The stored figures arrive late (a slow network): a won reward waits for them, posts nothing
// meanwhile, and then adds itself to them rather than to figures that were never read.
TEST_F(CollectingTest, should_hold_a_won_reward_until_the_counters_show_the_stored_figures) {
    G::hasCaptured = true;
    startHub("...", "...", "...");
    seconds(20);
    EXPECT_EQ(royal->capturePostings(), 0);
    EXPECT_EQ(hats->text, "...");
    EXPECT_EQ(cloud("player1/playerData")["numberOfHats"], 40);
    gold->text = "5";
    hats->text = "40";
    coins->text = "200";
    seconds(30);
    json record = cloud("player1/playerData");
    EXPECT_EQ(record["numberOfHats"], 70);
    EXPECT_EQ(record["amountCoins"], 300);
    EXPECT_EQ(record["amountGold"], 5);
    EXPECT_EQ(cloud("allUsers/player1")["numberOfHats"], 70);
}

// The cloud's referee judges a collection on its own clock: granted, the bars it grants fly in and the
// gold posted is what the cloud now holds; early, nothing is collected and the chest says when the
// next collection is due.
TEST_F(CollectingTest, should_collect_what_the_cloud_grants_and_wait_when_it_says_it_is_early) {
    TimerKist::counter = 0;
    cardstest::setOwned(2);
    startHub();
    seconds(6);
    royal->goldVerdictSeconds = 10;
    royal->CollectItem(0);
    std::string id = judgeGoldClaim({{"result", "granted"}, {"gold", 6}, {"next", 1}});
    ASSERT_FALSE(id.empty());
    until([this] { return !royal->asking(); });
    seconds(3);
    EXPECT_EQ(gold->text, "11");
    EXPECT_EQ(TimerKist::Resetknopje, 1);
    EXPECT_EQ(cloud("player1/playerData")["amountGold"], 11);
    EXPECT_TRUE(cloud("goldClaims/player1/" + id).is_null());  // read, the claim goes

    // The device's countdown says due again, the cloud does not: its moment stands.
    TimerKist::Resetknopje = 0;
    TimerKist::counter = 0;
    royal->CollectItem(0);
    const std::int64_t next = 1799999999999;
    std::string early = judgeGoldClaim({{"result", "early"}, {"gold", 0}, {"next", next}});
    ASSERT_FALSE(early.empty());
    until([this] { return !royal->asking(); });
    seconds(3);
    EXPECT_EQ(gold->text, "11");
    EXPECT_EQ(TimerKist::Resetknopje, 0);
    EXPECT_GT(TimerKist::counter, 0);
    EXPECT_EQ(TimerKist::nextCollectionText, TimerKist::nextCollectionAt(next));
    EXPECT_EQ(cloud("player1/playerData")["amountGold"], 11);
    TimerKist::nextCollectionText.clear();
}

// A reward the cloud has granted is already in the stored figures: it flies in from figures lowered by
// it, ends at the cloud's figures, and the postings store those, never the reward a second time, also
// when the hub is left before it has flown.
TEST_F(CollectingTest, should_end_a_granted_reward_at_the_clouds_figures_and_never_add_it_twice) {
    for (float leaveAt : {3.0f, 40.0f}) {
        SCOPED_TRACE(leaveAt);
        put("player1/playerData",
            R"({"amountCoins":300,"amountGold":5,"familyName":"No clan","numberOfHats":70,"displayName":"Alice"})");
        put("allUsers/player1", R"({"userName":"player1","numberOfHats":70,"displayName":"Alice"})");
        settings.setInt(RoyalCollectingController::kGrantedHats, 70);
        settings.setInt(RoyalCollectingController::kGrantedCoins, 300);
        G::hasCaptured = true;
        startHubWithStoredFigures();
        seconds(5.6f);
        EXPECT_EQ(hats->text, "40");  // lowered by the reward, which now flies in
        EXPECT_EQ(coins->text, "200");
        seconds(leaveAt - 5.6f);
        if (leaveAt < 30) {
            leaveHub();
            startHubWithStoredFigures();
            seconds(35);
        }
        EXPECT_EQ(hats->text, "70");
        EXPECT_EQ(coins->text, "300");
        json record = cloud("player1/playerData");
        EXPECT_EQ(record["numberOfHats"], 70);
        EXPECT_EQ(record["amountCoins"], 300);
        EXPECT_EQ(cloud("allUsers/player1")["numberOfHats"], 70);
        EXPECT_FALSE(rewardOwed());
        EXPECT_FALSE(settings.hasKey(RoyalCollectingController::kGrantedHats));
        leaveHub();
    }
}
