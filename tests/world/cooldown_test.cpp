// A building's cool-down after a lost attack, its saved form and its resumption across restarts.
#include <gtest/gtest.h>

#include <clocale>

#include "platform/engine/engine.hpp"
#include "platform/engine/settings.hpp"
#include "world/SavedMoment.hpp"
#include "world/Wachten.hpp"

using namespace engine;
using world::Clock;

namespace {

Clock::time_point gNow;
Clock::time_point fakeNow() {
    return gNow;
}

struct CooldownTest : ::testing::Test {
    Settings settings{""};
    std::unique_ptr<Engine> engine;

    void SetUp() override {
        Settings::setCurrent(&settings);
        gNow = Clock::time_point(std::chrono::seconds(1'800'000'000));
        Wachten::now = fakeNow;
        start();
    }
    void TearDown() override {
        engine.reset();
        Wachten::now = Clock::now;
        Settings::setCurrent(nullptr);
    }
    // A fresh run of the game: a new engine with the building "w5" on its map.
    Wachten& start(int resetknopje = 0) {
        engine.reset();
        engine = std::make_unique<Engine>();
        GameObject& b = createObject("w5");
        b.tag = "Building";
        auto& w = b.addComponent<Wachten>();
        w.Resetknopje = resetknopje;
        engine->step(0.01f);  // the start step
        return w;
    }
    Wachten& building() { return *engine->find("w5")->getComponent<Wachten>(); }
    void run(double seconds, float dt = 0.5f) {
        for (double t = 0; t < seconds - 1e-9; t += dt) {
            engine->step(dt);
            gNow += std::chrono::milliseconds(static_cast<int>(dt * 1000));
        }
    }
    // Quits the running game, lets `closed` seconds pass and starts it again.
    Wachten& restartAfter(int closed, int resetknopje = 0) {
        if (engine) engine->quit();
        gNow += std::chrono::seconds(closed);
        return start(resetknopje);
    }
};

}  // namespace

TEST_F(CooldownTest, should_release_a_waiting_building_once_its_counter_is_below_zero) {
    Wachten& w = building();
    EXPECT_DOUBLE_EQ(w.counter, 1000);
    w.gameObject().tag = "Wachten";
    w.counter = 1;
    run(1.0, 0.5f);
    EXPECT_DOUBLE_EQ(w.counter, 0);
    EXPECT_EQ(w.gameObject().tag, "Wachten") << "at exactly 0 it still waits";
    run(0.5);
    EXPECT_EQ(w.gameObject().tag, "Building");
    // From 1000 s it takes a little more than 1000 s of frames.
    w.counter = 1000;
    w.gameObject().tag = "Wachten";
    run(999.5);
    EXPECT_EQ(w.gameObject().tag, "Wachten");
    run(1.0);
    EXPECT_EQ(w.gameObject().tag, "Building");
    // Lost against again: the full time, not what the last cool-down left.
    w.gameObject().tag = "Wachten";
    run(0.5);
    EXPECT_DOUBLE_EQ(w.counter, 999.5);
}

TEST_F(CooldownTest, should_resume_a_saved_cool_down_less_the_time_the_game_was_closed) {
    struct Case {
        int closed;
        const char* tagAfterFirstFrame;
        double left;
    };
    for (const Case& c : {Case{200, "Wachten", 400}, Case{700, "Building", -100}}) {
        Wachten& w = building();
        w.gameObject().tag = "Wachten";
        w.counter = 600;
        Wachten& again = restartAfter(c.closed);  // its start step and first frame
        EXPECT_NEAR(again.counter, c.left, 0.05) << c.closed;
        EXPECT_EQ(again.uniqueIDRESULT, "w5");
        EXPECT_EQ(again.gameObject().tag, c.tagAfterFirstFrame) << c.closed;
        if (again.gameObject().tag == std::string("Wachten")) {
            again.gameObject().tag = "Building";  // released for the next case
            run(0.5);
        }
        // Quitting while tagged "Building" removes the keys.
        engine->quit();
        EXPECT_FALSE(settings.hasKey("verschiltijdw5")) << c.closed;
        EXPECT_FALSE(settings.hasKey("oudecounterw5"));
        EXPECT_FALSE(settings.hasKey("w5"));
        start();
    }
}

// A building that ends before the quit notice reaches it keeps its cool-down all the same: its map
// unloaded while the game runs on (the chest scene replaces every scene), or hidden (during a battle)
// when the game quits.
TEST_F(CooldownTest, should_keep_a_cool_down_whose_building_ends_without_the_quit_notice) {
    for (const char* how : {"unloaded", "hidden at quit"}) {
        SCOPED_TRACE(how);
        Wachten& w = building();
        w.gameObject().tag = "Wachten";
        w.counter = 600;
        if (how == std::string("unloaded")) {
            destroy(&w.gameObject());
            engine->step(0.01f);
            EXPECT_TRUE(settings.hasKey("verschiltijdw5"));
        } else {
            w.gameObject().setActive(false);
            engine->quit();
            engine.reset();  // the game ends: its objects go
        }
        Wachten& again = restartAfter(200);
        EXPECT_EQ(again.gameObject().tag, "Wachten");
        EXPECT_NEAR(again.counter, 400, 0.05);
        again.gameObject().tag = "Building";
        engine->quit();
        start();
    }
}

TEST_F(CooldownTest, should_save_exactly_the_moment_format_and_a_point_counter_in_any_locale) {
    const char* old = std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (!old) GTEST_SKIP() << "no de_DE.UTF-8 locale (scripts/setup makes it)";
    Wachten& w = building();
    w.gameObject().tag = "Wachten";
    w.counter = 123.25;
    engine->quit();
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(settings.getString("oudecounterw5"), "123.25");
    EXPECT_EQ(settings.getString("w5"), "w5");
    // 100 ns ticks since 0001-01-01 UTC in bits 0..61, bit 63 set, bit 62 clear.
    std::int64_t v = std::stoll(settings.getString("verschiltijdw5"));
    std::uint64_t u = static_cast<std::uint64_t>(v);
    EXPECT_LT(v, 0);
    EXPECT_TRUE(u >> 63);
    EXPECT_FALSE((u >> 62) & 1);
    std::uint64_t ticks = u & ((std::uint64_t{1} << 62) - 1);
    EXPECT_EQ(ticks, 621355968000000000ull + 1'800'000'000ull * 10'000'000ull);
    EXPECT_EQ(world::parseSavedMoment(settings.getString("verschiltijdw5")), gNow);
}

TEST_F(CooldownTest, should_not_resume_the_saved_time_with_resetknopje_and_save_nothing_on_pause) {
    Wachten& w = building();
    w.gameObject().tag = "Wachten";
    w.counter = 600;
    engine->pause(true);
    engine->focus(false);
    EXPECT_FALSE(settings.hasKey("verschiltijdw5")) << "only the quit notice saves";
    Wachten& again = restartAfter(200, 1);
    EXPECT_EQ(again.gameObject().tag, "Wachten");
    EXPECT_NEAR(again.counter, 1000, 0.05) << "the full initial counter (less the first frame)";

    // Keys left by a quit in another tag are read like any saved cool-down.
    again.gameObject().tag = "InContentPanel";
    engine->quit();
    EXPECT_TRUE(settings.hasKey("verschiltijdw5")) << "another tag leaves the keys";
}
