#include "world/ToggleBuildingPanel.hpp"

void ToggleBuildingPanel::update() {
    if (canvasPanel && canvasPanel->enabled() != booleanBuilding) canvasPanel->setEnabled(booleanBuilding);
}

void POICODE2::update() {
    if (BUILDINGCODETEXT && BUILDINGCODETEXT->text != gameObject().name)
        BUILDINGCODETEXT->text = gameObject().name;
}
