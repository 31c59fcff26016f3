#pragma once
// The layout of a battle unit: the unit container (root of a placed copy), the unit object (child 0:
// battle tag, controller, navigation agent), the model (child 0 of the unit object: animator, hit
// operations) and the health-bar object (child 1 of the container).

#include "platform/engine/engine.hpp"
#include "platform/engine/navigation.hpp"

namespace unit {

inline engine::GameObject* unitObject(engine::GameObject& container) {
    return container.child(0);
}
inline engine::GameObject* model(engine::GameObject& unitObject) {
    return unitObject.child(0);
}
inline engine::GameObject* healthBarObject(engine::GameObject& container) {
    return container.child(1);
}
// The container of a unit object: its parent.
inline engine::GameObject* containerOf(engine::GameObject& unitObject) {
    return unitObject.parent();
}

// Makes a copy of an attacking template a card's preview: untagged, controller and agent off, bar
// hidden, so it never becomes an active unit.
void makePreview(engine::GameObject& container);

// Sets the agent's destination to goal and returns the remaining path distance along it.
float chase(engine::NavMeshAgent& agent, engine::Vector3 goal);

// Turns `self` about the vertical axis to face `target`.
void face(engine::Transform& self, engine::Vector3 target);

}  // namespace unit
