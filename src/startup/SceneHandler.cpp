/*
 * Both methods only start an asynchronous load and return before the new scene is there.
 */
#include "startup/SceneHandler.hpp"

void SceneHandler::LoadNewScene(const std::string& sceneName) {
    engine::scenes().loadAsync(sceneName, engine::LoadMode::Single);
}

void ChestSwitch::SwitchScene() {
    engine::scenes().loadAsync("normalChestOpenScene", engine::LoadMode::Single);
}
