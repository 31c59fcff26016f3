/*
 * booleanBuilding is the state and the canvas follows it: other code sets the flag, and update
 * touches the canvas only when the two differ. BuildingPanelsCloser clears the flags of all open
 * panels at once.
 */
#include "world/ToggleBuildingPanel.hpp"

#include "state/GlobalVariablesState.hpp"

void ToggleBuildingPanel::update() {
    if (canvasPanel && canvasPanel->enabled() != booleanBuilding) canvasPanel->setEnabled(booleanBuilding);
}

void POICODE2::update() {
    if (BUILDINGCODETEXT && BUILDINGCODETEXT->text != gameObject().name)
        BUILDINGCODETEXT->text = gameObject().name;
}

void BuildingPanelsCloser::update() {
    bool away = GlobalVariablesState::InAttack || GlobalVariablesState::InDefence;
    // Only the change from map to away closes panels; away_ holds last frame's answer.
    if (away && !away_)
        for (ToggleBuildingPanel* panel : ToggleBuildingPanel::all()) {
            if (panel->destroyed() || !panel->booleanBuilding) continue;
            panel->booleanBuilding = false;
            // The canvas is switched off here too, so closing does not depend on whether the
            // panel's own update has already run in this frame.
            if (panel->canvasPanel) panel->canvasPanel->setEnabled(false);
        }
    away_ = away;
}
