/*
 * Reads a building's ID, name and type from its scene object at each call, keeping no copy.
 */
#include "world/MapBuilding.hpp"

#include "platform/map/map_view.hpp"

namespace world {

std::string buildingID(const engine::GameObject& building) {
    return building.name;
}

std::string buildingName(engine::GameObject& building) {
    engine::Text* label = map::firstShownText(building);
    return label ? label->text : std::string();
}

std::string buildingType(const engine::GameObject& building) {
    // Children count from 0, so index 1 is the second.
    engine::GameObject* second = building.child(1);
    return second ? second->name : std::string();
}

}  // namespace world
