/*
 * Works out one visibility from the two state flags every frame and applies it to each handle that
 * is set.
 */
#include "world/VisibilityMapbox.hpp"

#include "state/GlobalVariablesState.hpp"

void VisibilityMapbox::update() {
    bool shown = !GlobalVariablesState::InAttack && !GlobalVariablesState::InDefence;
    for (auto* h : {&mapbox, &player1, &player2})
        if (*h) (*h)->setActive(shown);
}
