#pragma once
// The battle scene as the game plays it: the battle (BattleScene.hpp) with what its outcome records on
// the result panels' controls (the match record, the transfer, the waiting list, the retags).

#include "content/BattleScene.hpp"

namespace content {

// The outcome's wiring on a built battle scene.
void extendBattleScene(BattleSceneParts& parts);

// The game's battle scene: buildBattleScene, then extendBattleScene.
void buildGameBattleScene(engine::Scene&);

}  // namespace content
