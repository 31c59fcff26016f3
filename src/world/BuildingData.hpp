#pragma once
// Labels of the chosen building, every frame from the shared game state (two sets of four, for the
// two panels that show it), the type in words. An unset field shows as empty text.

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"

class BuildingData : public engine::Component {
public:
    engine::Handle<engine::Text> buildingIDText, ownerPropertyText, buildingNameText, buildingTypeText;
    engine::Handle<engine::Text> buildingIDText2, ownerPropertyText2, buildingNameText2, buildingTypeText2;

    void update() override;
};
