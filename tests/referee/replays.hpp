#pragma once
// Real replays for the referee's tests: a battle won by letting a card go every 0.75 s just beyond the
// border, left, middle and right (the ones the elixir does not cover place nothing), judged once to
// learn where it ends, then cut there.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "replay/Judge.hpp"
#include "replay/Replay.hpp"

namespace refereetest {

inline nlohmann::json shippedGameStats() {
    std::ifstream in(std::string(WIJK_DATA_DIR) + "/GameStats.json");
    return nlohmann::json::parse(in);
}

// A won battle of claimId on building, opened at opened, against layout.
inline replay::Replay wonReplay(const std::string& claimId, const std::string& building, std::int64_t opened,
                                const nlohmann::json& gameStats, const std::vector<CharacterPosition>& layout) {
    replay::Replay r;
    r.version = replay::kSimulationVersion;
    r.claim = claimId;
    r.building = building;
    r.opened = opened;
    r.gameStats = replay::gameStatsHash(gameStats);
    for (int i = 0; i < 160; ++i) r.cards.push_back({60 + i * 45, i % 4, (i % 3 - 1) * 1.0f, -10.0f});
    r.end = replay::kClockSteps;
    while (!r.cards.empty() && r.cards.back().step > r.end) r.cards.pop_back();
    replay::Result first = replay::judge(r, gameStats, layout);
    EXPECT_TRUE(first.won && first.problem.empty()) << "the model battle is not won: " << first.problem;
    r.end = first.endStep;
    while (!r.cards.empty() && r.cards.back().step > r.end) r.cards.pop_back();
    r.layout = first.layoutFought;
    return r;
}

}  // namespace refereetest
