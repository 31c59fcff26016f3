#include <gtest/gtest.h>

#include "battle/CardDataHolders.hpp"
#include "cards/GoldenMonk.hpp"
#include "cards/SaveLocally.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/input_driver.hpp"
#include "platform/engine/settings.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "platform/engine/ui_rect.hpp"
#include "platform/engine/ui_scroll.hpp"

using namespace engine;

namespace {

// Twelve cards A..L on the twelve places of one panel, with the keeper of the arrangement.
struct DeckTest : ::testing::Test {
    Settings settings{""};
    std::unique_ptr<Engine> engine;
    GameObject* panel = nullptr;

    void SetUp() override {
        Settings::setCurrent(&settings);
        build();
    }
    void TearDown() override {
        engine.reset();
        Settings::setCurrent(nullptr);
    }
    void build() {
        engine.reset();
        engine = std::make_unique<Engine>();
        panel = &createObject("Panel");
        panel->transform().localPosition = {540, 1000, 0};
        for (int k = 1; k <= 12; ++k) {
            // Named by its WhichCard when it starts, as in the hub.
            GameObject& card = createObject("CollectionCard", panel);
            card.addComponent<WhichCard>().WhichCards = std::string(1, static_cast<char>('A' + k - 1));
            card.tag = cards::placeTag(k);
            Vector2 c = cards::placeCentre(k);
            card.transform().localPosition = {c.x, c.y, 0};
            card.addComponent<GoldenMonk>();
        }
        panel->addComponent<SaveLocally>();
        frame();
    }
    void frame() { engine->step(1.0f / 60); }
    GameObject& card(char name) { return *panel->find(std::string(1, name)); }
    // Drags a card to a local point of the panel and lets it go there.
    void release(GameObject& c, Vector2 local) {
        auto* monk = c.getComponent<GoldenMonk>();
        PointerEventData e;
        Vector3 world = panel->transform().transformPoint({local.x, local.y, 0});
        e.position = {world.x, world.y};
        monk->onDrag(e);
        monk->onEndDrag(e);
        frame();
    }
    Vector2 at(GameObject& c) { return {c.transform().localPosition.x, c.transform().localPosition.y}; }
};

}  // namespace

TEST_F(DeckTest, should_swap_a_reserve_card_released_in_a_slot_with_that_slots_card) {
    GameObject& reserve = card('K');  // place 11
    release(reserve, {0, 195});
    EXPECT_EQ(reserve.tag, "Card2");
    EXPECT_EQ(at(reserve), (Vector2{0, 195}));
    EXPECT_EQ(card('B').tag, "Card11");
    EXPECT_EQ(at(card('B')), (Vector2{0, -720}));
    EXPECT_EQ(reserve.getComponent<GoldenMonk>()->SelectedCardInt, 1);
    EXPECT_EQ(card('B').getComponent<GoldenMonk>()->OwnCard, 11);
}

TEST_F(DeckTest, should_treat_borders_gaps_and_the_outside_of_the_grid_as_the_table_says) {
    struct Case {
        Vector2 drop;
        bool backHome;  // else it stays where it was let go
    } cases[] = {
        {{-269, 100}, false},  // the border between slots 1 and 2 belongs to neither
        {{0, 245}, false},     // the top border of slot 2
        {{0, 300}, false},     // above the grid but not outside it
        {{0, -600}, true},     // below y -405
        {{440, 0}, true},      // right of x 430
        {{-391, 0}, true},     // left of x -390
    };
    for (const Case& c : cases) {
        build();
        GameObject& reserve = card('J');  // place 10
        release(reserve, c.drop);
        EXPECT_EQ(reserve.tag, "Card10") << c.drop.x << "," << c.drop.y;
        Vector2 expected = c.backHome ? Vector2{-300, -720} : c.drop;
        EXPECT_NEAR(at(reserve).x, expected.x, 1e-3) << c.drop.x << "," << c.drop.y;
        EXPECT_NEAR(at(reserve).y, expected.y, 1e-3) << c.drop.x << "," << c.drop.y;
    }
    // Just inside the borders every slot takes the card.
    EXPECT_EQ(cards::slotAt({-268.9f, 100}), 2);
    EXPECT_EQ(cards::slotAt({-270, 100}), 1);
    EXPECT_EQ(cards::slotAt({279, -474}), 8);
    EXPECT_EQ(cards::slotAt({429, 244}), 3);
    EXPECT_EQ(cards::slotAt({-390, 100}), std::nullopt);
}

TEST_F(DeckTest, should_not_move_a_card_that_sits_in_a_deck_slot) {
    GameObject& slotCard = card('E');
    release(slotCard, {0, -720});
    EXPECT_EQ(at(slotCard), (Vector2{0, -80}));
    EXPECT_EQ(slotCard.tag, "Card5");
}

TEST_F(DeckTest, should_save_the_arrangement_on_pause_and_restore_it_on_the_next_start) {
    release(card('K'), {0, 195});
    engine->pause(true);
    EXPECT_EQ(settings.getString("SPOT2"), "K");
    EXPECT_EQ(settings.getString("SPOT11"), "B");
    EXPECT_EQ(settings.getString("SPOT1"), "A");
    EXPECT_EQ(settings.getString("SPOT12"), "L");

    build();  // the panel is built with its own arrangement again
    EXPECT_EQ(card('K').tag, "Card2");
    EXPECT_EQ(at(card('K')), (Vector2{0, 195}));
    EXPECT_EQ(card('B').tag, "Card11");
    EXPECT_EQ(at(card('B')), (Vector2{0, -720}));
}

// The panel goes with its scene (the hub left for a battle) or with the game (ended with no pause, as
// on a desktop): the arrangement is in the store either way, and the next panel shows it.
TEST_F(DeckTest, should_write_a_swap_when_the_panel_goes_without_a_pause) {
    release(card('K'), {0, 195});
    engine->quit();
    EXPECT_FALSE(settings.hasKey("SPOT2"));  // the quit notice itself writes nothing
    engine.reset();
    EXPECT_EQ(settings.getString("SPOT2"), "K");
    EXPECT_EQ(settings.getString("SPOT11"), "B");
    EXPECT_EQ(settings.getString("SPOT12"), "L");

    build();
    EXPECT_EQ(card('K').tag, "Card2");
    EXPECT_EQ(at(card('B')), (Vector2{0, -720}));

    // A panel torn down before its first frame leaves the saved arrangement alone.
    engine.reset();
    settings.deleteAll();
    engine = std::make_unique<Engine>();
    createObject("Panel").addComponent<SaveLocally>();
    engine.reset();
    EXPECT_FALSE(settings.hasKey("SPOT1"));
}

TEST_F(DeckTest, should_write_nothing_on_resume_or_quit_and_save_on_focus_loss) {
    engine->pause(false);
    engine->focus(true);
    engine->quit();
    EXPECT_FALSE(settings.hasKey("SPOT1"));
    engine->focus(false);
    EXPECT_EQ(settings.getString("SPOT1"), "A");
}

TEST_F(DeckTest, should_stop_the_restore_at_a_name_that_is_missing) {
    // Places 1 and 2 saved swapped, place 3 names a card that no longer exists, place 4 would move D.
    engine.reset();  // the panel of the fixture writes its arrangement as it goes
    settings.setString("SPOT1", "B");
    settings.setString("SPOT2", "A");
    settings.setString("SPOT3", "Gone");
    settings.setString("SPOT4", "L");
    build();
    EXPECT_EQ(card('B').tag, "Card1");
    EXPECT_EQ(card('A').tag, "Card2");
    EXPECT_EQ(card('C').tag, "Card3");
    EXPECT_EQ(card('L').tag, "Card12");  // not moved to place 4
    EXPECT_EQ(at(card('L')), (Vector2{300, -720}));
    // Nothing saved at all: the panel keeps its own arrangement.
    engine.reset();
    settings.deleteAll();
    build();
    EXPECT_EQ(card('A').tag, "Card1");
    EXPECT_EQ(card('B').tag, "Card2");
}

// On the hub's pages: dragging a deck card swipes the page, dragging a reserve card moves the card.
TEST(DeckOnPages, should_leave_a_drag_on_a_deck_card_to_the_pages) {
    Settings settings("");
    Settings::setCurrent(&settings);
    {
        Engine engine;
        GameObject& root = createObject("Canvas");
        RectTransform::of(root);
        root.addComponent<Canvas>();
        GameObject& view = createObject("Pages", &root);
        RectTransform::of(view).stretchToParent();
        GameObject& content = createObject("Content", &view);
        RectTransform::of(content).stretchToParent();
        auto& pages = view.addComponent<PageView>();
        pages.content = Handle<GameObject>(content);
        GameObject& first = createObject("Page0", &content);
        RectTransform::of(first).stretchToParent();
        GameObject& second = createObject("Page1", &content);
        RectTransform::of(second).stretchToParent();
        GameObject& panel = createObject("Panel", &first);
        RectTransform::of(panel).setSize({1000, 1200});
        GameObject* cardsOn[2] = {};
        for (int place : {5, 11}) {
            GameObject& card = createObject("Card" + std::to_string(place), &panel);
            RectTransform::of(card).setSize({220, 262});
            Vector2 c = cards::placeCentre(place);
            card.transform().localPosition = {c.x, c.y, 0};
            card.tag = cards::placeTag(place);
            card.addComponent<Image>();
            card.addComponent<GoldenMonk>();
            cardsOn[place == 5 ? 0 : 1] = &card;
        }
        auto run = [&](int n) {
            for (int i = 0; i < n; ++i) engine.step(1.0f / 60);
        };
        run(2);
        auto screenOf = [](GameObject& o) {
            Vector3 p = o.transform().position();
            return Vector2{p.x, p.y};
        };
        Vector2 reserveAt = screenOf(*cardsOn[1]);
        InputDriver::drag(reserveAt, reserveAt + Vector2{0, 1020}, 10);  // to local (0, 300)
        run(30);
        EXPECT_EQ(pages.currentPage(), 0);
        EXPECT_EQ(cardsOn[1]->tag, "Card11");
        EXPECT_NEAR(screenOf(*cardsOn[1]).y, reserveAt.y + 1020, 1);  // left where it was let go

        Vector2 deckAt = screenOf(*cardsOn[0]);
        InputDriver::drag(deckAt, deckAt - Vector2{600, 0}, 10);
        run(40);
        EXPECT_EQ(pages.currentPage(), 1);
    }
    Settings::setCurrent(nullptr);
}
