#pragma once
// The referee's judgement of one battle by its replay: the battle is played again, headless, in this
// process, against the layout of the referee's copy, and decided by the result of that run.

#include <nlohmann/json.hpp>
#include <vector>

#include "cloud/records.hpp"
#include "referee/referee.hpp"

namespace referee {

// Won only when the replay reads, is of this game's version, belongs to the claim (its id, building
// and opening time), was fought with the GameStats the cloud holds and against the layout the run
// fought, has no "Give up", and the run ends in a win. A give-up or a run that is not won is a
// loss; anything else is refused with the sentence the player is shown.
Outcome judgeReplay(const nlohmann::json& replay, const ClaimFacts& claim, const nlohmann::json& gameStats,
                    const std::vector<CharacterPosition>& layout);

}  // namespace referee
