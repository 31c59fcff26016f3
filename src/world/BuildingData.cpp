/*
 * Copies the chosen building from the shared state to its labels.
 */
#include "world/BuildingData.hpp"

#include "state/GlobalVariablesState.hpp"
#include "world/MapBuilding.hpp"

void BuildingData::update() {
    using G = GlobalVariablesState;
    // Skips labels left unset, so a panel may carry fewer than four.
    auto show = [](const engine::Handle<engine::Text>& label, const std::string& text) {
        if (label) label->text = text;
    };
    // Right for an edited building too: GoCafeSpelAanval writes its ID here as well.
    show(buildingIDText, G::buildingIDattack);
    show(buildingIDText2, G::buildingIDattack);
    show(buildingNameText, G::buildingName);
    show(buildingNameText2, G::buildingName);
    // The type in words: "Post office", not "post_office".
    const std::string type = G::buildingType.empty() ? std::string() : world::readableType(G::buildingType);
    show(buildingTypeText, type);
    show(buildingTypeText2, type);
    show(ownerPropertyText, G::ownerProperty);
    show(ownerPropertyText2, G::ownerProperty);
}
