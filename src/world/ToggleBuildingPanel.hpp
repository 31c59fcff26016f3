#pragma once
// A building's floating panel: its canvas is enabled exactly while booleanBuilding is true. POICODE2
// shows the building's ID (the name of the object that carries it) on a label of that panel.

#include "platform/engine/engine.hpp"
#include "platform/engine/registry.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "platform/engine/ui_rect.hpp"

class ToggleBuildingPanel : public engine::Component, public engine::Registered<ToggleBuildingPanel> {
public:
    bool booleanBuilding = false;                // the floating panel is open
    engine::Handle<engine::Canvas> canvasPanel;  // the floating panel's canvas

    void update() override;
};

class POICODE2 : public engine::Component {
public:
    engine::Handle<engine::Text> BUILDINGCODETEXT;  // shows the building ID

    void update() override;
};

// Closes every open floating panel in the frame in which the player leaves the map for a battle or the
// defence editor (GlobalVariables.InAttack or InDefence turns true), so that no panel of the building
// just attacked is still open, with its attack control, when the map shows again.
class BuildingPanelsCloser : public engine::Component {
public:
    void update() override;

private:
    bool away_ = false;
};
