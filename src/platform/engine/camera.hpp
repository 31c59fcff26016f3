#pragma once
// Camera: a view of the world for drawing and for picking with the pointer.
//
// Left-handed like the world: the camera looks along its object's +z (forward), x right, y up. The
// object's scale is ignored. The aspect is that of the logical screen (ui_screen.hpp).
// Screen points are logical pixels (origin bottom-left, y up) with z = the distance in front of the
// camera along its view axis, in world units; viewport points are the same with x, y in 0..1.

#include <vector>

#include "platform/engine/component.hpp"
#include "platform/engine/math.hpp"
#include "platform/engine/registry.hpp"
#include "platform/engine/ui_screen.hpp"

namespace engine {

struct Ray {
    Vector3 origin;
    Vector3 direction;  // unit length
    Vector3 getPoint(float distance) const { return origin + direction * distance; }
};

class Camera : public Component, public Registered<Camera> {
public:
    float fieldOfView = 60;        // degrees, full vertical angle (perspective) [Limits: 0 < value < 180]
    float nearClipPlane = 0.3f;    // world units in front of the camera [Limits: > 0]
    float farClipPlane = 1000;     // world units [Limits: > nearClipPlane]
    bool orthographic = false;
    float orthographicSize = 5;    // half the view's height in world units (orthographic)
    Color backgroundColor = Color::rgb(49, 77, 121);  // what the renderer clears to
    float depth = 0;               // drawing order among shown cameras: lower first

    float aspect() const { return kScreenAspect; }

    Matrix4x4 worldToCameraMatrix() const;       // the view matrix (world to view space, +z forward)
    Matrix4x4 projectionMatrix() const;          // view to clip space (see Matrix4x4::perspective)
    Matrix4x4 viewProjectionMatrix() const { return projectionMatrix() * worldToCameraMatrix(); }

    Vector3 worldToScreenPoint(Vector3 world) const;     // x, y logical pixels; z distance along the view axis
    Vector3 screenToWorldPoint(Vector3 screen) const;    // screen x, y and distance z in front of the camera
    Vector3 worldToViewportPoint(Vector3 world) const;   // x, y in 0..1 inside the view; z as above
    Vector3 viewportToWorldPoint(Vector3 viewport) const;
    Vector3 screenToViewportPoint(Vector3 screen) const;
    Vector3 viewportToScreenPoint(Vector3 viewport) const;
    Ray screenPointToRay(Vector2 screen) const;          // from the near plane through the point
    Ray viewportPointToRay(Vector2 viewport) const;

    // The first shown, enabled camera on an object tagged "MainCamera"; nullptr when there is none.
    static Camera* main();
    // Every shown, enabled camera, ordered by depth (then hierarchy order).
    static std::vector<Camera*> allCameras();
};

}  // namespace engine
