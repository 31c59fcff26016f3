#pragma once
// Collects the buildings near the object that carries it (the player) for the nearby list. Every
// frame: the radius value becomes GameData.lv1wsDon; every object tagged "Building" whose squared
// distance is below it (strictly) becomes `closest` and is appended, once, to the surroundingArray of
// the ListControllerSurrounding on the object tagged "ContentPanel"; then `closest` is retagged
// "InContentPanel", which takes it out of later searches (one building per frame), unless it has been
// given another tag since (a cool-down after a lost battle, the mark of a won one).
// The radius value is compared with squared distances: 100 collects buildings closer than 10 units.

#include "platform/engine/engine.hpp"

class ClosestBuilding : public engine::Component {
public:
    static constexpr const char* kContentPanel = "ContentPanel";
    float distance = 1000000;                         // radius value, compared with squared distances
    engine::Handle<engine::GameObject> closest;       // the last building found inside the radius
    engine::Handle<engine::GameObject> contentPanel;  // object tagged "ContentPanel", looked up every frame
    bool searchedOut = false;  // this frame's search ran and found nothing left to collect in the radius

    void update() override;
};
