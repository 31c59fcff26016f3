/*
 * Copies the three labels into a new owned-building record and then calls the tagged list to add
 * its row.
 */
#include "world/PostBuildingToLocal.hpp"

#include "world/ListController.hpp"

void PostBuildingToLocal::PostBuildingLocal() {
    contentPanel = engine::Handle<engine::GameObject>(engine::findWithTag("OwningContent"));
    auto text = [](const engine::Handle<engine::Text>& l) { return l ? l->text : std::string(); };
    defenceSet = false;
    // The record is stored before the list is called, and it stays stored when no tagged list is
    // found.
    ListController::ownedBuildings.push_back(
        {text(buildingID), text(buildingName), text(buildingType), false});
    if (contentPanel)
        if (auto* list = contentPanel->getComponent<ListController>()) list->AddingNewProperty();
}
