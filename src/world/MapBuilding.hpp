#pragma once
// What a map building is to the game, read from its scene object: its ID is the object's name, its
// name the text of its first shown label (the object first, then its descendants depth first), its
// type the name of its second child. Its tag is its place in the selection lifecycle.

#include <string>

#include "platform/engine/engine.hpp"

namespace world {

inline constexpr const char* kTagBuilding = "Building";              // on the map, can be tapped and found
inline constexpr const char* kTagInContentPanel = "InContentPanel";  // already collected for the nearby list
inline constexpr const char* kTagWachten = "Wachten";                // resting after a lost attack

// A building a tap opens: one on the map ("Building") or one the nearby search has collected
// ("InContentPanel"). A resting building ("Wachten") and a won one keep to themselves.
bool answersTaps(const engine::GameObject& building);

std::string buildingID(const engine::GameObject& building);
std::string buildingName(engine::GameObject& building);        // empty when it shows no label
std::string buildingType(const engine::GameObject& building);  // empty when it has no second child
// A type as a player reads it: "post_office" is "Post office", "building" (and a bare "yes") "Building".
std::string readableType(const std::string& type);

}  // namespace world
