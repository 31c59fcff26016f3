#include <fmt/format.h>
#include <gtest/gtest.h>

#include <set>

#include "battle/UIScript.hpp"
#include "battle_fixture.hpp"

using namespace battletest;

namespace {

struct Clock : BattleWorld {
    UIScript* ui = nullptr;
    engine::Text* label = nullptr;
    engine::GameObject* win = nullptr;
    engine::GameObject* lose = nullptr;
    engine::Handle<engine::GameObject> don;

    void SetUp() override {
        BattleWorld::SetUp();
        auto& o = engine::createObject("UI");
        ui = &o.addComponent<UIScript>();
        label = &engine::createObject("Clock").addComponent<engine::Text>();
        win = &engine::createObject("Win");
        lose = &engine::createObject("Lose");
        win->setActive(false), lose->setActive(false);
        ui->timeText = label, ui->WinPanel = win, ui->LosePanel = lose;
        auto& d = engine::createObject("Don");
        d.tag = "Don";
        don = &d;
    }
    // Runs the opening, then one frame with t seconds left at its start.
    void frameAt(float t, float frameTime = 1.0f / 60) {
        ui->checkStart = true;
        ui->timeInSeconds = t;
        dt = frameTime;
        frames(1);
    }
    engine::Text& cue(int n) {
        auto& t = engine::createObject("Sec" + std::to_string(n)).addComponent<engine::Text>();
        t.color.a = 0;
        ui->Sec[n] = &t.gameObject();
        return t;
    }
};

}  // namespace

TEST_F(Clock, should_start_the_clock_two_seconds_after_start_up_and_win_then_if_no_don_is_left) {
    engine::destroy(don.get());
    seconds(1.9f);
    EXPECT_FALSE(ui->checkStart);
    EXPECT_FALSE(win->activeSelf());
    seconds(0.2f);
    EXPECT_TRUE(win->activeSelf());
    EXPECT_EQ(engine::Time::timeScale, 0.5f);
}

// The Don is looked for only in frames that start with more than 0.1 s on the clock.
TEST_F(Clock, should_win_at_a_tenth_and_a_bit_left_but_lose_at_a_tenth_even_without_the_don) {
    engine::destroy(don.get());
    frameAt(0.12f, 0.01f);
    EXPECT_TRUE(win->activeSelf());
    EXPECT_FALSE(lose->activeSelf());

    win->setActive(false);
    frameAt(0.1f, 0.01f);
    EXPECT_TRUE(lose->activeSelf());
    EXPECT_FALSE(win->activeSelf());
    EXPECT_EQ(ui->timeInSeconds, 0);
    lose->setActive(false);
    frames(1);  // a loss is shown again every frame
    EXPECT_TRUE(lose->activeSelf());
}

// The clock and the big numbers of the last ten seconds change together: a number shows only while the
// clock reads it, each of them shows, and the loss leaves the clock at 00:00 with none on screen. Long
// frames (a slow machine) cut fades short; a number still never outlives its second.
TEST_F(Clock, should_show_each_big_number_only_while_the_clock_reads_it) {
    std::array<engine::Text*, 11> numbers{};
    for (int n = 1; n <= 10; ++n) numbers[n] = &cue(n);
    for (float frameTime : {1.0f / 60, 0.15f}) {
        SCOPED_TRACE(frameTime);
        for (int n = 1; n <= 10; ++n) numbers[n]->color.a = 0;
        ui->colorCheck = {}, ui->cueTime = {}, ui->cueTimeCheck = {};
        lose->setActive(false);
        frameAt(12, frameTime);
        std::set<int> seen;
        for (int i = 0; i < 1000 && !lose->activeSelf(); ++i) {
            frames(1);
            for (int n = 1; n <= 10; ++n) {
                if (numbers[n]->color.a <= 0) continue;
                seen.insert(n);
                EXPECT_EQ(label->text, fmt::format("00:{:02}", n)) << "t " << ui->timeInSeconds;
            }
        }
        ASSERT_TRUE(lose->activeSelf());
        EXPECT_EQ(seen.size(), 10u);
        EXPECT_EQ(label->text, "00:00");
        for (int n = 1; n <= 10; ++n) EXPECT_EQ(numbers[n]->color.a, 0) << n;
    }
}

// The clock's label at a table of seconds left: whole seconds rounded up, 00:00 only when the time is out.
TEST_F(Clock, should_write_the_whole_seconds_left_rounded_up) {
    const std::pair<float, const char*> rows[] = {{126.5f, "02:07"}, {119.5f, "02:00"}, {118.9f, "01:59"},
                                                  {60.2f, "01:01"},  {59.7f, "01:00"},  {9.9f, "00:10"},
                                                  {9.5f, "00:10"},   {8.9f, "00:09"},   {0.5f, "00:01"}};
    for (auto [t, text] : rows) {
        frameAt(t, 0.001f);
        EXPECT_EQ(label->text, text) << t;
    }
}

TEST_F(Clock, should_show_the_ten_while_the_clock_keeps_its_colour_then_blink_red_and_white) {
    engine::Text& ten = cue(10);
    label->color = {0, 1, 0, 1};
    frameAt(10.05f, 0.05f);  // starts the fade-in
    frameAt(10.0f, 0.05f);   // it has run a frame: part visible
    EXPECT_GT(ten.color.a, 0);
    EXPECT_EQ(label->color, (engine::Color{0, 1, 0, 1}));
    frameAt(9.0f, 0.01f);
    EXPECT_EQ(label->color, (engine::Color{1, 0, 0, 1}));
    frameAt(8.0f, 0.01f);
    EXPECT_EQ(label->color, engine::Color::white);
}

// A frame longer than a cue's one-second window jumps over it: that number never shows.
TEST_F(Clock, should_skip_a_cue_whose_window_a_long_frame_jumps_over) {
    engine::Text& five = cue(5);
    engine::Text& four = cue(4);
    frameAt(6.0f, 2.2f);  // ticks from 6.0 to 3.8: the second of 5 (5 >= t > 4) is skipped
    frames(3);
    EXPECT_EQ(five.color.a, 0);
    EXPECT_TRUE(ui->cueTimeCheck[23]);  // the 4's fade-in has begun
    EXPECT_FALSE(ui->cueTimeCheck[20]);
    (void)four;
}

TEST_F(Clock, should_fade_the_sixty_second_announcement_in_and_hide_it_at_fifty_seven) {
    auto& layer = engine::createObject("Sec60T1").addComponent<engine::Text>();
    layer.color.a = 0;
    ui->Sec60T1 = &layer.gameObject();
    frameAt(60.0f, 0.25f);
    frameAt(59.5f, 0.25f);
    EXPECT_FLOAT_EQ(layer.color.a, 0.5f);  // twice the 0.25 s it has run
    frameAt(57.0f, 0.01f);
    EXPECT_FALSE(layer.gameObject().activeSelf());
    EXPECT_TRUE(ui->once60);
}

// Half speed at the end of a battle lasts until the battle is left; a new battle starts at normal speed.
TEST_F(Clock, should_put_back_normal_speed_when_the_battle_is_left_and_when_a_new_one_starts) {
    engine::destroy(don.get());
    frameAt(30, 0.01f);
    ASSERT_EQ(engine::Time::timeScale, 0.5f);
    engine::scenes().add("Hub", [](engine::Scene&) {});
    engine::scenes().loadAsync("Hub");  // the way back starts
    frames(1);
    EXPECT_EQ(engine::Time::timeScale, 1);

    engine::Time::timeScale = 0.5f;
    engine::createObject("NextBattle").addComponent<UIScript>();
    EXPECT_EQ(engine::Time::timeScale, 1);
}

TEST_F(Clock, should_put_back_normal_speed_when_the_decided_battle_goes) {
    engine::destroy(don.get());
    frameAt(30, 0.01f);
    ASSERT_EQ(engine::Time::timeScale, 0.5f);
    engine::destroy(&ui->gameObject());
    EXPECT_EQ(engine::Time::timeScale, 1);
}

TEST_F(Clock, should_refill_one_elixir_every_three_seconds_up_to_ten_and_label_its_whole_elixir) {
    auto& spend = engine::createObject("Bar").addComponent<engine::Image>();
    auto& smooth = engine::createObject("Bar2").addComponent<engine::Image>();
    auto& number = engine::createObject("Number").addComponent<engine::Text>();
    ui->progressBar = &spend, ui->progressBar2 = &smooth, ui->ElixerText = &number;
    const std::pair<float, const char*> labels[] = {{0.7f, "7"}, {0.349f, "3"}};
    for (auto [fill, text] : labels) {
        spend.setFillAmount(fill);
        frames(1);
        EXPECT_EQ(number.text, text);
        ui->time = 0;
    }
    spend.setFillAmount(0.95f);
    smooth.setFillAmount(0);
    dt = 0.05f;
    seconds(3.1f);
    EXPECT_EQ(spend.fillAmount(), 1);
    EXPECT_EQ(number.text, "10");
    EXPECT_NEAR(smooth.fillAmount(), 3.1f / 30, 0.01f);

    // From full, a play makes the next elixir come 3 s later, not earlier.
    seconds(5);
    spend.setFillAmount(0.6f);
    seconds(2.9f);
    EXPECT_FLOAT_EQ(spend.fillAmount(), 0.6f);
    seconds(0.2f);
    EXPECT_FLOAT_EQ(spend.fillAmount(), 0.7f);
    // A play while it fills does not restart the running cycle.
    seconds(1.5f);
    spend.setFillAmount(spend.fillAmount() - 0.3f);
    seconds(1.6f);
    EXPECT_NEAR(spend.fillAmount(), 0.5f, 1e-5f);
}
