#include "content/scenes.hpp"

namespace content {

void registerScenes(engine::SceneManager& scenes) {
    // Launch scene; start-up fills it.
    scenes.add("Start", [](engine::Scene&) {});
}

} // namespace content
