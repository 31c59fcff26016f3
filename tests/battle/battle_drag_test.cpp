#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "battle/AttackingCharController.hpp"
#include "battle/DragGameObject.hpp"
#include "battle/UnitLayout.hpp"
#include "battle_fixture.hpp"
#include "content/BattleScene.hpp"
#include "platform/engine/input_driver.hpp"

using namespace battletest;
using engine::InputDriver;

namespace {

// The battle scene as the game builds it.
struct Drag : BattleWorld {
    UIScript* ui = nullptr;
    Spawner* spawner = nullptr;

    void SetUp() override {
        BattleWorld::SetUp();
        loadBattle(content::buildBattleScene);
        frames(1);
        ui = UIScript::instance.get();
        spawner = Spawner::instance.get();
        ASSERT_TRUE(ui && spawner);
    }
    DragGameObject& card(int n) {
        return *InputDriver::findShown("Card" + std::to_string(n))->getComponent<DragGameObject>();
    }
    engine::Vector2 screenOf(DragGameObject& c) { return *InputDriver::screenPointOf(c.gameObject()); }
    // Placed units of a kind: the roots of the battle named by it.
    std::size_t unitsNamed(const std::string& name) {
        std::size_t n = 0;
        for (auto* root : engine::scenes().active()->roots())
            if (root && !root->destroyed() && root->name == name) ++n;
        return n;
    }
    void setElixir(float fill) {
        ui->progressBar->setFillAmount(fill);
        ui->progressBar2->setFillAmount(fill);
    }
    // A new battle in place of this one, run until it runs.
    void freshBattle() {
        engine::scenes().loadNow("Aanval30", engine::LoadMode::Single);
        for (int i = 0; i < 10 && !BattleRecorder::running(); ++i) frames(1);
        ASSERT_TRUE(BattleRecorder::running());
        frames(1);
        ui = UIScript::instance.get();
        ASSERT_TRUE(ui);
    }
    // Every text on screen (shown and not fully transparent), by its object's name, in scene order.
    static std::vector<std::pair<std::string, std::string>> shownTexts() {
        std::vector<std::pair<std::string, std::string>> out;
        for (auto* root : engine::scenes().active()->roots()) {
            if (!root || root->destroyed()) continue;
            std::vector<engine::Text*> texts;
            root->getComponentsInChildren<engine::Text>(texts);
            for (auto* t : texts)
                if (t->color.a > 0) out.emplace_back(t->gameObject().name, t->text);
        }
        return out;
    }
};

}  // namespace

TEST_F(Drag, should_be_affordable_at_a_fill_of_exactly_its_cost) {
    DragGameObject& c = card(1);
    // The cost is read from the sprite's name, so this makes the card cost 4: a fill of 0.4 just
    // pays for it and 0.39 does not.
    c.costDisplay()->sprite = "4";
    setElixir(0.4f);
    frames(1);
    EXPECT_TRUE(c.canDrag);
    EXPECT_EQ(c.face()->sprite.find("Disabled"), std::string::npos);
    setElixir(0.39f);
    frames(1);
    EXPECT_FALSE(c.canDrag);
    EXPECT_NE(c.face()->sprite.find("Disabled"), std::string::npos);
}

// Paying and refilling in tenths leaves the bar a hair under whole elixir (0.5 - 0.3 + 0.1 is below
// 0.3 in floats): a card costing the elixir the label shows is still affordable.
TEST_F(Drag, should_afford_a_card_costing_the_elixir_shown_after_paying_and_refilling) {
    setElixir(0.5f);
    frames(1);
    DragGameObject& played = card(1);
    played.costDisplay()->sprite = "3";
    InputDriver::pointerDown(screenOf(played));
    frames(1);
    // The card's x is read again for each move, so the path goes straight up from wherever the
    // card is now.
    for (float y = 200; y <= 600; y += 50) {
        InputDriver::pointerMove({screenOf(played).x, y});
        frames(1);
    }
    InputDriver::pointerUp({screenOf(played).x, 600});
    frames(1);
    ASSERT_NEAR(ui->progressBar->fillAmount(), 0.2f, 1e-5f);  // paid 3
    // Long enough for one three-second refill but not for two: the fill goes from about 0.2 to
    // about 0.3, which the label rounds to 3.
    seconds(3.1f);                                           // one elixir more
    ASSERT_EQ(ui->ElixerText->text, "3");
    DragGameObject& next = card(2);
    next.costDisplay()->sprite = "3";
    frames(1);
    EXPECT_TRUE(next.canDrag);
    EXPECT_EQ(next.face()->sprite.find("Disabled"), std::string::npos);
}

TEST_F(Drag, should_place_one_unit_pay_its_cost_and_turn_into_the_next_card) {
    setElixir(1);
    frames(1);
    DragGameObject& c = card(2);
    std::string next = spawner->nextCardName;
    std::string nextCost =
        spawner->nextAvailCard->gameObject().child(0)->getComponent<engine::Image>()->sprite;
    int cost = *costOfImage(c.costDisplay()->sprite);
    std::string unitName = c.SpawningObjectName;
    engine::Vector3 rest = c.transform().position();

    InputDriver::pointerDown(screenOf(c));
    frames(1);
    for (float y = 200; y <= 600; y += 50) {
        InputDriver::pointerMove({screenOf(c).x, y});
        frames(1);
    }
    ASSERT_TRUE(c.overField());
    frames(1);
    ASSERT_TRUE(c.PreviewChar);
    EXPECT_TRUE(c.RedArea->activeSelf());
    EXPECT_FALSE(c.face()->enabled());  // the card shows only its preview over the field
    float previewY = c.PreviewChar->transform().position().y;
    engine::Vector3 at = c.transform().position();
    std::set<engine::GameObject*> earlier;  // the defenders of the same name among them
    for (auto* root : engine::scenes().active()->roots()) earlier.insert(root);

    InputDriver::pointerUp({screenOf(c).x, 600});
    frames(1);
    EXPECT_FALSE(c.PreviewChar);
    EXPECT_EQ(c.gameObject().childCount(), 1u);
    EXPECT_EQ(c.transform().position(), rest);
    EXPECT_FALSE(c.RedArea->activeSelf());

    // Exactly one unit of the card's kind, at the card's x and z, at the template's own height.
    std::vector<engine::GameObject*> placed;
    for (auto* root : engine::scenes().active()->roots())
        if (root->name == unitName && !earlier.count(root)) placed.push_back(root);
    ASSERT_EQ(placed.size(), 1u);
    engine::Vector3 p = placed[0]->transform().position();
    EXPECT_NEAR(p.x, at.x, 1e-4f);
    EXPECT_NEAR(p.z, at.z, 1e-4f);
    EXPECT_NEAR(p.y, content::kGroundY + AttackingCharController::kDropHeight, 1e-4f);  // dropping in
    EXPECT_NEAR(previewY, content::kGroundY + DragGameObject::kPreviewLift, 1e-4f);

    EXPECT_NEAR(ui->progressBar->fillAmount(), 1 - cost / 10.0f, 1e-5f);
    EXPECT_NEAR(ui->progressBar2->fillAmount(), 1 - cost / 10.0f, 1e-5f);
    EXPECT_EQ(c.SpawningObjectName, next);
    EXPECT_EQ(c.costDisplay()->sprite, nextCost);
}

TEST_F(Drag, should_keep_a_card_dragged_high_on_the_line_and_inside_the_side_margins) {
    setElixir(1);
    frames(1);
    DragGameObject& c = card(4);
    InputDriver::pointerDown(screenOf(c));
    frames(1);
    // The pointer goes near the right edge and then far up, so the sideways limit and the limit on
    // z are both reached.
    for (engine::Vector2 p : {engine::Vector2{1070, 300}, {1075, 900}, {1075, 1500}}) {
        InputDriver::pointerMove(p);
        frames(1);
    }
    EXPECT_FLOAT_EQ(c.transform().position().z, DragGameObject::kHighZ);
    engine::Vector3 vp = engine::Camera::main()->worldToViewportPoint(c.transform().position());
    EXPECT_LE(vp.x, DragGameObject::kViewportMax + 1e-4f);
    InputDriver::pointerMove({5, 300});
    frames(1);
    vp = engine::Camera::main()->worldToViewportPoint(c.transform().position());
    EXPECT_GE(vp.x, DragGameObject::kViewportMin - 1e-4f);
    InputDriver::pointerUp({5, 300});
    frames(2);
}

// A card is paid for when it is let go: one the spendable elixir does not cover places nothing,
// whether it stays in the hand or is dragged high up the screen, where it moves on the line z = -9.
TEST_F(Drag, should_place_a_card_only_when_the_elixir_covers_it_wherever_it_is_let_go) {
    struct Case {
        float fill;
        const char* cost;
        float dropY;  // screen pixels
        bool placed;
    } cases[] = {{0, "2", 650, false},   {0, "2", 1200, false},   {0.3f, "4", 900, false},
                 {0.39f, "4", 1500, false}, {0.4f, "4", 1500, true}, {1, "5", 650, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "fill " << k.fill << ", cost " << k.cost << ", drop at y " << k.dropY);
        setElixir(k.fill);
        DragGameObject& c = card(3);
        c.costDisplay()->sprite = k.cost;
        frames(1);
        std::string name = c.SpawningObjectName;
        std::size_t before = unitsNamed(name);
        engine::Vector2 from = screenOf(c);
        InputDriver::pointerDown(from);
        frames(1);
        for (float y = from.y; y <= k.dropY; y += 100) {
            InputDriver::pointerMove({from.x, y});
            frames(1);
        }
        InputDriver::pointerMove({from.x, k.dropY});
        frames(1);
        if (k.dropY > DragGameObject::kHighPointer) {
            EXPECT_FLOAT_EQ(c.transform().position().z, DragGameObject::kHighZ);
        }
        InputDriver::pointerUp({from.x, k.dropY});
        frames(1);
        EXPECT_EQ(unitsNamed(name), before + (k.placed ? 1 : 0));
        float paid = k.placed ? static_cast<float>(*costOfImage(k.cost)) / 10 : 0;
        EXPECT_NEAR(ui->progressBar->fillAmount(), k.fill - paid, 1e-5f);
        EXPECT_EQ(c.SpawningObjectName == name, !k.placed);  // a played card becomes the next card
        EXPECT_FALSE(c.PreviewChar);
    }
}

// With every name of the catalogue taken by the other cards no distinct name exists: the card keeps
// its name instead of drawing for ever.
TEST_F(Drag, should_keep_the_current_name_when_no_distinct_one_exists) {
    // Cards 2 and 3 take both names between them, so neither draw below can find a free one.
    spawner->spawiningObjectsNames = {"BuffBill", "Colt"};
    DragGameObject& c = card(1);
    card(2).SpawningObjectName = "BuffBill";
    card(3).SpawningObjectName = "Colt";
    c.SpawningObjectName = "Colt";
    c.RandomSelection();
    EXPECT_EQ(c.SpawningObjectName, "Colt");
    spawner->nextCardName = "BuffBill";
    c.RandomSelectionNext();
    EXPECT_EQ(spawner->nextCardName, "BuffBill");
}

TEST_F(Drag, should_deal_four_cards_of_distinct_units) {
    std::set<std::string> names;
    for (int n = 1; n <= 4; ++n) names.insert(card(n).SpawningObjectName);
    // A set drops duplicates, so four entries mean four different names.
    EXPECT_EQ(names.size(), 4u);
}

TEST_F(Drag, should_show_face_and_cost_of_every_resting_card_when_the_screen_is_pressed_anywhere) {
    // With full elixir each card is affordable; otherwise its face would be the disabled one.
    setElixir(1);
    frames(1);
    for (int n = 1; n <= 4; ++n) {
        // Cost and face are blanked first, so the values checked below cannot be left over from
        // the deal.
        card(n).costDisplay()->gameObject().setActive(false);
        card(n).face()->sprite = "";
    }
    InputDriver::pointerDown({540, 1500});
    frames(1);
    for (int n = 1; n <= 4; ++n) {
        EXPECT_TRUE(card(n).costDisplay()->gameObject().activeSelf()) << n;
        EXPECT_EQ(card(n).face()->sprite, card(n).thisSprite) << n;
    }
    InputDriver::pointerUp({540, 1500});
    frames(1);
}

// One clock in the battle: from the opening to the last seconds, the battle clock is the only shown
// text that reads as a clock.
TEST_F(Drag, should_show_one_clock_while_the_battle_runs) {
    const std::regex clockLike(R"(\d+:\d\d)");
    float now = 0;
    for (float at : {1.0f, 9.5f, 60.0f, 120.0f}) {
        seconds(at - now);
        now = at;
        std::vector<std::string> clocks;
        for (const auto& [name, text] : shownTexts())
            if (std::regex_match(text, clockLike)) clocks.push_back(name);
        EXPECT_EQ(clocks, std::vector<std::string>{"BattleClock"}) << "at " << at;
    }
}

// Once the battle is decided, nothing on the screen counts on: no text changes (the clock stands, the
// star clock is no more) and the elixir bars keep their fill. The loss panel says why it was lost.
TEST_F(Drag, should_leave_nothing_counting_once_the_battle_is_won_given_up_or_out_of_time) {
    for (const char* ending : {"won", "given up", "out of time"}) {
        SCOPED_TRACE(ending);
        if (ending != std::string("won")) freshBattle();
        seconds(12);
        setElixir(0.3f);
        if (ending == std::string("won"))
            engine::destroy(engine::findWithTag("Don"));
        else if (ending == std::string("given up"))
            InputDriver::tap("GiveUpButton");
        else
            ui->timeInSeconds = 0.05f;
        frames(2);
        ASSERT_TRUE(ending == std::string("won") ? ui->won() : ui->lost());
        const auto texts = shownTexts();
        const float fill = ui->progressBar->fillAmount(), smooth = ui->progressBar2->fillAmount();
        seconds(6);
        EXPECT_EQ(shownTexts(), texts);
        EXPECT_EQ(ui->progressBar->fillAmount(), fill);
        EXPECT_EQ(ui->progressBar2->fillAmount(), smooth);
        if (ending != std::string("won"))
            EXPECT_EQ(InputDriver::findShown("LosePanel/Line")->getComponent<engine::Text>()->text,
                      ending == std::string("given up") ? "You gave up" : "Time is up");
        else
            EXPECT_NE(InputDriver::findShown("BattleClock")->getComponent<engine::Text>()->text, "00:00");
    }
}

// The bar's label, the pips and the count the indicators read are one figure: the whole elixir the bar
// pays for (rounding to the nearest showed 4 at a fill that pays for 3).
TEST_F(Drag, should_show_one_elixir_figure_that_the_bar_pays_for) {
    const std::pair<float, int> rows[] = {{0, 0},     {0.05f, 0}, {0.1f, 1}, {0.3f - 1e-6f, 3},
                                          {0.36f, 3}, {0.5f, 5},  {0.7f, 7}, {0.95f, 9},
                                          {1, 10}};
    for (auto [fill, whole] : rows) {
        SCOPED_TRACE(fill);
        setElixir(fill);
        ui->time = 0;  // no elixir arrives in this frame
        frames(1);
        EXPECT_EQ(ui->ElixerText->text, std::to_string(whole));
        EXPECT_EQ(Elixir_Manager::elixirs, whole);
        int pips = 0;
        for (int n = 1; n <= 10; ++n) pips += InputDriver::findShown("Pip" + std::to_string(n)) != nullptr;
        EXPECT_EQ(pips, whole);
        EXPECT_TRUE(DragGameObject::affordable(fill, whole));
        if (whole < 10) {
            EXPECT_FALSE(DragGameObject::affordable(fill, whole + 1));
        }
    }
}

// Once the battle is decided, won or lost, a card pulled onto the field and let go places nothing and
// pays nothing; it goes back to its place in the hand still standing for its unit.
TEST_F(Drag, should_place_nothing_once_the_battle_is_won_or_lost) {
    for (bool win : {true, false}) {
        SCOPED_TRACE(win ? "won" : "lost");
        if (!win) {  // a fresh battle
            engine::scenes().loadNow("Aanval30", engine::LoadMode::Single);
            frames(2);
            // The single load replaces the old battle's objects, so ui is fetched again. The
            // fixture's spawner is not, so it must not be used from here on.
            ui = UIScript::instance.get();
            ASSERT_TRUE(ui);
        }
        // The clock starts two seconds after start-up, and the battle cannot be decided before
        // that.
        seconds(2.5f);  // the clock runs
        // Without the Don the battle is won while more than 0.1 s is left; 0.05 s is below that
        // limit, so it is lost with the Don still there.
        if (win)
            engine::destroy(engine::findWithTag("Don"));
        else
            ui->timeInSeconds = 0.05f;
        frames(2);
        ASSERT_TRUE(win ? ui->won() : ui->lost());
        // Filled after the decision, so that a lack of elixir cannot be why the card is refused.
        setElixir(1);
        frames(1);
        DragGameObject& c = card(1);
        std::string unitName = c.SpawningObjectName;
        engine::Vector3 rest = c.transform().position();
        // Looks through each loaded scene, inactive children included, and counts at most one
        // attacker per root.
        auto units = [] {  // deployed attackers (a preview's controller is off)
            std::size_t n = 0;
            for (engine::Scene* s : engine::scenes().loaded())
                for (engine::GameObject* r : s->roots())
                    if (auto* a = r->getComponentInChildren<AttackingCharController>(true)) n += a->enabled();
            return n;
        };
        std::size_t before = units();

        InputDriver::pointerDown(screenOf(c));
        frames(1);
        for (float y = 200; y <= 600; y += 50) {
            InputDriver::pointerMove({screenOf(c).x, y});
            frames(1);
        }
        EXPECT_FALSE(c.PreviewChar);  // nothing to preview either
        InputDriver::pointerUp({screenOf(c).x, 600});
        frames(2);
        EXPECT_EQ(units(), before);
        // A full bar cannot refill further, so a payment would show as a fill below 1.
        EXPECT_EQ(ui->progressBar->fillAmount(), 1);
        EXPECT_EQ(c.SpawningObjectName, unitName);
        EXPECT_EQ(c.transform().position(), rest);
        EXPECT_FALSE(c.RedArea->activeSelf());
    }
}
