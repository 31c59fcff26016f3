#pragma once
// The battle and the older defence scene, as far as the scene
// flow needs them until their own content is built: each has a title, the control that leaves it, and
// (battle) the unload of the hub that its spawner does when they start.

#include "platform/engine/engine.hpp"

namespace content {

void buildAttackStandIn(engine::Scene&);      // "Aanval30"
void buildOldDefenceStandIn(engine::Scene&);  // "Verdediging"

// Unloads the hub when its scene starts, as the battle's and the editor's spawners do.
class UnloadHubOnStart : public engine::Component {
public:
    void start() override;
};

}  // namespace content
