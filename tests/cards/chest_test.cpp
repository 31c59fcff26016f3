/*
 * Checks the daily chest from three sides: the opening scene with its cards, the countdown to the
 * next collection, and the crate panels. The scene tests drive TapSwitch tap by tap, while the
 * contents test compares what ChestRewardsData shows with what successive DataCardReward objects
 * grant. The countdown tests run TimerKist through engines that are thrown away and rebuilt, as a
 * hub reload or a restart would do. TimerKist and unlockScript keep state in statics that outlive
 * an engine, so the tests put those back themselves.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>

#include "cards/DataCardReward.hpp"
#include "cards/OwnedCount.hpp"
#include "cards/TapSwitch.hpp"
#include "cards/TimerKist.hpp"
#include "cards_fixture.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/random.hpp"
#include "platform/engine/settings.hpp"
#include "platform/engine/template.hpp"
#include "world/SavedMoment.hpp"

using namespace engine;

namespace {

struct ChestSceneTest : ::testing::Test {
    Engine engine;
    TapSwitch* tap = nullptr;
    GameObject* money = nullptr;
    int hubLoads = 0;
    int made = 0;

    void SetUp() override {
        engine.scenes().add("Chest", [](Scene&) {});
        engine.scenes().add("VODERURAV", [this](Scene&) {
            ++hubLoads;
            createObject("Hub");
        });
        engine.scenes().loadNow("Chest", LoadMode::Single);
        GameObject& canvasUI = createObject("CanvasUI");
        money = &createObject("MoneyCard", &canvasUI);
        money->setActive(false);
        tap = &createObject("Tap").addComponent<TapSwitch>();
        tap->moneyCard = Handle<GameObject>(money);
        tap->canvasUI = Handle<GameObject>(canvasUI);
        // The running number in the name lets a test see which reward is on screen: the first card
        // made is CardReward1, the next CardReward2.
        tap->cardTemplate = Template([this](GameObject* parent) -> GameObject& {
            return createObject("CardReward" + std::to_string(++made), parent);
        });
    }
    // Steps at 60 frames per second, so frames(30) gives a scene change half a second of game
    // time.
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.step(1.0f / 60);
    }
    // Counts the live rewards under the canvas. Destroyed children are skipped, and rfind at
    // position 0 matches only names that begin with CardReward, which leaves MoneyCard out.
    int rewardsShown() {
        int n = 0;
        for (GameObject* c : tap->canvasUI->children())
            if (!c->destroyed() && c->name.rfind("CardReward", 0) == 0) ++n;
        return n;
    }
};

}  // namespace

// With three cards, tap 1 shows the money card, taps 2 to 4 show one reward each, and tap 5 leaves
// for the hub.
TEST_F(ChestSceneTest, should_show_the_money_card_then_each_card_reward_and_leave_on_tap_n_plus_2) {
    tap->numberOfCards = 3;
    tap->NextTap();  // 1
    EXPECT_TRUE(money->activeSelf());
    for (int k = 1; k <= 3; ++k) {  // 2..4
        tap->NextTap();
        // The frame lets the previous reward go before the count, which must stay at one however
        // many have been made.
        frames(1);
        EXPECT_FALSE(money->activeSelf());
        EXPECT_EQ(rewardsShown(), 1);
        EXPECT_EQ(tap->cardReward->name, "CardReward" + std::to_string(k));
        EXPECT_EQ(tap->cardReward->parent(), tap->canvasUI.get());
    }
    EXPECT_EQ(hubLoads, 0);
    tap->NextTap();  // 5
    tap->NextTap();  // a tap while the hub loads does not load it twice
    frames(30);
    EXPECT_EQ(hubLoads, 1);
    EXPECT_EQ(engine.scenes().loaded().size(), 1u);
    EXPECT_EQ(engine.scenes().loaded()[0]->name(), "VODERURAV");
}

// With no cards the n + 2 rule gives 0 + 2: the money card, then the hub, with the template never
// called.
TEST_F(ChestSceneTest, should_leave_on_the_second_tap_of_an_empty_chest) {
    tap->numberOfCards = 0;
    tap->NextTap();
    tap->NextTap();
    frames(30);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(hubLoads, 1);
}

// The contents card shows the cards the chest grants, from the same draw: each card reward grants the
// card and the progress shown in its place, and a place with no card (a small pool) is hidden. No coins.
TEST(ChestContents, should_show_exactly_the_cards_the_rewards_grant) {
    // A pool of 6 fills all three places, 2 leaves the last place hidden, and 0 hides them all.
    // Twenty fixed seeds vary the draw yet let a failure be repeated from its trace.
    for (int poolSize : {6, 2, 0}) {
        for (std::uint64_t seed = 1; seed <= 20; ++seed) {
            SCOPED_TRACE(testing::Message() << "pool " << poolSize << ", seed " << seed);
            Engine engine;
            // Seeded before the frame that draws the contents, so the draw depends on this seed
            // and not on the previous round.
            Random::global().seed(seed);
            // Owns the records; the pool's list holds only raw pointers to them.
            std::vector<std::unique_ptr<MobsterData>> records;
            GameObject& holder = createObject("Pool");
            holder.tag = "cardsArray";
            auto& pool = holder.addComponent<CharData>();
            const char* rarity[] = {"Normal", "Rare"};
            for (int i = 0; i < poolSize; ++i) {
                auto r = std::make_unique<MobsterData>();
                r->nameChar = "Card" + std::to_string(i);
                r->cardChar = r->nameChar + "Picture";
                r->typeCard = rarity[i % 2];
                r->level = i == 5 ? 2 : 1;  // one card outside level 1: the template's 0
                // A different starting progress for each card (0, 10, 20 and so on), so a mix-up
                // between two records shows in the figures.
                r->progressChar = 10 * i;
                pool.allCharactersList.push_back(r.get());
                records.push_back(std::move(r));
            }
            auto& contents = holder.addComponent<ChestRewardsData>();
            contents.numberOfCards = 3;
            GameObject& card = createObject("MoneyCard");
            // The three count fields have separate names; this array lets the loops reach them by
            // the same index as the name and picture arrays.
            Handle<Text>* counts[] = {&contents.card1RewardText, &contents.card2RewardText,
                                      &contents.card3RewardText};
            for (int k = 0; k < 3; ++k) {
                *counts[k] = Handle<Text>(&createObject("Count", &card).addComponent<Text>());
                contents.cardNameTexts[k] = Handle<Text>(&createObject("Name", &card).addComponent<Text>());
                contents.cardPictures[k] = Handle<Image>(&createObject("Picture", &card).addComponent<Image>());
            }
            engine.step(1.0f / 60);  // the chest opens: its contents are drawn and shown

            struct Shown {
                std::string name, count;
            };
            std::vector<Shown> shown;
            // Progress is copied before any reward exists, because granting a reward changes the
            // records themselves.
            std::map<std::string, int> before;
            for (auto& r : records) before[r->nameChar] = r->progressChar;
            std::size_t cards = std::min(poolSize, 3);
            ASSERT_EQ(contents.rewards.size(), cards);
            for (std::size_t k = 0; k < 3; ++k) {
                EXPECT_EQ(contents.cardPictures[k]->gameObject().activeSelf(), k < cards);
                if (k >= cards) {
                    EXPECT_EQ((*counts[k])->text, "");
                    continue;
                }
                // Each record's picture is its name plus "Picture", so this holds only when name
                // and picture come from the same record.
                EXPECT_EQ(contents.cardPictures[k]->sprite, contents.cardNameTexts[k]->text + "Picture");
                shown.push_back({contents.cardNameTexts[k]->text, (*counts[k])->text});
            }

            // The card rewards, one after another, as the taps make them.
            for (std::size_t k = 0; k < cards + 1; ++k) {
                // The loop runs once more than there are cards: with a pool of 2, passes 0 and 1
                // must grant the cards shown and pass 2 must get none.
                GameObject& o = createObject("CardReward");
                auto& reward = o.addComponent<DataCardReward>();
                reward.cardCounter = Handle<Text>(&createObject("Counter", &o).addComponent<Text>());
                engine.step(1.0f / 60);
                if (k == cards) {
                    EXPECT_EQ(reward.dataInput, nullptr) << "the chest grants no more than it showed";
                    break;
                }
                ASSERT_NE(reward.dataInput, nullptr);
                EXPECT_EQ(reward.dataInput->nameChar, shown[k].name);
                EXPECT_EQ(reward.cardCounter->text, shown[k].count);
                // Measured against the progress from before the first reward, so it would also
                // fail if an earlier reward had already added progress to the same card.
                EXPECT_EQ(reward.dataInput->progressChar, before[shown[k].name] + reward.addedProgress);
                // Only Card5, present in the pool of 6, has level 2; it can be drawn and shown but
                // gains nothing.
                if (reward.dataInput->level != 1) {
                    EXPECT_EQ(reward.addedProgress, 0);
                }
                destroy(&o);
            }
        }
    }
}

namespace {

// Keeps one settings store for the whole test while engines come and go, so a test can act out a
// hub reload (statics kept) or a new process (counter set back by hand).
struct ChestTimerTest : ::testing::Test {
    Settings settings{""};
    std::unique_ptr<Engine> engine;
    TimerKist* chest = nullptr;

    void SetUp() override {
        Settings::setCurrent(&settings);
        TimerKist::counter = 1000;
        TimerKist::Resetknopje = 0;
        cardstest::setOwned(0);
    }
    void TearDown() override {
        // The engine goes first, while the settings are still current, because a chest stores its
        // countdown when it is destroyed. The statics are reset after that, so nothing done on the
        // way out reaches the next test.
        engine.reset();
        Settings::setCurrent(nullptr);
        TimerKist::counter = 1000;
        TimerKist::Resetknopje = 0;
        cardstest::setOwned(0);
    }
    // Ends the old engine before making the new one, so two hubs never exist together. The
    // TimerKist statics are deliberately left as they are.
    void startHub() {
        engine.reset();
        engine = std::make_unique<Engine>();
        GameObject& o = createObject("Chest");
        chest = &o.addComponent<TimerKist>();
        chest->score = Handle<Text>(&createObject("Score", &o).addComponent<Text>());
        chest->score2 = Handle<Text>(&createObject("Score2", &o).addComponent<Text>());
    }
    // A frame of 0 seconds refreshes the texts without moving the countdown, which exact checks
    // rely on.
    void frame(float dt = 1.0f / 60) { engine->step(dt); }
};

}  // namespace

TEST_F(ChestTimerTest, should_show_the_wait_or_what_can_be_collected) {
    // Seconds are cut off, not rounded: 1000 s is 16 min 40 s and shows 16, and 3599.5 s stays at
    // 59 minutes. A full day reads 24h instead of wrapping to 00h.
    EXPECT_EQ(TimerKist::waitText(1000), "Wait 00h 16 min");
    EXPECT_EQ(TimerKist::waitText(86400), "Wait 24h 00 min");
    EXPECT_EQ(TimerKist::waitText(59.9), "Wait 00h 00 min");
    EXPECT_EQ(TimerKist::waitText(3599.5), "Wait 00h 59 min");

    startHub();
    frame();  // the first start of the app: 1000 s
    EXPECT_EQ(chest->score->text, "Wait 00h 16 min");
    EXPECT_EQ(chest->score2->text, "0 x 3");
    TimerKist::counter = 0;
    frame(0);
    EXPECT_EQ(chest->score->text, "You have no buildings");
    cardstest::setOwned(2);
    frame(0);
    EXPECT_EQ(chest->score->text, "COLLECT DAILY EARNINGS");
    // The first number is the count of owned buildings, which is why it read 0 before setOwned(2).
    EXPECT_EQ(chest->score2->text, "2 x 3");

    // A collect restarts it at 24 hours in the next frame.
    TimerKist::Resetknopje = 1;
    // The restart takes the flag back to 0 and sets 86400 s, shown exactly as no time passes; one
    // ordinary frame later the cut-off gives 23h 59.
    frame(0);
    EXPECT_EQ(chest->score->text, "Wait 24h 00 min");
    EXPECT_EQ(TimerKist::Resetknopje, 0);
    frame();
    EXPECT_EQ(chest->score->text, "Wait 23h 59 min");

    // The cloud says when the next collection is due: said in place of the wait until the countdown
    // runs out.
    TimerKist::nextCollectionText = TimerKist::nextCollectionAt(1799999999999);
    frame();
    EXPECT_EQ(chest->score->text, TimerKist::nextCollectionText);
    TimerKist::counter = 0;
    frame(0);
    EXPECT_EQ(chest->score->text, "COLLECT DAILY EARNINGS");
    EXPECT_TRUE(TimerKist::nextCollectionText.empty());
}

TEST(ChestTimer, should_say_the_local_time_of_the_next_collection) {
    const char* old = std::getenv("TZ");
    // Copied at once, since setenv may invalidate the pointer from getenv. Afterwards the pointer
    // only tells whether TZ was set at all.
    std::string saved = old ? old : "";
    // POSIX counts offsets westward, so CET-1 means one hour ahead of UTC, and without a summer
    // time rule the result is the same all year.
    setenv("TZ", "CET-1", 1);
    tzset();
    EXPECT_EQ(TimerKist::nextCollectionAt(1614776709000), "Next collection at 14:05");  // 13:05:09 UTC
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// Collected, then the hub is left and loaded again without the app going to the background: the
// chest still waits, instead of taking an older saved copy and offering the same earnings again.
TEST_F(ChestTimerTest, should_not_offer_collected_earnings_again_after_the_hub_loads_again) {
    // 3600 s left, saved 24 hours ago, has long run out, so the chest starts out collectable.
    // Reading this pair again after the collection would offer the earnings a second time.
    settings.setString("sysString", world::savedMomentText(world::Clock::now() - std::chrono::hours(24)));
    settings.setString("counter", "3600");
    cardstest::setOwned(1);
    startHub();
    frame();
    EXPECT_EQ(chest->score->text, "COLLECT DAILY EARNINGS");
    TimerKist::Resetknopje = 1;  // collected
    frame();
    startHub();  // back from a battle
    frame();
    EXPECT_EQ(chest->score->text, "Wait 23h 59 min");
}

TEST_F(ChestTimerTest, should_count_the_time_the_app_was_closed) {
    startHub();
    frame();
    TimerKist::counter = 3600;
    // Pausing stores two values that belong together: the seconds left and the moment they were
    // true.
    engine->pause(true);
    // Written with a point, whatever the locale, and the moment in the saved-moment format.
    EXPECT_EQ(settings.getString("counter"), "3600");
    auto moment = world::parseSavedMoment(settings.getString("sysString"));
    ASSERT_TRUE(moment);
    EXPECT_NEAR(std::chrono::duration<double>(world::Clock::now() - *moment).count(), 0, 5);
    EXPECT_LT(std::stoll(settings.getString("sysString")), 0);  // the local mark

    // Started again 1800 s later.
    engine.reset();  // the app ends
    // Set once the engine is gone, so nothing the ending hub stores can replace it. The stored
    // 3600 s less 1800 s away leaves 1800 s, and the first frame takes that just under 30 minutes,
    // hence 29.
    settings.setString("sysString", world::savedMomentText(world::Clock::now() - std::chrono::seconds(1800)));
    // Differs from the expected result, so the check passes only if the stored countdown is used.
    TimerKist::counter = 1000;  // a new process
    startHub();
    frame();
    EXPECT_EQ(chest->score->text, "Wait 00h 29 min");
    EXPECT_NEAR(TimerKist::counter, 1800, 3);

    // A pending restart keeps the running value; a broken saved copy is left alone.
    TimerKist::Resetknopje = 1;
    startHub();
    frame();
    EXPECT_EQ(chest->score->text, "Wait 24h 00 min");
    engine.reset();
    settings.setString("counter", "lots");
    TimerKist::counter = 500;
    startHub();
    // A zero-length frame, so the running 500 can be compared exactly after the unreadable text is
    // passed over.
    frame(0);
    EXPECT_EQ(TimerKist::counter, 500);
}

// A desktop game is often closed in a battle or the editor, with no pause and no hub to hear the quit.
TEST_F(ChestTimerTest, should_keep_the_countdown_when_the_hub_is_left) {
    startHub();  // the first session: nothing saved yet
    frame();
    TimerKist::counter = 3600;
    // No pause is sent here: removing the chest has to store the countdown by itself.
    destroy(&chest->gameObject());  // off to a battle
    frame();
    EXPECT_EQ(settings.getString("counter"), "3600");
    ASSERT_TRUE(world::parseSavedMoment(settings.getString("sysString")));

    // The game ends in the battle; the next start counts the 1800 s since the hub was left.
    engine.reset();
    settings.setString("sysString", world::savedMomentText(world::Clock::now() - std::chrono::seconds(1800)));
    TimerKist::counter = 1000;
    startHub();
    frame();
    EXPECT_EQ(chest->score->text, "Wait 00h 29 min");
}

// Three crates share one static flag that says whether any crate is unlocking. It decides which
// panel a crate opens, so the test clears it at the start and again at the end.
TEST(Crates, should_offer_unlocking_until_a_crate_unlocks_and_then_say_so) {
    Engine engine;
    unlockScript::alreadyUnlockingChest = false;
    auto panel = [](const char* name) {
        GameObject& o = createObject(name);
        o.setActive(false);
        return Handle<GameObject>(o);
    };
    Handle<GameObject> offer[3] = {panel("Offer1"), panel("Offer2"), panel("Offer3")};
    Handle<GameObject> busy[3] = {panel("Busy1"), panel("Busy2"), panel("Busy3")};
    Handle<GameObject> confirm[3] = {panel("Confirm1"), panel("Confirm2"), panel("Confirm3")};
    alreadyUnlockingChest* crate[3];
    for (int i = 0; i < 3; ++i) {
        crate[i] = &createObject("Crate").addComponent<alreadyUnlockingChest>();
        // The other two crates, wrapping round: crate 0 gets 1 and 2, crate 1 gets 2 and 0, crate
        // 2 gets 0 and 1.
        int a = (i + 1) % 3, b = (i + 2) % 3;
        crate[i]->unlockFalseCrateItself = offer[i];
        crate[i]->unlockTrueCrateItself = busy[i];
        crate[i]->unlockFalseCrate2 = offer[a];
        crate[i]->unlockFalseCrate3 = offer[b];
        crate[i]->unlockTrueCrate2 = busy[a];
        crate[i]->unlockTrueCrate3 = busy[b];
        // The numbers in these two field names count the neighbours, not the crates: for crate 0
        // they hold the confirm panels at indexes 1 and 2.
        crate[i]->confirmPanelCrate1 = confirm[a];
        crate[i]->confirmPanelCrate2 = confirm[b];
    }
    // Another crate's offer is open first, to show that opening crate 0 closes it; a second call
    // then closes crate 0's own offer.
    offer[1]->setActive(true);
    crate[0]->OpenCratePanel();
    EXPECT_TRUE(offer[0]->activeSelf());
    EXPECT_FALSE(offer[1]->activeSelf());
    crate[0]->OpenCratePanel();
    EXPECT_FALSE(offer[0]->activeSelf());

    auto& unlock = createObject("Unlock").addComponent<unlockScript>();
    unlock.panelLock = offer[2];
    unlock.panelUnlock = busy[2];
    offer[2]->setActive(true);
    unlock.Unlock();
    EXPECT_FALSE(offer[2]->activeSelf());
    EXPECT_TRUE(busy[2]->activeSelf());
    EXPECT_TRUE(unlockScript::alreadyUnlockingChest);

    confirm[2]->setActive(true);
    // With the flag set, the same call opens the busy panel instead of the offer, and closes the
    // busy and confirm panels left open for crate 2.
    crate[0]->OpenCratePanel();
    EXPECT_TRUE(busy[0]->activeSelf());
    EXPECT_FALSE(busy[2]->activeSelf());
    EXPECT_FALSE(confirm[2]->activeSelf());
    EXPECT_FALSE(offer[0]->activeSelf());

    auto& confirmToggle = createObject("Confirm").addComponent<confirmCrateToggler>();
    confirmToggle.confirmPanelCrateItself = confirm[0];
    confirmToggle.truePanelCrate1 = busy[0];
    confirmToggle.OpenConfirmPanel();
    EXPECT_TRUE(confirm[0]->activeSelf());
    EXPECT_FALSE(busy[0]->activeSelf());
    unlockScript::alreadyUnlockingChest = false;
}
