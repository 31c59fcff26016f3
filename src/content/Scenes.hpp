#pragma once
// Builders of the game's scenes, one file each.

#include "platform/engine/scene.hpp"

namespace content {

void buildStartScene(engine::Scene&);  // first scene: loading screen and sign-in
void buildEmptyScene(engine::Scene&);  // "Empty": the game-services start-up
void buildHubScene(engine::Scene&);    // "VODERURAV": the hub
void buildMapScene(engine::Scene&);    // "Mapbox": the map around the player
void buildChestScene(engine::Scene&);  // "normalChestOpenScene": the chest opening
void buildEditorScene(engine::Scene&);  // "DefenceSceneNew": the defence editor

}  // namespace content
