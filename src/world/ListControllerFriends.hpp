#pragma once
// The all-owners list: every building the index names an owner for, with that owner, less the
// player's own (the index names the player, or the owned list holds its ID), asked for 5 s after the
// list starts. The shared lists are the component's own two lists, so they start
// empty with every new hub.

#include <string>
#include <vector>

#include "cloud/records.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/template.hpp"
#include "platform/engine/ui_graphic.hpp"

class ListControllerFriends : public engine::Component {
public:
    static constexpr float kAskAfter = 5;                          // seconds after start-up
    static inline std::vector<FriendsBuilding> friendsBuildings;   // every owned building
    static inline std::vector<std::string> friendsBuildingsNames;  // the buildingName of each
    static inline bool answered = false;  // the cloud has answered since the list last started

    engine::Handle<engine::GameObject> ContentPanel;
    engine::Template rowTemplate;  // a row with a ListItemControllerFriends
    bool dataLoaded = false;
    std::vector<FriendsBuilding> friendsBuildingsSHOW;  // the lists the shared fields show
    std::vector<std::string> friendsBuildingsNamesSHOW;

    void start() override;
    void update() override;
    void GetFriendsPropertiesDB();  // DatabaseHandler.GetFriendsBuilding; rows are due at once

private:
    void makeRows();
};

class ListItemControllerFriends : public engine::Component {
public:
    engine::Handle<engine::Text> Owner, Location, BuildingID, BuildingType;
};
