#pragma once
// Adds a captured building to the owned list: a new OwnedBuilding from the three labels (defence not
// set) on ListController.ownedBuildings and a row for it on the list tagged "OwningContent". Nothing
// goes to the cloud, and the owned names stay as they were.

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"

class PostBuildingToLocal : public engine::Component {
public:
    engine::Handle<engine::Text> buildingName, buildingID, buildingType;
    bool defenceSet = false;
    engine::Handle<engine::GameObject> contentPanel;  // tagged "OwningContent", looked up when used

    void PostBuildingLocal();
};
