#pragma once
// Loads a named scene in place of every loaded scene.

#include <string>

#include "platform/engine/engine.hpp"

class SceneHandler : public engine::Component {
public:
    void LoadNewScene(const std::string& sceneName);
};

// Opens the chest scene from the hub; it replaces every loaded scene, the map included.
class ChestSwitch : public engine::Component {
public:
    void SwitchScene();
};
