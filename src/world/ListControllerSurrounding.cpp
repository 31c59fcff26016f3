/*
 * Watches the size of surroundingArray and gives the newest building in it a row, unless one of
 * three shared name lists already holds its name. The row is filled at once from the map object,
 * with no owner named. A request for the building's record then replaces the owner label if it
 * names one.
 */
#include "world/ListControllerSurrounding.hpp"

#include <algorithm>

#include "cloud/record_requests.hpp"
#include "platform/engine/random.hpp"
#include "state/GlobalVariablesState.hpp"
#include "world/ListController.hpp"
#include "world/ListControllerFriends.hpp"
#include "world/ListControllerWaiting.hpp"
#include "world/ListRows.hpp"
#include "world/MapBuilding.hpp"

namespace {
bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}
}  // namespace

void ListControllerSurrounding::start() {
    invoke(
        "FriendsPropertiesLoaded", [this] { FriendsPropertiesLoaded(); }, kWaitBefore);
}

void ListControllerSurrounding::update() {
    // Until Waiting is set, checkArrayLength stays as it is, so the first check afterwards sees
    // all that was collected as one change: growth from 0 to 3 offers a row to the third building.
    if (Waiting && static_cast<int>(surroundingArray.size()) != checkArrayLength) {
        changeBool = true;
        checkArrayLength = static_cast<int>(surroundingArray.size());
    }
    if (!changeBool) return;
    changeBool = false;
    // Only the newest building is looked at; one that is gone by now gets no row.
    engine::GameObject* building = surroundingArray.empty() ? nullptr : surroundingArray.back().get();
    if (!building) return;
    std::string name = world::buildingName(*building);
    // changeBool is already cleared, so a building turned down here is not looked at again in the
    // next frame, even if its name leaves these lists.
    if (contains(ListControllerWaiting::attackedBuildings, name) ||
        contains(ListController::ownedBuildingsNames, name) ||
        contains(ListControllerFriends::friendsBuildingsNames, name))
        return;
    makeRow(*building);
}

void ListControllerSurrounding::makeRow(engine::GameObject& building) {
    buildingID = world::buildingID(building);
    buildingName = world::buildingName(building);
    buildingType = world::buildingType(building);
    ownerProperty = kNoOwner;
    auto* row = world::makeRowOf<ListItemControllerSurrounding>(rowTemplate, ContentPanel);
    if (!row) return;
    world::setText(row->BuildingID, buildingID);
    world::setText(row->Location, buildingName);
    world::setText(row->BuildingType, buildingType);
    world::setText(row->Owner, ownerProperty);
    // The upper bound of range is left out, so the + 1 lets 19 come up.
    world::setText(row->Earnings,
                   std::to_string(engine::Random::global().range(kEarningsMin, kEarningsMax + 1)));
    // The answer can come after the row has gone or after the member fields hold another building,
    // so the callback keeps a handle to its own row and uses none of those fields.
    records::getRecord<InfoOwnedBuilding>(
        GlobalVariablesState::firebaseLinkToBeUsed + buildingID + ".json",
        [row = engine::Handle<ListItemControllerSurrounding>(row)](std::optional<InfoOwnedBuilding> info) {
            if (row && info && !info->ownerProperty.empty()) world::setText(row->Owner, info->ownerProperty);
        });
}
