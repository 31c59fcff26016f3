#include "world/PanelBuilding.hpp"

#include "platform/engine/input.hpp"
#include "platform/engine/physics.hpp"
#include "world/MapBuilding.hpp"
#include "world/ToggleBuildingPanel.hpp"

void PanelBuilding::update() {
    if (!engine::Input::getMouseButtonDown(0)) return;
    engine::Camera* camera = engine::Camera::main();
    if (!camera) return;
    engine::RaycastHit hit;
    if (!engine::Physics::raycast(camera->screenPointToRay(engine::Input::mousePosition()), hit, kRayLength))
        return;
    if (!hit.gameObject || !world::answersTaps(*hit.gameObject)) return;
    if (auto* panel = hit.gameObject->getComponentInParent<ToggleBuildingPanel>())
        panel->booleanBuilding = !panel->booleanBuilding;
}
