/*
 * While the panel is open, each frame asks query_ for the building's owner unless ListController
 * already holds it, then sets both labels and the attack control from that one result.
 */
#include "world/BuildingPanelOwner.hpp"

#include "state/GlobalVariablesState.hpp"
#include "world/ListController.hpp"
#include "world/ToggleBuildingPanel.hpp"

void BuildingPanelOwner::update() {
    bool open = toggle && toggle->booleanBuilding && building && owner;
    if (open && !wasOpen_) query_.forget();  // each opening asks afresh
    wasOpen_ = open;
    if (!open) return;
    const std::string& id = building->name;
    bool own = ListController::holds(id);
    if (!own) query_.keepAsking(id);
    // The empty check keeps an empty owner from matching a userName that is empty too.
    own = own ||
          (query_.known() && !query_.owner().empty() && query_.owner() == GlobalVariablesState::userName);
    std::string shown = own ? kOwn : query_.shown();
    if (owner->text != shown) owner->text = shown;
    if (std::string name = own ? kOwn : query_.shownName(); ownerName && ownerName->text != name)
        ownerName->text = name;
    bool attackable = !own && query_.known();
    if (attack && attack->activeSelf() != attackable) attack->setActive(attackable);
}
