/*
 * Runs the card manager in a bare world, without loading a battle scene, and checks the deal, the
 * card copies, the opening and the countdown. A test builds a manager, hangs the objects it needs
 * on its public fields, steps the world by frames or seconds and then reads the manager's state.
 * The deal depends on the global random generator, so tests about particular draws seed it before
 * the manager exists. The begin flag is static and outlives any one manager.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "battle/CardDataHolders.hpp"
#include "battle/Kaarten_ManagerDYN.hpp"
#include "battle_fixture.hpp"

using namespace battletest;

namespace {

struct Hand : BattleWorld {
    // A card template whose first child is its face layer, placed 100 to the right of the root.
    static engine::Template card() {
        return engine::Template([](engine::GameObject* parent) -> engine::GameObject& {
            auto& root = engine::createObject("Card", parent);
            engine::createObject("Face", &root).transform().localPosition = {100, 2, 3};
            root.addComponent<CardSetter>();
            return root;
        });
    }
    // The three card fields share one template, so whichever card is drawn has the same layout and
    // the position checks hold for any deal. The fields are filled before the first frame is
    // stepped.
    Kaarten_ManagerDYN& manager() {
        auto& k = engine::createObject("Manager").addComponent<Kaarten_ManagerDYN>();
        k.coltCard = k.buffBillCard = k.bocchiaCard = card();
        return k;
    }
};

}  // namespace

TEST_F(Hand, should_deal_five_distinct_cards_four_to_the_hand_and_one_as_the_next_card) {
    for (std::uint64_t seed : {1u, 2u, 3u, 42u, 1000u}) {
        engine::Random::global().seed(seed);
        Kaarten_ManagerDYN& k = manager();
        frames(30);
        ASSERT_EQ(k.StartingGame3, 1) << "seed " << seed;
        // Slots count from 1, so index 0 is left out. A card dealt twice would collapse in the set
        // and bring its size below five.
        std::set<int> dealt(k.MainCardStatus.begin() + 1, k.MainCardStatus.end());
        EXPECT_EQ(dealt.size(), 5u) << "seed " << seed;
        // This array is indexed by card number, not by slot: 2 marks a card in the hand, 1 the
        // next card.
        EXPECT_EQ(std::count(k.Deck_Card_Favourite_Status.begin() + 1, k.Deck_Card_Favourite_Status.end(), 2),
                  4);
        EXPECT_EQ(std::count(k.Deck_Card_Favourite_Status.begin() + 1, k.Deck_Card_Favourite_Status.end(), 1),
                  1);
        // Slot 5 holds the next card's number, which is then the index into the status array.
        EXPECT_EQ(k.Deck_Card_Favourite_Status[k.MainCardStatus[5]], 1);
        EXPECT_EQ(k.CardAlreadyInGame[5], 2);
        engine::destroy(&k.gameObject());
    }
}

// A draw that repeats a hand card makes its slot and every later one wait for a later frame.
TEST_F(Hand, should_hold_back_the_later_slots_when_a_draw_repeats_a_hand_card) {
    bool sawDelay = false;
    for (std::uint64_t seed = 1; seed < 40 && !sawDelay; ++seed) {
        engine::Random::global().seed(seed);
        Kaarten_ManagerDYN& k = manager();
        frames(1);
        // After a single frame the deal is still open only if a draw had to wait; seeds without a
        // repeat are skipped.
        if (k.StartingGame == 1) {
            sawDelay = true;
            EXPECT_EQ(k.MainCardStatus[5], 0);
            // The first raised flag names the waiting slot, and with none raised it is slot 5.
            // With SelectingThird up, slots 3, 4 and 5 must still be 0.
            int waiting = k.SelectingSecond ? 2 : k.SelectingThird ? 3 : k.SelectingFourth ? 4 : 5;
            for (int s = waiting; s <= 5; ++s) EXPECT_EQ(k.MainCardStatus[s], 0) << "slot " << s;
            frames(60);
            std::set<int> dealt(k.MainCardStatus.begin() + 1, k.MainCardStatus.end());
            EXPECT_EQ(dealt.size(), 5u);
        }
        engine::destroy(&k.gameObject());
    }
    // Without this the test would pass unchecked if no seed gave a repeat.
    EXPECT_TRUE(sawDelay);
}

TEST_F(Hand, should_place_four_copies_and_move_the_face_layers_of_slots_two_to_four) {
    Kaarten_ManagerDYN& k = manager();
    frames(30);
    const float x[] = {100, 541.11f, 542.2f, 543.26f};  // slot 1 keeps the template's place
    for (int s = 1; s <= 4; ++s) {
        ASSERT_TRUE(k.handCopies[s]) << s;
        EXPECT_EQ(k.handCopies[s]->transform().position(), Kaarten_ManagerDYN::kCopyPosition);
        EXPECT_FLOAT_EQ(k.handCopies[s]->child(0)->transform().localPosition.x, x[s - 1]);
        EXPECT_EQ(k.handCopies[s]->getComponent<CardSetter>()->Card, s);
    }
    EXPECT_FLOAT_EQ(k.handCopies[2]->child(0)->transform().localPosition.y, 234.9054f);
    // Slot 1's face is not moved, so no layer is kept for it.
    EXPECT_FALSE(k.faceLayers[1]);
}

TEST_F(Hand, should_show_the_intro_texts_in_turn_then_the_clock_then_begin_at_nine_seconds) {
    Kaarten_ManagerDYN& k = manager();
    auto& a = engine::createObject("A");
    auto& b = engine::createObject("B");
    auto& label = engine::createObject("Label").addComponent<engine::Text>();
    a.setActive(false), b.setActive(false), label.gameObject().setActive(false);
    k.BeginText = &a, k.Begin2Text = &b, k.timerText = &label;
    dt = 0.1f;
    struct At {
        float t;
        bool first, second, clock, begun;
    };
    const At rows[] = {{1.55f, false, false, false, false}, {3.05f, true, false, false, false},
                       {4.55f, false, false, false, false}, {5.55f, false, true, false, false},
                       {6.55f, false, false, false, false}, {8.05f, false, false, true, false},
                       {9.55f, false, false, true, true}};
    float now = 0;
    for (const At& r : rows) {
        // Steps only the difference to the previous row: from 1.55 to 3.05 is 1.5 s, 15 frames of
        // 0.1 s. Adding 0.5 before the cast rounds to the nearest count, so a quotient just under
        // 15 does not become 14.
        frames(static_cast<int>((r.t - now) / dt + 0.5f));
        now = r.t;
        EXPECT_EQ(a.activeSelf(), r.first) << "t " << r.t;
        EXPECT_EQ(b.activeSelf(), r.second) << "t " << r.t;
        EXPECT_EQ(label.gameObject().activeSelf(), r.clock) << "t " << r.t;
        EXPECT_EQ(Kaarten_ManagerDYN::begin == 1, r.begun) << "t " << r.t;
    }
}

// The battle's clocks write the whole seconds left rounded up: 00:00 only once the time is out.
TEST(ClockLabel, should_round_up_to_whole_seconds_and_never_show_sixty) {
    // Rounding comes before the split into minutes and seconds: 59.5 becomes 60 and reads 01:00,
    // not 00:60, and 60.2 becomes 61. Negative time reads as zero.
    const std::pair<float, const char*> rows[] = {{120, "02:00"},   {119.7f, "02:00"}, {119, "01:59"},
                                                  {60.2f, "01:01"}, {59.7f, "01:00"},  {59.5f, "01:00"},
                                                  {0.4f, "00:01"},  {0, "00:00"},      {-3, "00:00"}};
    for (auto [t, label] : rows) EXPECT_EQ(clockLabel(t), label) << t;
}

TEST_F(Hand, should_swap_the_clock_for_time_passed_from_one_second_left_and_start_a_new_battle_fresh) {
    Kaarten_ManagerDYN::begin = 1;  // left up by an earlier battle
    Kaarten_ManagerDYN& k = manager();
    // No frame has run yet, so adding the manager is enough to clear the flag.
    EXPECT_EQ(Kaarten_ManagerDYN::begin, 0);
    auto& label = engine::createObject("Label").addComponent<engine::Text>();
    auto& klok = engine::createObject("Klok");
    auto& passed = engine::createObject("Passed");
    passed.setActive(false);
    k.timerText = &label, k.Klok = &klok, k.TimePassed = &passed;
    dt = 0.5f;
    seconds(9.5f);
    EXPECT_EQ(label.text, "02:00");  // the first tick after 9 s: 119.5 s left
    k.time = 1;
    frames(1);
    EXPECT_TRUE(passed.activeSelf());
    EXPECT_FALSE(klok.activeSelf());
    // Three more half seconds are enough to carry the time past zero; the swap must hold there
    // too.
    frames(3);
    EXPECT_TRUE(passed.activeSelf());
    EXPECT_FALSE(klok.activeSelf());

    // The battle's result stops it where it stands.
    k.time = 50;
    frames(1);
    auto& ui = engine::createObject("UI").addComponent<UIScript>();
    frames(1);  // the scene's UIScript from its start
    ui.GiveUp();
    const std::string stood = label.text;
    // Two seconds in all, enough for a running clock to change its whole-second label.
    frames(4);
    EXPECT_EQ(label.text, stood);
}
