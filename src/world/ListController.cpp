/*
 * Keeps the player's buildings in two shared lists and turns them into rows under ContentPanel.
 * The cloud's answer and follow both add to the lists, each asking holds first so that a building
 * enters once. dataLoaded tells update to make rows, while follow and AddingNewProperty make
 * theirs directly. addRow remembers in rowIds_ which buildings have a row, so going over the whole
 * list again adds just the missing ones.
 */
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
    // The lists are static, so an answer fills them even when the component has gone; the handle
    // guards only its own flag.
    DatabaseHandler::GetUsers([self = engine::Handle<ListController>(this)](auto map) {
        answered = true;  // an empty answer too: then the player owns nothing
        if (!map) return;
        for (const auto& [key, b] : *map) {
            if (holds(b.buildingID)) continue;  // the hub's stream brought it first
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

std::vector<OwnedBuilding> ListController::follow(const RecordMap<OwnedBuilding>& now) {
    std::vector<OwnedBuilding> gone;
    auto inNow = [&](const std::string& id) {
        return std::any_of(now.begin(), now.end(), [&](const auto& e) { return e.second.buildingID == id; });
    };
    // The index stays put after an erase because the next building moves into its place: with A,
    // B, C and B gone, C is looked at with i still 1.
    for (std::size_t i = 0; i < ownedBuildings.size();) {
        if (inNow(ownedBuildings[i].buildingID)) {
            ++i;
            continue;
        }
        gone.push_back(ownedBuildings[i]);
        ownedBuildings.erase(ownedBuildings.begin() + static_cast<std::ptrdiff_t>(i));
        if (i < ownedBuildingsNames.size())
            ownedBuildingsNames.erase(ownedBuildingsNames.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (ContentPanel && !gone.empty()) {
        const std::vector<engine::GameObject*> rows = ContentPanel->children();  // destroy() detaches
        for (engine::GameObject* row : rows) {
            auto* item = row->getComponent<ListItemController>();
            if (!item) continue;
            // A row is found by the ID text that addRow wrote into it.
            const std::string id = world::textOf(item->BuildingID);
            if (std::any_of(gone.begin(), gone.end(), [&](const OwnedBuilding& b) { return b.buildingID == id; }))
                engine::destroy(row);
        }
    }
    // Otherwise a building that comes back later would get no row, since addRow returns at once
    // for a remembered ID.
    for (const OwnedBuilding& b : gone) std::erase(rowIds_, b.buildingID);
    for (const auto& [key, b] : now) {
        if (b.buildingID.empty() || holds(b.buildingID)) continue;
        ownedBuildings.push_back(b);
        ownedBuildingsNames.push_back(b.buildingName);
        addRow(b, true);
    }
    return gone;
}

void ListController::addRow(const OwnedBuilding& b, bool copyDefence) {
    if (std::find(rowIds_.begin(), rowIds_.end(), b.buildingID) != rowIds_.end()) return;
    auto* row = world::makeRowOf<ListItemController>(rowTemplate, ContentPanel);
    if (!row) return;
    // Recorded only once the row exists, so after a failed creation a later call can try again.
    rowIds_.push_back(b.buildingID);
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
    // Checked each frame, so a defence set after the row was made shows at the next update.
    if (!defenceSet) return;
    if (setDefenceButton) setDefenceButton->gameObject().setActive(false);
    if (editDefenceButton) editDefenceButton->gameObject().setActive(true);
    if (successText) successText->setActive(true);
}
