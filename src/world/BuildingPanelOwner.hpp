#pragma once
// The owner on a building's floating panel, from what the hub's lists know: the owner the all-owners
// answer names for the building's ID, else "No owner yet" once that answer is in, as a list row of the
// same building would show. The panel's attack control copies this label, so an attack from the panel
// meets the same owner (and the owner's stored defence) as one from a list. A building the player owns
// shows "Your building" and no attack control; until the all-owners answer is in the owner is not known
// and the attack control waits too. Only an open panel is looked at.

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"

class ToggleBuildingPanel;

class BuildingPanelOwner : public engine::Component {
public:
    static constexpr const char* kOwn = "Your building";
    static constexpr const char* kAsking = "Asking who owns it...";

    engine::Handle<engine::GameObject> building;  // the map building (its name is the building ID)
    engine::Handle<ToggleBuildingPanel> toggle;   // whose booleanBuilding says the panel is open
    engine::Handle<engine::Text> owner;           // the owner label, what the attack control copies
    engine::Handle<engine::GameObject> attack;    // the attack control

    void update() override;
};
