#include "world/ListControllerFriends.hpp"

#include "cloud/DatabaseHandler.hpp"
#include "state/GlobalVariablesState.hpp"
#include "world/ListController.hpp"
#include "world/ListRows.hpp"

void ListControllerFriends::start() {
    if (dataLoaded) return;
    friendsBuildings.clear();
    friendsBuildingsNames.clear();
    answered = false;
    invoke(
        "GetFriendsPropertiesDB", [this] { GetFriendsPropertiesDB(); }, kAskAfter);
}

void ListControllerFriends::GetFriendsPropertiesDB() {
    DatabaseHandler::GetFriendsBuilding([self = engine::Handle<ListControllerFriends>(this)](auto map) {
        if (!self) return;
        answered = true;  // an empty answer too: then nobody owns anything
        if (!map) return;
        for (const auto& [key, b] : *map) {
            self->friendsBuildingsSHOW.push_back(b);
            self->friendsBuildingsNamesSHOW.push_back(b.buildingName);
            self->dataLoaded = true;
        }
        friendsBuildings = self->friendsBuildingsSHOW;
        friendsBuildingsNames = self->friendsBuildingsNamesSHOW;
    });
    dataLoaded = true;
}

void ListControllerFriends::update() {
    if (dataLoaded) makeRows();
    // The shared lists show this component's own; they change only when an answer adds to them.
    if (friendsBuildings.size() != friendsBuildingsSHOW.size()) friendsBuildings = friendsBuildingsSHOW;
    if (friendsBuildingsNames.size() != friendsBuildingsNamesSHOW.size())
        friendsBuildingsNames = friendsBuildingsNamesSHOW;
}

void ListControllerFriends::makeRows() {
    for (const FriendsBuilding& b : friendsBuildingsSHOW) {
        // The player's own: the index names the player, or the player's list holds it (by ID).
        if (b.ownerProperty == GlobalVariablesState::userName || ListController::holds(b.buildingID))
            continue;
        auto* row = world::makeRowOf<ListItemControllerFriends>(rowTemplate, ContentPanel);
        if (!row) continue;
        world::setText(row->BuildingID, b.buildingID);
        world::setText(row->Location, b.buildingName);
        world::setText(row->BuildingType, b.buildingType);
        world::setText(row->Owner, b.ownerProperty);
    }
    dataLoaded = false;
}
