/*
 * Closes the older defence view; without a linked view, only the switch is set.
 */
#include "defence/SaveDefence.hpp"

#include "startup/SceneSwitch.hpp"

void SaveDefence::popupvoid() {
    SceneSwitch::Switch = 1;
    if (Verdediging) engine::destroy(Verdediging.get());
}
