#include "world/ListController.hpp"

#include <algorithm>

#include "cloud/DatabaseHandler.hpp"
#include "world/ListRows.hpp"

void ListController::start() {
    if (dataLoaded) return;
    ownedBuildings.clear();
    ownedBuildingsNames.clear();
    GetOwnedPropertiesDB();
}

void ListController::GetOwnedPropertiesDB() {
    answered = false;
    DatabaseHandler::GetUsers([self = engine::Handle<ListController>(this)](auto map) {
        answered = true;  // an empty answer too: then the player owns nothing
        if (!map) return;
        for (const auto& [key, b] : *map) {
            ownedBuildings.push_back({b.buildingID, b.buildingName, b.buildingType, b.defenceSet});
            ownedBuildingsNames.push_back(b.buildingName);
            if (self) self->dataLoaded = true;
        }
    });
    dataLoaded = true;
}

void ListController::update() {
    if (!dataLoaded) return;
    for (const OwnedBuilding& b : ownedBuildings) addRow(b, true);
    dataLoaded = false;
}

void ListController::AddingNewProperty() {
    if (!ownedBuildings.empty()) addRow(ownedBuildings.back(), false);
}

bool ListController::holds(const std::string& buildingID) {
    return std::any_of(ownedBuildings.begin(), ownedBuildings.end(),
                       [&](const OwnedBuilding& b) { return b.buildingID == buildingID; });
}

void ListController::addRow(const OwnedBuilding& b, bool copyDefence) {
    auto* row = world::makeRowOf<ListItemController>(rowTemplate, ContentPanel);
    if (!row) return;
    world::setText(row->BuildingID, b.buildingID);
    world::setText(row->BuildingType, b.buildingType);
    world::setText(row->Location, b.buildingName);
    if (copyDefence) row->defenceSet = b.defenceSet;
}

void ListItemController::start() {
    for (auto* b : {&setDefenceButton, &editDefenceButton})
        if (*b) (*b)->interactable = false;
    invoke(
        "Activate", [this] { Activate(); }, kActivateAfter);
}

void ListItemController::Activate() {
    for (auto* b : {&setDefenceButton, &editDefenceButton})
        if (*b) (*b)->interactable = true;
}

void ListItemController::update() {
    if (!defenceSet) return;
    if (setDefenceButton) setDefenceButton->gameObject().setActive(false);
    if (editDefenceButton) editDefenceButton->gameObject().setActive(true);
    if (successText) successText->setActive(true);
}
