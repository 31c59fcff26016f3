/*
 * Converts points between world, view, viewport and screen space, and finds the cameras to draw or
 * pick with. The world-to-viewport path goes through the view and projection matrices, while the
 * way back is computed directly from the field of view or orthographic size, so a change to one
 * must be matched in the other. Screen conversions wrap the viewport ones by scaling with the
 * logical screen size.
 */
#include "platform/engine/camera.hpp"

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.hpp"

namespace engine {

namespace {
Matrix4x4 cameraToWorld(const Camera& c) {
    const Transform& t = c.transform();
    // Unit scale keeps view-space z in world units, which the depth values returned and taken
    // below rely on.
    return Matrix4x4::trs(t.position(), t.rotation(), Vector3::one);
}
}  // namespace

Matrix4x4 Camera::worldToCameraMatrix() const {
    return cameraToWorld(*this).inverse();
}

Matrix4x4 Camera::projectionMatrix() const {
    if (!orthographic) return Matrix4x4::perspective(fieldOfView, aspect(), nearClipPlane, farClipPlane);
    Matrix4x4 r;
    // Maps the view box to -1..1 on the three axes. With orthographicSize 5, y = 5 becomes 1; z =
    // nearClipPlane becomes -1 and z = farClipPlane becomes 1.
    r.at(0, 0) = 1.0f / (orthographicSize * aspect());
    r.at(1, 1) = 1.0f / orthographicSize;
    r.at(2, 2) = 2.0f / (farClipPlane - nearClipPlane);
    r.at(2, 3) = -(farClipPlane + nearClipPlane) / (farClipPlane - nearClipPlane);
    r.at(3, 3) = 1.0f;
    return r;
}

Vector3 Camera::worldToViewportPoint(Vector3 world) const {
    Vector3 view = worldToCameraMatrix().multiplyPoint3x4(world);
    Vector4 clip = projectionMatrix() * Vector4{view.x, view.y, view.z, 1};
    float w = clip.w != 0 ? clip.w : 1e-20f;  // a point in the camera's own plane lands far out
    // Shifts -1..1 to 0..1, so the centre of the view gives 0.5. The z is the view depth, not the
    // clip depth, so viewportToWorldPoint() can take the result back; a negative z lies behind the
    // camera.
    return {(clip.x / w + 1) * 0.5f, (clip.y / w + 1) * 0.5f, view.z};
}

Vector3 Camera::viewportToWorldPoint(Vector3 vp) const {
    float nx = vp.x * 2 - 1, ny = vp.y * 2 - 1;
    Vector3 view;
    if (orthographic) {
        view = {nx * orthographicSize * aspect(), ny * orthographicSize, vp.z};
    } else {
        // At 60 degrees this is tan(30) = 0.577, so the top edge at depth 10 is 5.77 above the
        // axis. At depth 0 all perspective points fall on the camera's position.
        float halfHeight = std::tan(fieldOfView * 0.5f * mathf::kDeg2Rad);  // per unit of depth
        view = {nx * halfHeight * aspect() * vp.z, ny * halfHeight * vp.z, vp.z};
    }
    return cameraToWorld(*this).multiplyPoint3x4(view);
}

Vector3 Camera::screenToViewportPoint(Vector3 s) const {
    return {s.x / kScreenWidth, s.y / kScreenHeight, s.z};
}
Vector3 Camera::viewportToScreenPoint(Vector3 v) const {
    return {v.x * kScreenWidth, v.y * kScreenHeight, v.z};
}

Vector3 Camera::worldToScreenPoint(Vector3 world) const {
    return viewportToScreenPoint(worldToViewportPoint(world));
}
Vector3 Camera::screenToWorldPoint(Vector3 screen) const {
    return viewportToWorldPoint(screenToViewportPoint(screen));
}

Ray Camera::viewportPointToRay(Vector2 vp) const {
    Vector3 nearPoint = viewportToWorldPoint({vp.x, vp.y, nearClipPlane});
    // Orthographic rays are parallel; perspective ones spread, so the direction comes from two
    // points on the same line of sight, one unit of depth apart.
    Vector3 dir = orthographic ? transform().forward()
                               : viewportToWorldPoint({vp.x, vp.y, nearClipPlane + 1}) - nearPoint;
    return {nearPoint, dir.normalized()};
}

Ray Camera::screenPointToRay(Vector2 s) const {
    return viewportPointToRay({s.x / kScreenWidth, s.y / kScreenHeight});
}

Camera* Camera::main() {
    if (!Engine::exists()) return nullptr;
    // Usually one camera qualifies: found among the cameras, without a walk over every object (a map
    // holds hundreds of thousands). Several: the first in creation order, as the tagged objects give it.
    Camera* only = nullptr;
    int qualifying = 0;
    // The count goes up last in the condition, after the other tests have passed, so it counts
    // real candidates and `only` keeps the first one met.
    for (Camera* c : Registered<Camera>::all())
        if (!c->destroyed() && c->isActiveAndEnabled() && !c->gameObject().destroyed() &&
            c->gameObject().tag == "MainCamera" && ++qualifying == 1)
            only = c;
    if (qualifying <= 1) return only;
    for (GameObject* o : Engine::current().findAllWithTag("MainCamera"))
        for (Camera* c : o->getComponents<Camera>())
            if (c->isActiveAndEnabled()) return c;
    return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> out;
    for (Camera* c : Registered<Camera>::all())
        if (c->isActiveAndEnabled()) out.push_back(c);
    std::sort(out.begin(), out.end(), [](Camera* a, Camera* b) {
        if (a->depth != b->depth) return a->depth < b->depth;
        // Breaks ties in depth, since std::sort gives equal elements no fixed order.
        return hierarchyBefore(a->gameObject(), b->gameObject());
    });
    return out;
}

}  // namespace engine
