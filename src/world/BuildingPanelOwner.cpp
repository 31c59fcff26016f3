/*
 * Works out who owns the building while its panel is open, looking the ID up in the player's own
 * list first and in the all-owners list second. The result sets the owner label and decides
 * whether the attack control shows; both are written only when they differ from what is there.
 */
#include "world/BuildingPanelOwner.hpp"

#include "state/GlobalVariablesState.hpp"
#include "world/ListController.hpp"
#include "world/ListControllerFriends.hpp"
#include "world/ListControllerSurrounding.hpp"
#include "world/ToggleBuildingPanel.hpp"

void BuildingPanelOwner::update() {
    if (!toggle || !toggle->booleanBuilding || !building || !owner) return;
    const std::string& id = building->name;
    bool own = false, known = ListControllerFriends::answered;
    std::string shown = ListControllerSurrounding::kNoOwner;
    // Captured in this run or loaded with the hub: the player's own list.
    for (const OwnedBuilding& b : ListController::ownedBuildings)
        if (b.buildingID == id) own = true;
    if (!own)
        for (const FriendsBuilding& b : ListControllerFriends::friendsBuildings)
            if (b.buildingID == id) {
                shown = b.ownerProperty;
                own = b.ownerProperty == GlobalVariablesState::userName;
                // A match is itself an answer, so the owner counts as known even if answered is
                // still false.
                known = true;
                break;
            }
    if (own)
        shown = kOwn;
    else if (!known)
        shown = kAsking;
    if (owner->text != shown) owner->text = shown;
    bool attackable = known && !own;
    if (attack && attack->activeSelf() != attackable) attack->setActive(attackable);
}
