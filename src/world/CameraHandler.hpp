#pragma once
// Pans its camera over a bounded area and zooms by its field of view: with one finger (or the primary
// button) to pan, two fingers (or the wheel) to zoom. On a device without touch it follows the pointer.

#include "platform/engine/camera.hpp"
#include "platform/engine/engine.hpp"

class CameraHandler : public engine::Component {
public:
    static inline float PanSpeed = 20;
    static inline float ZoomSpeedTouch = 0.1f;
    static inline float ZoomSpeedMouse = 0.5f;
    static inline float BoundsX[2] = {-10, 5};
    static inline float BoundsZ[2] = {-18, -4};
    static inline float ZoomBounds[2] = {10, 85};  // field of view, degrees

    engine::Handle<engine::Camera> cam;
    engine::Vector2 lastPanPosition;
    int panFingerId = 0;
    bool wasZoomingLastFrame = false;
    engine::Vector2 lastZoomPositions[2];

    void awake() override;
    void update() override;

private:
    void HandleTouch();
    void HandleMouse();
    void PanCamera(engine::Vector2 to);
    void ZoomCamera(float offset, float speed);
};
