#pragma once
// "Aanval30", the attack battle: the field with its walkable ground, cover and the Don at the far end,
// the border between the hand and the field, the battle camera, the card hand, both elixir displays,
// both clocks with their cues, the stored defence's placement and the result panels. This is the battle
// as it is fought, and as a replay fights it again: what a battle's outcome records, and the result
// panels' controls, are added by the game's build list (BattleOutcome.hpp).

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_controls.hpp"

class Spawner;

namespace content {

// The battle clock starts 2 s after the battle, the card manager's own clock (from 2:00) at 9 s: with
// 7 s more on the battle clock both read the same from then on, and play lasts two minutes.
inline constexpr float kBattleSeconds = 127;

// The parts of a built battle scene that the outcome of a battle works with.
struct BattleSceneParts {
    engine::GameObject* canvas = nullptr;      // the screen canvas
    engine::GameObject* system = nullptr;      // object for scene-wide components
    engine::GameObject* sceneWorld = nullptr;  // parent of placed defenders, at the origin
    engine::GameObject* winPanel = nullptr;
    engine::GameObject* losePanel = nullptr;
    engine::Button* winButton = nullptr;   // the win panel's control
    engine::Button* lossButton = nullptr;  // the loss panel's control
    engine::Button* defenceFailureButton = nullptr;  // the way back when the defence cannot be read
    Spawner* spawner = nullptr;
};

// Builds the battle into the scene and returns the parts the outcome's wiring needs.
BattleSceneParts buildBattleScene(engine::Scene&);

// The cover of the battle field, crates and low walls the units walk round, as children of ground,
// which stands where the battle's ground does: (0, kGroundY, -1). The defence editor shows it too.
void addFieldCover(engine::GameObject& ground);

}  // namespace content
