#pragma once
// The owner on a building's floating panel, asked of the cloud for that building each time the panel
// opens (BuildingOwner: the index's owner, else a root-level record's, else "No owner yet"), as a list
// row of the same building shows it. The panel's attack control copies this label, so an attack from
// the panel meets the real owner and the owner's stored defence. A building the player owns (captured
// in this run, loaded with the hub, or named so by the cloud) shows "Your building" and no attack
// control; until the answer is in the owner is not known and the attack control waits too. Only an
// open panel is looked at.

#include <string>

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "world/BuildingOwner.hpp"

class ToggleBuildingPanel;

class BuildingPanelOwner : public engine::Component {
public:
    static constexpr const char* kOwn = "Your building";
    static constexpr const char* kAsking = world::kAskingOwner;

    engine::Handle<engine::GameObject> building;  // the map building (its name is the building ID)
    engine::Handle<ToggleBuildingPanel> toggle;   // whose booleanBuilding says the panel is open
    engine::Handle<engine::Text> owner;           // the owner label, what the attack control copies
    engine::Handle<engine::Text> ownerName;       // [opt] the owner as the player reads it: the chosen name
    engine::Handle<engine::GameObject> attack;    // the attack control

    void update() override;

private:
    world::OwnerQuery query_;
    bool wasOpen_ = false;
};
