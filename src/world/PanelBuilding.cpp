/*
 * Passes a press through a chain of tests, each of which can drop it, and flips the flag of the
 * building that is left; ToggleBuildingPanel sets the canvas from that flag.
 */
#include "world/PanelBuilding.hpp"

#include "platform/engine/input.hpp"
#include "platform/engine/physics.hpp"
#include "platform/engine/ui_controls.hpp"
#include "platform/engine/ui_event_system.hpp"
#include "world/MapBuilding.hpp"
#include "world/ToggleBuildingPanel.hpp"

void PanelBuilding::update() {
    if (!engine::Input::getMouseButtonDown(0)) return;
    engine::Camera* camera = engine::Camera::main();
    if (!camera) return;
    // A press on a control (the hub's, or a panel's) is the control's, not the building's under it.
    if (engine::GameObject* ui = engine::EventSystem::raycast(engine::Input::mousePosition()))
        if (ui->getComponentInParent<engine::Button>()) return;
    engine::RaycastHit hit;
    if (!engine::Physics::raycast(camera->screenPointToRay(engine::Input::mousePosition()), hit, kRayLength))
        return;
    if (!hit.gameObject || !world::answersTaps(*hit.gameObject)) return;
    // The collider may lie on a child of the panel's object, so the parents are searched too. A
    // second tap closes what the first opened.
    if (auto* panel = hit.gameObject->getComponentInParent<ToggleBuildingPanel>())
        panel->booleanBuilding = !panel->booleanBuilding;
}
