// A battle played in the game and played again by the referee: recorded while the window's catching-up
// loop runs fixed steps with uneven frame times, judged headless by the replay's own run.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>

#include "battle/BattleRecorder.hpp"
#include "battle/DragGameObject.hpp"
#include "battle/SpawningDefence.hpp"
#include "battle/UIScript.hpp"
#include "content/BattleScene.hpp"
#include "platform/engine/camera.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/fixed_step.hpp"
#include "platform/engine/input.hpp"
#include "platform/engine/input_driver.hpp"
#include "platform/engine/random.hpp"
#include "replay/Judge.hpp"
#include "state/GlobalVariablesState.hpp"
#include "support/shared_state.hpp"

using engine::InputDriver;

namespace {

nlohmann::json shippedGameStats() {
    std::ifstream in(std::string(WIJK_DATA_DIR) + "/GameStats.json");
    return nlohmann::json::parse(in);
}

const std::vector<CharacterPosition> kLayout = {{-2.0f, 4.5f, 0}, {2.0f, 3.5f, 1}, {0.5f, 5.5f, 2}};

// How the player plays: drags every affordable card over the field (to a spot drawn from `aim`),
// during the first playSeconds of the battle; gives up after giveUpSeconds.
struct Plan {
    const char* claim;
    float playSeconds;
    std::optional<float> giveUpSeconds;
};

struct Played {
    nlohmann::json replay;
    bool won = false;
    bool losePanel = false;  // the loss panel shows at the end
    int end = 0;
};

// Plays the battle in an engine of its own, through input events, as the window loop runs it: each
// display frame queues what the player does, then runs the fixed steps its uneven real time calls for.
Played play(const Plan& plan, const nlohmann::json& gameStats) {
    testsupport::resetSharedState();
    engine::Input::reset();
    engine::Time::timeScale = 1;
    BattleRecorder::claimIdSTATIC = plan.claim;
    BattleRecorder::openedSTATIC = 1799999999999;
    GlobalVariablesState::buildingIDattack = "w4711";
    Played out;
    {
        engine::Engine e;
        replay::useBalance(*replay::balanceOf(gameStats));
        e.scenes().add("Aanval30", [](engine::Scene& s) { content::buildBattleScene(s); });
        e.scenes().loadNow("Aanval30", engine::LoadMode::Single);
        // The stored layout takes a while to arrive: the defence's placement starts late, at a display
        // frame, and the battle begins when it is placed.
        SpawningDefence* defence = e.findObjectOfType<SpawningDefence>();
        defence->setEnabled(false);
        engine::Random aim(replay::fnv1a64(plan.claim));
        // Real frame times of a display that stutters, now and then for longer than the loop catches up.
        const double realFrames[] = {0.004, 0.031, 0.017, 0.05, 0.011, 0.0, 0.09, 0.016, 0.0167, 0.2};
        engine::FixedStepClock clock;
        std::uint64_t gestureEnds = 0;
        int frame = 0;
        for (; frame < 40000 && !BattleRecorder::finishedSTATIC; ++frame) {
            if (frame == 37) {
                SpawningDefence::providedLayout = kLayout;
                defence->setEnabled(true);
            }
            float t = BattleRecorder::step() / 60.0f;
            UIScript* ui = UIScript::instance.get();
            if (BattleRecorder::running() && ui && !ui->won() && !ui->lost()) {
                if (plan.giveUpSeconds && t >= *plan.giveUpSeconds) {
                    InputDriver::tap("GiveUpButton");
                } else if (t < plan.playSeconds && engine::Time::frameCount >= gestureEnds) {
                    for (auto& card : BattleRecorder::instance->hand) {
                        if (!card || !card->canDrag) continue;
                        engine::Vector2 from = *InputDriver::screenPointOf(card->gameObject());
                        engine::Vector2 to{aim.range(250.0f, 830.0f), aim.range(480.0f, 680.0f)};
                        InputDriver::drag(from, to, 8);
                        gestureEnds = engine::Time::frameCount + 11;
                        break;
                    }
                }
            }
            clock.run(e, realFrames[frame % 10]);
        }
        UIScript* ui = UIScript::instance.get();
        out.won = ui && ui->won();
        out.losePanel = e.find("LosePanel") != nullptr;
        if (BattleRecorder::finishedSTATIC) out.replay = *BattleRecorder::finishedSTATIC;
        out.end = BattleRecorder::instance ? BattleRecorder::instance->endStep().value_or(-1) : -1;
    }
    testsupport::resetSharedState();
    return out;
}

replay::Replay parsed(const nlohmann::json& j) {
    std::string why;
    auto r = replay::parse(j, &why);
    EXPECT_TRUE(r) << why << "\n" << j.dump();
    return r.value_or(replay::Replay{});
}

}  // namespace

TEST(Replay, should_judge_honest_battles_played_with_uneven_frames_as_they_ended) {
    const nlohmann::json stats = shippedGameStats();
    const Plan plans[] = {{"-Nq1claimA", 200, std::nullopt},  // plays throughout
                          {"-Nq2claimB", 200, std::nullopt},
                          {"-Nq3claimC", 0, std::nullopt},  // plays nothing: the clock runs out
                          {"-Nq4claimD", 6, std::nullopt},  // a few cards, then waits
                          {"-Nq5claimE", 200, 20.0f}};      // gives up
    int wins = 0, losses = 0;
    for (const Plan& plan : plans) {
        SCOPED_TRACE(plan.claim);
        Played p = play(plan, stats);
        ASSERT_FALSE(p.replay.is_null()) << "the battle never ended";
        replay::Replay r = parsed(p.replay);
        EXPECT_EQ(r.claim, plan.claim);
        EXPECT_EQ(r.building, "w4711");
        EXPECT_EQ(r.version, replay::kSimulationVersion);
        EXPECT_EQ(r.gameStats, replay::gameStatsHash(stats));
        EXPECT_EQ(r.layout, replay::layoutHash(kLayout));
        EXPECT_EQ(r.giveUp.has_value(), plan.giveUpSeconds.has_value());
        EXPECT_EQ(p.losePanel, !p.won);
        if (r.giveUp) {
            EXPECT_EQ(*r.giveUp, r.end);  // it ends the battle at once
        }
        if (plan.playSeconds > 0) {
            EXPECT_FALSE(r.cards.empty());
        }

        replay::Result judged = replay::judge(r, stats, kLayout);
        EXPECT_EQ(judged.problem, "");
        EXPECT_EQ(judged.won, p.won);
        EXPECT_EQ(judged.endStep, p.end);  // the same run, step for step
        EXPECT_EQ(judged.layoutFought, r.layout);
        EXPECT_EQ(judged.colts + judged.buffBills + judged.marlons, 3);
        EXPECT_EQ(judged.cardsPlaced,
                  static_cast<int>(r.cards.size()));  // the player dragged affordable cards only
        (p.won ? wins : losses)++;
    }
    EXPECT_GT(wins, 0);
    EXPECT_GT(losses, 1);
}

// A replay cannot do what the game does not let a player do: cards let go before the elixir for
// them is there, or at a point no drag reaches (next to the Don, off the side, behind the hand),
// place nothing in the run, and a Don that only they could have felled stands.
TEST(Replay, should_place_nothing_for_cards_the_game_would_not_have_let_go) {
    const nlohmann::json stats = shippedGameStats();
    Played honest = play({"-Nq6claimF", 200, std::nullopt}, stats);
    ASSERT_TRUE(honest.won);
    const replay::Replay r = parsed(honest.replay);
    ASSERT_GE(r.cards.size(), 4u);
    struct Case {
        const char* what;
        std::function<void(replay::Card&, std::size_t)> forge;
        int mostPlaced;
    } cases[] = {
        {"all let go in the first steps",
         [](replay::Card& c, std::size_t i) { c.step = 1 + static_cast<int>(i / 4); },
         2},  // 5 elixir at the start
        {"dropped next to the Don", [](replay::Card& c, std::size_t) { c.z = 6.5f; }, 0},
        {"dropped beyond the line the drag keeps to", [](replay::Card& c, std::size_t) { c.z = -8.5f; }, 0},
        {"dropped off the side of the field", [](replay::Card& c, std::size_t) { c.x = 9; }, 0},
        {"dropped behind the hand", [](replay::Card& c, std::size_t) { c.z = -14; }, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        replay::Replay forged = r;
        for (std::size_t i = 0; i < forged.cards.size(); ++i) k.forge(forged.cards[i], i);
        replay::Result judged = replay::judge(forged, stats, kLayout);
        EXPECT_EQ(judged.problem, "");
        EXPECT_FALSE(judged.won);
        EXPECT_LE(judged.cardsPlaced, k.mostPlaced);
    }
    // The honest replay, judged again in the same process, still wins: nothing of the last runs stays.
    EXPECT_TRUE(replay::judge(r, stats, kLayout).won);
}

TEST(Replay, should_refuse_malformed_replays_with_a_reason) {
    const nlohmann::json good = {{"v", replay::kSimulationVersion},
                                 {"claim", "-Nq"},
                                 {"building", "w1"},
                                 {"opened", 1799999999999LL},
                                 {"gameStats", "0123456789abcdef"},
                                 {"layout", "fedcba9876543210"},
                                 {"cards", {{120, 2, 1.25, -3.5}, {400, 0, 0.5, -2.0}}},
                                 {"end", 5400}};
    ASSERT_TRUE(replay::parse(good, nullptr));
    EXPECT_EQ(replay::toJson(*replay::parse(good, nullptr)), good);
    nlohmann::json noCards = good;  // as the cloud keeps a battle without cards: no empty list
    noCards.erase("cards");
    ASSERT_TRUE(replay::parse(noCards, nullptr));
    EXPECT_TRUE(replay::parse(noCards, nullptr)->cards.empty());
    nlohmann::json tooMany = good;
    tooMany["cards"] = nlohmann::json::array();
    for (int i = 0; i < 401; ++i) tooMany["cards"].push_back({i, 0, 0, 0});
    struct Case {
        const char* what;
        std::function<void(nlohmann::json&)> spoil;
        const char* reason;  // a part of the reason given
    } cases[] = {
        {"not an object", [](nlohmann::json& j) { j = nlohmann::json::array(); }, "not an object"},
        {"no end", [](nlohmann::json& j) { j.erase("end"); }, "\"end\""},
        {"an end past the clock", [](nlohmann::json& j) { j["end"] = replay::kMaxEndStep + 1; }, "\"end\""},
        {"cards that are no list", [](nlohmann::json& j) { j["cards"] = "none"; }, "\"cards\""},
        {"a text step", [](nlohmann::json& j) { j["cards"][0][0] = "120"; }, "card 0"},
        {"a step past the end", [](nlohmann::json& j) { j["cards"][1][0] = 5401; }, "card 1"},
        {"steps going back", [](nlohmann::json& j) { j["cards"][1][0] = 100; }, "card 1"},
        {"a fifth hand slot", [](nlohmann::json& j) { j["cards"][0][1] = 4; }, "hand slot"},
        {"a drop point that is no number", [](nlohmann::json& j) { j["cards"][0][2] = nullptr; }, "finite"},
        {"a drop point far off", [](nlohmann::json& j) { j["cards"][0][3] = 1e300; }, "finite"},
        {"a card of three",
         [](nlohmann::json& j) {
             j["cards"][0] = {1, 2, 3};
         },
         "[step, slot, x, z]"},
        {"more than 400 cards", [&](nlohmann::json& j) { j = tooMany; }, "more than 400"},
        {"a give-up after the end", [](nlohmann::json& j) { j["giveUp"] = 6000; }, "\"giveUp\""},
        {"a short hash", [](nlohmann::json& j) { j["layout"] = "abc"; }, "\"layout\""},
        {"an unknown member", [](nlohmann::json& j) { j["won"] = true; }, "unknown member"},
        {"no claim", [](nlohmann::json& j) { j["claim"] = ""; }, "\"claim\""},
        {"a negative time", [](nlohmann::json& j) { j["opened"] = -5; }, "\"opened\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nlohmann::json j = good;
        c.spoil(j);
        std::string why;
        EXPECT_FALSE(replay::parse(j, &why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

TEST(Replay, should_seed_and_hash_as_the_referee_does) {
    // FNV-1a 64 of "" and of "a", the published values.
    EXPECT_EQ(replay::hex16(replay::fnv1a64("")), "cbf29ce484222325");
    EXPECT_EQ(replay::hex16(replay::fnv1a64("a")), "af63dc4c8601ec8c");
    EXPECT_NE(replay::battleSeed("-Nq", 1), replay::battleSeed("-Nq", 2));
    EXPECT_EQ(replay::battleSeed("-Nq", 1), replay::battleSeed("-Nq", 1));
    // A balance written with 2 or 2.0, in any order, is the same balance.
    nlohmann::json a = shippedGameStats(), b = nlohmann::json::parse(a.dump());
    b["lv1wsDon"] = 2;
    EXPECT_EQ(replay::gameStatsHash(a), replay::gameStatsHash(b));
    b["lv1hpDon"] = 341;
    EXPECT_NE(replay::gameStatsHash(a), replay::gameStatsHash(b));
    EXPECT_EQ(replay::layoutHash({{-2, 4.5f, 0}}), replay::hex16(replay::fnv1a64("0:-2.000:4.500;")));
}
