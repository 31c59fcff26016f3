#pragma once
// The nearby list: unowned buildings near the player, collected by ClosestBuilding into
// surroundingArray. From 3 s after start-up, each change of the collection's size offers its newest
// building a row, unless it is the player's own, in the all-owners list or on the waiting list (by ID;
// a loss kept without its ID by name) at that moment. A row shows a random
// earning from 3 to 19 and the owner that the cloud names for that building alone (BuildingOwner):
// "No owner yet" where nobody owns it. Its attack control waits for that answer; a row whose building
// turns out to be the player's own goes.

#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/template.hpp"
#include "platform/engine/ui_controls.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "world/BuildingOwner.hpp"

class ListControllerSurrounding : public engine::Component {
public:
    static constexpr float kWaitBefore = 3;  // seconds after start-up before rows are made
    static constexpr const char* kNoOwner = world::kNoOwner;
    static constexpr int kEarningsMin = 3, kEarningsMax = 19;  // inclusive

    engine::Handle<engine::GameObject> ContentPanel;
    engine::Template rowTemplate;  // a row with a ListItemControllerSurrounding
    std::vector<engine::Handle<engine::GameObject>> surroundingArray;  // collected map buildings
    int checkArrayLength = 0;                                          // collection size last seen
    bool changeBool = false;                                           // the newest collected building is due
    bool Waiting = false;                                              // the list is ready
    std::string buildingID, buildingName, buildingType;                // the building being made a row

    void start() override;
    void update() override;
    void FriendsPropertiesLoaded() { Waiting = true; }

private:
    void makeRow(engine::GameObject& building);
};

// A nearby row. One the list made (followOwner) asks the cloud who owns the building of BuildingID:
// its Owner label holds the answer (the owner's key, which the attack control hands over) and
// OwnerName [opt] shows the owner's chosen name; its attack control can be pressed only once that is
// in, and a row whose building is the player's own goes.
class ListItemControllerSurrounding : public engine::Component {
public:
    engine::Handle<engine::Text> Owner, OwnerName, Location, Earnings, BuildingID, BuildingType;
    engine::Handle<engine::Button> attackButton;  // [opt]
    world::OwnerQuery owner;                      // of the building of BuildingID
    bool followOwner = false;

    void update() override;
};
