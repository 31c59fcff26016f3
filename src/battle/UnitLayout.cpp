/*
 * Turns a unit copy into a passive preview, steers a navigation agent and turns a unit on the
 * spot, finding the unit's parts by child position.
 */
#include "battle/UnitLayout.hpp"

#include "battle/AttackingCharController.hpp"
#include "platform/engine/navigation.hpp"

namespace unit {

void makePreview(engine::GameObject& container) {
    if (engine::GameObject* u = unitObject(container)) {
        u->tag = "Untagged";
        if (auto* c = u->getComponent<AttackingCharController>()) c->setEnabled(false);
        if (auto* a = u->getComponent<engine::NavMeshAgent>()) a->setEnabled(false);
    }
    if (engine::GameObject* bar = healthBarObject(container)) bar->setActive(false);
}

float chase(engine::NavMeshAgent& agent, engine::Vector3 goal) {
    agent.setDestination(goal);
    return agent.remainingDistance();
}

void face(engine::Transform& self, engine::Vector3 target) {
    engine::Vector3 at = self.position();
    engine::Vector3 d{target.x - at.x, 0, target.z - at.z};
    // A target straight above or below, or within 0.0001 units on the ground plane, gives no
    // usable direction, so the old rotation stays.
    if (d.sqrMagnitude() > 1e-8f) self.setRotation(engine::Quaternion::lookRotation(d));
}

}  // namespace unit
