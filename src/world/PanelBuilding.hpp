#pragma once
// Tapping a building on the map: in a frame in which the primary button goes down, a ray from the
// main camera through the pointer (at most 100 units) that hits a collider of a building open to taps
// (tagged "Building", or "InContentPanel" once the nearby search has collected it) flips the floating
// panel of that building. UI lying over the map does not stop the ray, except a control: a press on a
// button is the button's.

#include "platform/engine/engine.hpp"

class PanelBuilding : public engine::Component {
public:
    static constexpr float kRayLength = 100;  // world units

    void update() override;
};
