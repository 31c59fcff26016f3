/*
 * Copies the chosen building's facts from the shared state into two sets of labels on each frame,
 * so the labels follow a new choice without being told. Labels left empty are skipped.
 */
#include "world/BuildingData.hpp"

#include "state/GlobalVariablesState.hpp"

void BuildingData::update() {
    using G = GlobalVariablesState;
    auto show = [](const engine::Handle<engine::Text>& label, const std::string& text) {
        if (label) label->text = text;
    };
    show(buildingIDText, G::buildingIDattack);
    show(buildingIDText2, G::buildingIDattack);
    show(buildingNameText, G::buildingName);
    show(buildingNameText2, G::buildingName);
    show(buildingTypeText, G::buildingType);
    show(buildingTypeText2, G::buildingType);
    show(ownerPropertyText, G::ownerProperty);
    show(ownerPropertyText2, G::ownerProperty);
}
