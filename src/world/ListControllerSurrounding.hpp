#pragma once
// The nearby list: unowned buildings near the player, collected by ClosestBuilding into
// surroundingArray. From 3 s after start-up, each change of the collection's size offers its newest
// building a row, unless its name is among the waiting, owned or all-owners names at that moment.
// A row shows "No owner yet" and a random earning from 3 to 19, and the owner that the root-level
// record of the building names, once that answer is in.

#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/template.hpp"
#include "platform/engine/ui_graphic.hpp"

class ListControllerSurrounding : public engine::Component {
public:
    static constexpr float kWaitBefore = 3;  // seconds after start-up before rows are made
    static constexpr const char* kNoOwner = "No owner yet";
    static constexpr int kEarningsMin = 3, kEarningsMax = 19;  // inclusive

    engine::Handle<engine::GameObject> ContentPanel;
    engine::Template rowTemplate;  // a row with a ListItemControllerSurrounding
    std::vector<engine::Handle<engine::GameObject>> surroundingArray;  // collected map buildings
    int checkArrayLength = 0;                                          // collection size last seen
    bool changeBool = false;                                           // the newest collected building is due
    bool Waiting = false;                                              // the list is ready
    std::string buildingID, buildingName, buildingType, ownerProperty;  // the building being made a row

    void start() override;
    void update() override;
    void FriendsPropertiesLoaded() { Waiting = true; }

private:
    void makeRow(engine::GameObject& building);
};

class ListItemControllerSurrounding : public engine::Component {
public:
    engine::Handle<engine::Text> Owner, Location, Earnings, BuildingID, BuildingType;
};
