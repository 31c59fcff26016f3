/*
 * Checks how a card reward draws a record from the shared pool, raises that record's progress and
 * animates the count, and how the info panels then show the record. A test puts records in the
 * pool, builds a reward and steps the engine; the draw happens in the reward's first frame, so
 * anything it depends on has to be set before that. Records are shared by pointer between pool,
 * reward and panel, which is why a change to one shows up in the next frame of another. Draws come
 * from the one global generator, seeded for each test.
 */
#include <gtest/gtest.h>

#include <set>

#include "cards/CardDisplay.hpp"
#include "cards/DataCardReward.hpp"
#include "cards/TapSwitch.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/random.hpp"
#include "platform/engine/template.hpp"

using namespace engine;

namespace {

// The fixture owns the records; the pool only holds raw pointers to them. A record drawn or
// cleared from the pool therefore stays valid until the test ends.
struct CardProgressTest : ::testing::Test {
    Engine engine;
    CharData* pool = nullptr;
    // Held through unique_ptr so that references returned by record() survive the vector growing.
    std::vector<std::unique_ptr<MobsterData>> records;

    void SetUp() override {
        // A fixed seed makes the range checks below repeatable instead of failing on an unlucky
        // run.
        Random::global().seed(7);
        GameObject& holder = createObject("Pool");
        // reward() sets no link to the pool, so the tag has to be on the holder before the first
        // reward is made.
        holder.tag = "cardsArray";
        pool = &holder.addComponent<CharData>();
    }
    MobsterData& record(const std::string& name, int level, const std::string& rarity, int progress) {
        auto r = std::make_unique<MobsterData>();
        r->nameChar = name;
        r->level = level;
        r->typeCard = rarity;
        r->progressChar = progress;
        r->cardChar = name + "Card";
        records.push_back(std::move(r));
        pool->allCharactersList.push_back(records.back().get());
        return *records.back();
    }
    // A card reward as the chest scene makes it: bar, title, counts.
    DataCardReward& reward(int templateAward = 0) {
        // Everything is filled in after addComponent and before the next frame, which is when the
        // reward reads it. The texts and images are children of the reward object.
        GameObject& o = createObject("CardReward");
        auto& r = o.addComponent<DataCardReward>();
        r.addedProgress = templateAward;
        r.progressBar = Handle<Image>(&createObject("Bar", &o).addComponent<Image>());
        r.charCard = Handle<Image>(&createObject("Picture", &o).addComponent<Image>());
        r.charTitle = Handle<Text>(&createObject("Title", &o).addComponent<Text>());
        r.progressCharText = Handle<Text>(&createObject("Progress", &o).addComponent<Text>());
        r.cardCounter = Handle<Text>(&createObject("Counter", &o).addComponent<Text>());
        return r;
    }
    // At 0.02 s a frame, one counting step of 0.1 s takes about five frames.
    void frame(float dt = 0.02f) { engine.step(dt); }
};

}  // namespace

// A seed of the one generator for which a level-1 "Normal" reward from a pool of `poolSize` draws the
// award `wanted` (the draw of the index comes first, then the award).
std::uint64_t seedForAward(int poolSize, int wanted) {
    // Replays the reward's two draws on a private generator, leaving the global one untouched. The
    // calls must keep the order and bounds the reward uses, or the seed found gives another award.
    // The result 0 means that no seed below 100000 fits.
    for (std::uint64_t seed = 1; seed < 100000; ++seed) {
        Random r(seed);
        r.range(0, std::min(4, poolSize));
        if (r.range(10, 35) == wanted) return seed;
    }
    return 0;
}

// 80 + 25: the count shows 80, 81, ..., 104 a tenth of a second apart, turns green at 99, and the
// record holds 105, which the info panel shows as a full green bar with the enabled button.
TEST_F(CardProgressTest, should_count_a_reward_up_and_show_the_card_full_afterwards) {
    MobsterData& card = record("BuffBill", 1, "Normal", 80);
    // Seeded right before the reward, so that no other draw can come between the seed and the
    // reward's own two.
    Random::global().seed(seedForAward(1, 25));
    DataCardReward& r = reward();
    std::vector<std::pair<std::string, std::string>> shown;  // (count, bar picture) as it changes
    std::vector<double> when;
    // 200 frames are 4 s, enough for 25 steps of 0.1 s with time to spare, so a count running past
    // its end would also be recorded.
    for (int i = 0; i < 200; ++i) {
        frame();
        // Only changes are recorded, so each entry marks the first frame in which a count was
        // visible.
        if (shown.empty() || shown.back().first != r.progressCharText->text) {
            shown.emplace_back(r.progressCharText->text, r.progressBar->sprite);
            when.push_back(Time::time);
        }
    }
    ASSERT_EQ(r.dataInput, &card);
    EXPECT_EQ(r.cardCounter->text, "25x");
    EXPECT_EQ(r.charTitle->text, "BuffBill");
    EXPECT_EQ(r.charCard->sprite, "BuffBillCard");
    EXPECT_EQ(card.progressChar, 105);
    // The last count shown is 104, not 105: 25 entries starting at 80 end at 80 + 24. The final
    // figure is found only in the record.
    ASSERT_EQ(shown.size(), 25u);
    for (int i = 0; i < 25; ++i) {
        EXPECT_EQ(shown[i].first, std::to_string(80 + i));
        EXPECT_EQ(shown[i].second, 80 + i >= 99 ? "greenBar" : "orangeBar") << 80 + i;
        if (i > 0) {
            // A step can only be seen at a frame's end, so an interval may be off by one frame of
            // 0.02 s; the extra 0.001 covers rounding.
            EXPECT_NEAR(when[i] - when[i - 1], 0.1, 0.021);
        }
    }
    EXPECT_FALSE(r.counting());
    EXPECT_TRUE(pool->allCharactersList.empty());  // drawn from the pool

    GameObject& panel = createObject("CardInfoPanel");
    auto& display = panel.addComponent<CardDisplay>();
    display.progressText = Handle<Text>(&createObject("Percent", &panel).addComponent<Text>());
    display.progressBar = Handle<Image>(&createObject("Bar", &panel).addComponent<Image>());
    display.enabledButton = Handle<GameObject>(createObject("Enabled", &panel));
    display.disabledButton = Handle<GameObject>(createObject("Disabled", &panel));
    display.infoChar = &card;
    frame();
    EXPECT_EQ(display.progressText->text, "105%");
    // The text may pass 100% while the bar stops at its full length.
    EXPECT_EQ(display.progressBar->fillAmount(), 1.0f);
    EXPECT_EQ(display.progressBar->color, cards::kFullColour);
    EXPECT_TRUE(display.enabledButton->activeSelf());
    EXPECT_FALSE(display.disabledButton->activeSelf());
    // 99 is one short of full, and the panel follows the record without being given it again. The
    // reward's bar, by contrast, already turned green at 99.
    card.progressChar = 99;
    frame();
    EXPECT_EQ(display.progressBar->color, cards::kNotFullColour);
    EXPECT_FALSE(display.enabledButton->activeSelf());
    EXPECT_TRUE(display.disabledButton->activeSelf());
}

TEST_F(CardProgressTest, should_award_by_level_and_rarity) {
    // Level 1 awards come from their ranges; any other card gets the template's figure, which with the
    // default of 0 counts nothing and leaves the progress as it was.
    std::set<int> normal, rare;
    // Each round offers one card of each rarity and takes whichever is drawn. The sets are sorted,
    // so their first and last elements are the smallest and largest awards seen.
    for (int i = 0; i < 300; ++i) {
        record("N", 1, "Normal", 0);
        record("R", 1, "Rare", 0);
        DataCardReward& a = reward();
        frame();
        (a.typeCard == "Normal" ? normal : rare).insert(a.addedProgress);
        // The draw removes one of the two records; the other has to go as well, or leftovers would
        // pile up and skew later rounds.
        pool->allCharactersList.clear();
    }
    // Both ends are checked for being reached, not just respected: the upper bound of 35 passed to
    // range() is exclusive, so 34 is the largest award.
    EXPECT_EQ(*normal.begin(), 10);
    EXPECT_EQ(*normal.rbegin(), 34);
    EXPECT_EQ(*rare.begin(), 20);
    EXPECT_EQ(*rare.rbegin(), 29);

    MobsterData& levelTwo = record("Two", 2, "Normal", 40);
    DataCardReward& b = reward();
    frame();
    EXPECT_EQ(b.addedProgress, 0);
    EXPECT_EQ(levelTwo.progressChar, 40);
    EXPECT_FALSE(b.counting());
    EXPECT_EQ(b.progressCharText->text, "40");

    // The level 2 card has left the pool with its draw, so this record is the only candidate.
    MobsterData& rareTwo = record("RareTwo", 3, "Rare", 10);
    DataCardReward& c = reward(7);  // a template that gives 7
    frame();
    EXPECT_EQ(c.cardCounter->text, "7x");
    // 10 + 7 is in the record after a single frame: the award is credited at once, and the visible
    // count merely catches up.
    EXPECT_EQ(rareTwo.progressChar, 17);
}

TEST_F(CardProgressTest,
       should_draw_different_cards_for_the_rewards_of_one_chest_and_nothing_from_an_empty_pool) {
    // Four equal candidates and three rewards: a draw that put its card back could repeat one and
    // make the set smaller than 3.
    for (const char* n : {"A", "B", "C", "D"}) record(n, 1, "Normal", 0);
    std::set<MobsterData*> drawn;
    for (int i = 0; i < 3; ++i) {
        DataCardReward& r = reward();
        frame();
        drawn.insert(r.dataInput);
    }
    EXPECT_EQ(drawn.size(), 3u);
    EXPECT_EQ(pool->allCharactersList.size(), 1u);

    pool->allCharactersList.clear();
    DataCardReward& empty = reward();
    // A marker text, to show that a reward without a card leaves its template's content alone.
    empty.progressCharText->text = "template";
    frame();
    EXPECT_EQ(empty.dataInput, nullptr);
    EXPECT_EQ(empty.progressCharText->text, "template");
}

TEST_F(CardProgressTest, should_open_a_cards_info_from_its_toggle) {
    MobsterData& card = record("Colt", 1, "Normal", 30);
    GameObject& overlay = createObject("Overlay");
    GameObject& info = createObject("CardInfoPanel");
    auto& display = info.addComponent<CardDisplay>();
    display.naam = Handle<Text>(&createObject("Name", &info).addComponent<Text>());
    // Both panels start hidden, so only OpenPanel() can account for their being active later.
    overlay.setActive(false);
    info.setActive(false);

    GameObject& cardObject = createObject("Card");
    GameObject& beneath = createObject("PanelBeneath", &cardObject);
    GameObject& infoButton = createObject("InfoButton", &beneath);
    auto& opener = infoButton.addComponent<panelToggler>();
    opener.overlayPanel = Handle<GameObject>(overlay);
    opener.infoCharPanel = Handle<GameObject>(info);
    GameObject& levelBar = createObject("LevelBar", &cardObject);
    // The card starts in its closed state: the panel beneath is hidden and the level bar visible,
    // matching a toggle that is off.
    beneath.setActive(false);
    auto& toggle = createObject("Toggle", &cardObject).addComponent<Toggle>();
    auto& cardToggle = cardObject.addComponent<panelsToggler>();
    cardToggle.panelBeneath = Handle<GameObject>(beneath);
    cardToggle.levelBar = Handle<GameObject>(levelBar);
    cardToggle.dataCharacter = &card;
    cardToggle.toggle = Handle<Toggle>(&toggle);
    cardToggle.awake();  // listens to the toggle set after creation

    toggle.setIsOn(true);
    EXPECT_TRUE(beneath.activeSelf());
    EXPECT_FALSE(levelBar.activeSelf());
    // The test never connects the opener to the card; switching the toggle on has to pass the
    // record to the button inside the panel beneath.
    EXPECT_EQ(opener.dataCharInput, &card);
    opener.OpenPanel();
    // The name is written by the display's own update, so it needs a frame after the panel has
    // become active.
    frame();
    EXPECT_TRUE(overlay.activeSelf());
    EXPECT_TRUE(info.activeSelf());
    EXPECT_EQ(display.naam->text, "Colt");

    toggle.setIsOn(false);
    EXPECT_FALSE(beneath.activeSelf());
    EXPECT_TRUE(levelBar.activeSelf());
    // Closing the card also takes the record back from the opener, so it cannot keep pointing at a
    // card no longer selected.
    EXPECT_EQ(opener.dataCharInput, nullptr);
}
