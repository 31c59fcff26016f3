#pragma once
// Small components of the map view: a camera kept at a height above the terrain at the map centre, a
// camera shifted to fit the screen's shape, objects that face the camera, spin or follow the pointer.

#include "platform/engine/camera.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/physics.hpp"
#include "platform/engine/ui_rect.hpp"
#include "platform/map/map_view.hpp"

// Keeps its reference camera's x and z and puts its y at the terrain elevation that the map reports at
// its centre + _cameraOffset (both in world units: the map's 1 unit is 100 m).
class SetCameraHeight : public engine::Component {
public:
    engine::Handle<map::MapView> _map;                // any map of the scene when unset
    engine::Handle<engine::Camera> _referenceCamera;  // any camera when unset
    float _cameraOffset = 100;

    void start() override;
    void update() override;
};

// Shifts the object from where it started along its own axes by f = 1 - reference aspect / screen
// aspect, scaled per axis by ZoomFactor. A zero reference size does nothing.
class camera_responsive : public engine::Component {
public:
    engine::Vector2 ReferenceResolution;
    engine::Vector3 ZoomFactor = engine::Vector3::one;
    engine::Vector3 OriginPosition;

    void start() override { OriginPosition = transform().position(); }
    void update() override;
};

// Turns the object to face the main camera every frame.
class LookAtCamera : public engine::Component {
public:
    engine::Handle<engine::Camera> mapboxCamera;  // the main camera when unset

    void update() override;

private:
    engine::Vector3 lastTarget_{1e30f, 0, 0}, lastPosition_;  // where it last turned to, and from where
};

// Keeps a screen UI element (pivot in the middle) beside a 3D object as the main camera sees it, clear of
// what the object covers on the screen (its top, foot and collider box): centred above it, else below it,
// else beside it, always inside the screen less `margins` (the bars over it). When the object is too big
// for any of these, the element goes where its control `keepClear` lies over none of the object, so that a
// press on that control does not reach the object through it. Nothing is done while the element's canvas
// is hidden, or while the object lies behind the camera.
class FollowOnScreen : public engine::Component {
public:
    engine::Handle<engine::GameObject> target;
    engine::Handle<engine::Canvas> canvas;  // the canvas it lies on; looked up each frame when unset
    float top = 0;   // world units above the target's position
    float gap = 24;  // logical pixels between the element and the object
    struct Margins {
        float left = 0, right = 0, top = 0, bottom = 0;  // logical pixels
    } margins;
    engine::Handle<engine::GameObject> keepClear;  // a control on the element (a UI element below it)
    float rayLength = 100;                         // world units a press reaches into the map

    void lateUpdate() override;
};

// Spins about the vertical axis at 100 degrees a second.
class Rotate : public engine::Component {
public:
    static constexpr float kDegreesPerSecond = 100;
    engine::Vector3 angle;  // Euler angles, degrees

    void start() override { angle = transform().eulerAngles(); }
    void update() override;
};

// While the pointer drags over the object, the object follows the world point under the pointer at
// `distance` in front of the main camera.
class MouseDrag : public engine::Component, public engine::PointerTarget {
public:
    float distance = 10;  // world units

    void onMouseDrag() override;
};
