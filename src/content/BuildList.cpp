#include "content/BuildList.hpp"

#include "content/Scenes.hpp"
#include "content/StandInScenes.hpp"

namespace content {

void registerScenes(engine::SceneManager& scenes) {
    // Load times in frames: a real scene takes a few frames to stream in; the hub and the map a bit longer.
    scenes.add("Start", buildStartScene);
    scenes.add("VODERURAV", buildHubScene, {"4. Scenes/VODERURAV"}, 6);
    scenes.add("Mapbox", buildMapScene, {"4. Scenes/Mapbox"}, 8);
    scenes.add("Empty", buildEmptyScene);
    scenes.add("Aanval30", buildAttackStandIn, {"4. Scenes/Aanval30"}, 4);
    scenes.add("DefenceSceneNew", buildEditorStandIn, {"4. Scenes/DefenceSceneNew"}, 4);
    scenes.add("Verdediging", buildOldDefenceStandIn);
    scenes.add("normalChestOpenScene", buildChestStandIn);
}

} // namespace content
