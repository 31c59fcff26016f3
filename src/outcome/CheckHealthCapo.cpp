/*
 * Shows a popup once the watched object's handle is empty; confirming it destroys the scene object
 * and raises SceneSwitch::Switch.
 */
#include "outcome/CheckHealthCapo.hpp"

#include "startup/SceneSwitch.hpp"

void CheckHealthCapo::update() {
    if (!Capo && PopupCapoKilled) PopupCapoKilled->setActive(true);
}

void CapoKilled::popupvoid() {
    if (scene) engine::destroy(scene.get());
    SceneSwitch::Switch = 1;
}
