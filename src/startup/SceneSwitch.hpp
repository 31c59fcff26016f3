#pragma once
// In-scene switch: once raised, shows its object and clears away everything tagged "delete".

#include "platform/engine/engine.hpp"

class SceneSwitch : public engine::Component {
public:
    static inline int Switch = 0;              // raised to 1 by the popups that end a phase of a scene
    engine::Handle<engine::GameObject> scene;  // shown when the switch is raised

    void update() override;
};
