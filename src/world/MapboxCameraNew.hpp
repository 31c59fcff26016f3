#pragma once
// The map's orbiting camera: two touches pinch to zoom, one moving touch turns the view around the
// target, the secondary mouse button pans; rotation and distance glide towards the requested view.
// Its per-frame work is done in the late step, after every other component's update.

#include "platform/engine/engine.hpp"

class MapboxCameraNew : public engine::Component {
public:
    engine::Handle<engine::GameObject> target;  // the point orbited; "Cam Target" is made when missing
    engine::Vector3 targetOffset;               // extra shift, set by panning
    float distance = 5;                         // of a made target in front of the camera
    float maxDistance = 20;
    float minDistance = 0.6f;
    float xSpeed = 5, ySpeed = 5;
    int yMinLimit = -80, yMaxLimit = 80;  // degrees
    float zoomRate = 10;
    float panSpeed = 0.3f;  // not used
    float zoomDampening = 5;

    float xDeg = 0, yDeg = 0;  // degrees
    float currentDistance = 0, desiredDistance = 0;
    engine::Quaternion currentRotation, desiredRotation, rotation;
    engine::Vector3 position;
    engine::Vector2 FirstPosition, SecondPosition, delta;
    engine::Vector3 lastOffset;

    void onEnable() override { Init(); }  // before its first frame and each time it is shown
    void lateUpdate() override;
    void Init();

    // Wraps once by 360 outside [-360, 360], then clamps to [min, max].
    static float ClampAngle(float angle, float min, float max);
};
