#include <gtest/gtest.h>

#include "battle/CardCompanions.hpp"
#include "battle/Elixir_Manager.hpp"
#include "battle/Kaarten_ManagerDYN.hpp"
#include "battle_fixture.hpp"

using namespace battletest;

namespace {

struct Meters : BattleWorld {
    Elixir_Manager* pips = nullptr;
    std::array<engine::GameObject*, 10> pip{};
    engine::GameObject* filler = nullptr;

    void makePips() {
        pips = &engine::createObject("Pips").addComponent<Elixir_Manager>();
        // Pointers to the ten named handles let one loop fill them. The order matters: pip[i] has
        // to be the pip for a count of i + 1.
        std::array<engine::Handle<engine::GameObject>*, 10> fields{
            &pips->een, &pips->twee,  &pips->drie, &pips->vier,  &pips->vijf,
            &pips->zes, &pips->zeven, &pips->acht, &pips->negen, &pips->tien};
        for (int i = 0; i < 10; ++i) *fields[i] = pip[i] = &engine::createObject("Pip");
        filler = &engine::createObject("Filler");
        // A width of zero is an empty filler.
        filler->transform().localScale = {0, 1, 1};
        pips->zwart = filler;
    }
    int shownPips() const {
        int n = 0;
        // An active pip adds 1 and a hidden one 0.
        for (auto* p : pip) n += p->activeSelf();
        return n;
    }
};

}  // namespace

// The meter shows the spendable bar: its whole elixir as pips, the filler over the next pip as far as
// the next elixir has come, all ten pips and no filler when full, and fewer pips after a play.
TEST_F(Meters, should_show_the_bars_whole_elixir_with_the_filler_over_the_next_pip) {
    Elixir_Manager::elixirs = 7;  // left by an earlier battle
    makePips();
    EXPECT_EQ(Elixir_Manager::elixirs, 0);  // a new battle starts with an empty meter
    auto& ui = engine::createObject("UI").addComponent<UIScript>();
    auto& bar = engine::createObject("Bar").addComponent<engine::Image>();
    ui.progressBar = &bar;
    bar.setFillAmount(0.9f);
    frames(1);
    ui.time = 1.5f - dt;  // half of the next elixir's 3 s, after this frame's tick
    frames(1);
    EXPECT_EQ(Elixir_Manager::elixirs, 9);
    EXPECT_EQ(shownPips(), 9);
    EXPECT_FALSE(pip[9]->activeSelf());
    EXPECT_FLOAT_EQ(filler->transform().localPosition.x, 167);
    EXPECT_NEAR(filler->transform().localScale.x, 0.5f, 1e-4f);

    bar.setFillAmount(1);
    frames(1);
    EXPECT_EQ(Elixir_Manager::elixirs, 10);
    EXPECT_EQ(shownPips(), 10);
    EXPECT_FALSE(filler->activeSelf());

    bar.setFillAmount(0.4f);  // a play of 6
    frames(1);
    EXPECT_EQ(shownPips(), 4);
    EXPECT_TRUE(filler->activeSelf());
    EXPECT_FLOAT_EQ(filler->transform().localPosition.x, -43);
}

TEST_F(Meters, should_empty_the_overlays_once_the_battle_has_begun) {
    auto& a = engine::createObject("Colt");
    auto& colt = a.addComponent<engine::Image>();
    a.addComponent<TimerKaartjeColt>();
    auto& b = engine::createObject("Other");
    auto& other = b.addComponent<engine::Image>();
    b.addComponent<timerKaartje>();
    dt = 0.05f;
    seconds(2);  // not begun yet: nothing moves
    EXPECT_EQ(colt.fillAmount(), 1);
    Kaarten_ManagerDYN::begin = 1;
    seconds(4.5f);
    // In the same 4.5 s one overlay empties and the other gets halfway. The tolerance takes up the
    // rounding of 90 small steps.
    EXPECT_NEAR(colt.fillAmount(), 0, 1e-4f);
    EXPECT_NEAR(other.fillAmount(), 0.5f, 1e-4f);
}

TEST_F(Meters, should_turn_the_indicators_red_at_two_and_five_elixir) {
    auto& o = engine::createObject("Indicators");
    auto& colt = o.addComponent<ColtRedGrey>();
    auto& buff = o.addComponent<BuffRedGrey>();
    colt.ColtRed = &engine::createObject("CR"), colt.ColtGrey = &engine::createObject("CG");
    buff.BuffRed = &engine::createObject("BR"), buff.BuffGrey = &engine::createObject("BG");
    // The rows stand on both sides of the limits: 1 and 2 for ColtRedGrey, 4 and 5 for
    // BuffRedGrey. At 4 just the first is red.
    const std::tuple<int, bool, bool> rows[] = {
        {1, false, false}, {2, true, false}, {4, true, false}, {5, true, true}};
    for (auto [elixir, coltRed, buffRed] : rows) {
        Elixir_Manager::elixirs = elixir;
        frames(1);
        EXPECT_EQ(colt.ColtRed->activeSelf(), coltRed) << elixir;
        EXPECT_EQ(colt.ColtGrey->activeSelf(), !coltRed) << elixir;
        EXPECT_EQ(buff.BuffRed->activeSelf(), buffRed) << elixir;
        EXPECT_EQ(buff.BuffGrey->activeSelf(), !buffRed) << elixir;
    }
}
