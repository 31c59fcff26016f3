#pragma once
// A building's floating panel: its canvas is enabled exactly while booleanBuilding is true. POICODE2
// shows the building's ID (the name of the object that carries it) on a label of that panel.

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "platform/engine/ui_rect.hpp"

class ToggleBuildingPanel : public engine::Component {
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
