#pragma once
// The record of a battle that the referee plays again, and what both sides compute from it.
//
// The form is written down beside the recorder (battle/BattleRecorder.hpp); parse() holds a replay to
// its limits: at most kMaxCards cards, steps non-decreasing, every step <= end, end <= kMaxEndStep,
// drop points finite, no other members.
//
// Hashes are FNV-1a 64 printed as 16 lowercase hex digits.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cloud/records.hpp"

namespace replay {

inline constexpr const char* kSimulationVersion = "wijk-battle 1";
inline constexpr int kClockSteps = 129 * 60;  // the battle clock's whole run: 2 s of opening, 127 s of play
inline constexpr int kMaxEndStep = kClockSteps + 60;
inline constexpr std::size_t kMaxCards = 400;

struct Card {
    int step = 0;
    int slot = 0;  // hand slot 0..3
    float x = 0, z = 0;
};

struct Replay {
    std::string version, claim, building;
    std::int64_t opened = 0;
    std::string gameStats, layout;
    std::vector<Card> cards;
    std::optional<int> giveUp;
    int end = 0;
};

// The replay of json, or none with *error [opt] saying why (a member missing, of the wrong type or
// out of its limits, an unknown member).
std::optional<Replay> parse(const nlohmann::json& json, std::string* error);
nlohmann::json toJson(const Replay& replay);

std::uint64_t fnv1a64(const std::string& text);
std::string hex16(std::uint64_t value);  // 16 lowercase hex digits

// The battle's generator seed: FNV-1a 64 of claimId + ":" + openedMs, then one round of splitmix64.
std::uint64_t battleSeed(const std::string& claimId, std::int64_t openedMs);

// The GameStats record of gameStats: members it lacks are 0, members it does not know are left out;
// none when gameStats is not such a record (not an object, a member of the wrong type).
std::optional<GameDataFireBase> balanceOf(const nlohmann::json& gameStats);

// The unit balance as the battle uses it: the GameStats record read from gameStats (members it lacks
// keep 0, others are left out) and written again, sorted, so a 2 and a 2.0 hash alike. JSON that is
// not such a record is hashed as it stands.
std::string gameStatsHash(const nlohmann::json& gameStats);

// The defence as fought: "{code}:{x:.3f}:{z:.3f};" per defender in placing order.
std::string layoutHash(const std::vector<CharacterPosition>& fought);

}  // namespace replay
