#include "content/BuildList.hpp"

#include "content/BattleOutcome.hpp"
#include "content/Scenes.hpp"
#include "content/StandInScenes.hpp"

namespace content {

void registerScenes(engine::SceneManager& scenes) {
    // Load times in real seconds: the map streams its district in, the hub its panels.
    scenes.add("Start", buildStartScene);
    scenes.add("VODERURAV", buildHubScene, {"4. Scenes/VODERURAV"}, 0.5f);
    scenes.add("Mapbox", buildMapScene, {"4. Scenes/Mapbox"}, 1.5f);
    scenes.add("Empty", buildEmptyScene);
    scenes.add("Aanval30", buildGameBattleScene, {"4. Scenes/Aanval30"}, 0.4f);
    scenes.add("DefenceSceneNew", buildEditorScene, {"4. Scenes/DefenceSceneNew"}, 0.4f);
    scenes.add("Verdediging", buildOldDefenceStandIn);
    scenes.add("normalChestOpenScene", buildChestScene);
}

}  // namespace content
