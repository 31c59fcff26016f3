/*
 * Reads a building's identity from its scene object at each call and keeps no copy, so renaming
 * the object, reordering its children or changing its tag changes the answers.
 */
#include "world/MapBuilding.hpp"

#include "platform/map/map_view.hpp"

namespace world {

bool answersTaps(const engine::GameObject& building) {
    return building.tag == kTagBuilding || building.tag == kTagInContentPanel;
}

std::string buildingID(const engine::GameObject& building) {
    return building.name;
}

std::string buildingName(engine::GameObject& building) {
    engine::Text* label = map::firstShownText(building);
    return label ? label->text : std::string();
}

std::string buildingType(const engine::GameObject& building) {
    engine::GameObject* second = building.child(1);
    return second ? second->name : std::string();
}

std::string readableType(const std::string& type) {
    if (type.empty() || type == "yes") return "Building";
    std::string out = type;
    for (char& c : out)
        if (c == '_' || c == ';') c = ' ';
    // The empty type has returned above, so out[0] exists. Only a first letter from a to z is
    // raised: "fast_food;cafe" gives "Fast food cafe", "_shop" gives " shop".
    if (out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

}  // namespace world
