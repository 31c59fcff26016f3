#pragma once
// Plays a recorded battle again, headless, in this process, and says how it ended by its own run.
//
// judge() builds the battle scene (content::buildBattleScene: no window, map, hub or start-up rooms)
// in an engine of its own, with gameStats as the unit balance and storedLayout as the building's
// stored defence (SpawningDefence::providedLayout; a layout that may not be fought gives way to the
// default one, as in the game). It runs fixed steps; each card let go is applied in the input phase of
// its step through the card's own release (DragGameObject::letGo, the drag's code: one the elixir does
// not cover places nothing), the give-up at its step, until the battle is decided or the clock's run
// plus a margin is over. The result is that of the run: won when the Don fell while the clock ran and
// no give-up came first. The replay's own end step is not compared.
//
// Callable any number of times in one process, one call at a time, on the main thread, while no
// other engine::Engine exists: every shared field the battle reads is set before the run and put back
// to its start value after it.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cloud/records.hpp"
#include "replay/Replay.hpp"

namespace replay {

struct Result {
    bool won = false;
    int endStep = 0;                            // the battle step on which the run ended
    float timeLeft = 0;                         // seconds on the battle clock then
    int colts = 0, buffBills = 0, marlons = 0;  // defenders placed, per kind
    int cardsPlaced = 0;                        // cards of the replay that placed a unit in the run
    std::string layoutFought;                   // layoutHash of what the run fought
    std::string problem;                        // "" or why the replay cannot be judged (malformed)
};

Result judge(const Replay& replay, const nlohmann::json& gameStats,
             const std::vector<CharacterPosition>& storedLayout);

// Sets the shared unit statistics from a GameStats record as the game's GameData does (level 1).
// Needs an engine.
void useBalance(const GameDataFireBase& record);

}  // namespace replay
