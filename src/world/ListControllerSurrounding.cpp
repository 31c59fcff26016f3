/*
 * Turns the map buildings that gather near the player into rows, and keeps those rows in step with
 * their owners. After the start delay, update() watches the size of surroundingArray, checks the
 * newest building against the waiting, owned and all-owners lists, and hands it to makeRow(). From
 * then on the row runs by itself: its own update() asks for the owner, refreshes the labels and
 * removes a row the player owns.
 */
#include "world/ListControllerSurrounding.hpp"

#include <algorithm>

#include "platform/engine/random.hpp"
#include "state/GlobalVariablesState.hpp"
#include "world/ListController.hpp"
#include "world/ListControllerFriends.hpp"
#include "world/ListControllerWaiting.hpp"
#include "world/ListRows.hpp"
#include "world/MapBuilding.hpp"

namespace {
bool inAllOwners(const std::string& id) {
    const auto& all = ListControllerFriends::friendsBuildings;
    return std::any_of(all.begin(), all.end(), [&](const FriendsBuilding& b) { return b.buildingID == id; });
}
}  // namespace

void ListControllerSurrounding::start() {
    invoke(
        "FriendsPropertiesLoaded", [this] { FriendsPropertiesLoaded(); }, kWaitBefore);
}

void ListControllerSurrounding::update() {
    // checkArrayLength starts at 0, so buildings collected before Waiting is set count as one
    // change: with 5 gathered by then, only the fifth is offered.
    if (Waiting && static_cast<int>(surroundingArray.size()) != checkArrayLength) {
        changeBool = true;
        checkArrayLength = static_cast<int>(surroundingArray.size());
    }
    if (!changeBool) return;
    changeBool = false;
    // Only the newest building is looked at; one that is gone by now gets no row.
    engine::GameObject* building = surroundingArray.empty() ? nullptr : surroundingArray.back().get();
    if (!building) return;
    std::string id = world::buildingID(*building);
    if (ListControllerWaiting::holds(id, world::buildingName(*building)) || ListController::holds(id) ||
        inAllOwners(id))
        return;
    makeRow(*building);
}

void ListControllerSurrounding::makeRow(engine::GameObject& building) {
    buildingID = world::buildingID(building);
    buildingName = world::buildingName(building);
    buildingType = world::buildingType(building);
    auto* row = world::makeRowOf<ListItemControllerSurrounding>(rowTemplate, ContentPanel);
    if (!row) return;
    world::setText(row->BuildingID, buildingID);
    world::setText(row->Location, buildingName);
    world::setText(row->BuildingType, buildingType);
    // The upper bound of range() is exclusive, hence the + 1: without it 19 would not come up.
    world::setText(row->Earnings,
                   std::to_string(engine::Random::global().range(kEarningsMin, kEarningsMax + 1)));
    row->followOwner = true;
    row->update();  // the label and the attack control wait for the answer from now on
}

void ListItemControllerSurrounding::update() {
    if (!followOwner) return;
    owner.keepAsking(world::textOf(BuildingID));
    // Without the empty check a player who has no account yet would match an unowned building, as
    // both strings are empty, and the row would be destroyed.
    if (owner.known() && owner.owner() == GlobalVariablesState::userName && !owner.owner().empty()) {
        engine::destroy(&gameObject());  // the player's own: nothing to attack
        return;
    }
    std::string shown = owner.shown();
    if (Owner && Owner->text != shown) Owner->text = shown;
    if (std::string name = owner.shownName(); OwnerName && OwnerName->text != name) OwnerName->text = name;
    if (attackButton && attackButton->interactable != owner.known())
        attackButton->interactable = owner.known();
}
