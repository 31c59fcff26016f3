/*
 * The flag is static, so the first component to update consumes it for all others.
 */
#include "startup/SceneSwitch.hpp"

void SceneSwitch::update() {
    if (Switch != 1) return;
    if (scene) scene->setActive(true);
    for (engine::GameObject* o : engine::findAllWithTag("delete")) engine::destroy(o);
    Switch = 0;
}
