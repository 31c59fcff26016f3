#pragma once
// The defence editor and the older defence scene, as far as the scene
// flow needs them until their own content is built: each has a title, the control that leaves it, and
// (editor) the unload of the hub that their spawners do when they start.

#include "platform/engine/engine.hpp"

namespace content {

void buildEditorStandIn(engine::Scene&);      // "DefenceSceneNew"
void buildOldDefenceStandIn(engine::Scene&);  // "Verdediging"

// Unloads the hub when its scene starts, as the battle's and the editor's spawners do.
class UnloadHubOnStart : public engine::Component {
public:
    void start() override;
};

// The defence editor's return: clears InDefence, raises FromDefTemp and loads the hub added.
class LeaveEditor : public engine::Component {
public:
    void leave();
};

}  // namespace content
