#pragma once
// Physics queries over colliders (no simulation): rays, sphere overlaps, and picking of objects with
// the pointer.
//
// Colliders are given in their object's local space and follow its world position, rotation and scale
// (a box is oriented with its object; a sphere's radius scales by the largest axis of the scale).
// Only enabled colliders on shown objects take part. A ray that starts inside a collider does not hit
// that collider, as in the well-known engines.

#include <limits>
#include <vector>

#include "platform/engine/camera.hpp"
#include "platform/engine/component.hpp"
#include "platform/engine/math.hpp"
#include "platform/engine/registry.hpp"

namespace engine {

class GameObject;
class Collider;

struct RaycastHit {
    Vector3 point;              // world
    Vector3 normal;             // world, unit, facing the ray
    float distance = 0;         // world units from the ray's origin
    Collider* collider = nullptr;
    GameObject* gameObject = nullptr;  // the collider's object
};

class Collider : public Component, public Registered<Collider> {
public:
    Vector3 center;             // local
    bool isTrigger = false;

    // Nearest entry of the ray within maxDistance (world units).
    virtual bool raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const = 0;
    virtual bool overlapsSphere(Vector3 worldCenter, float radius) const = 0;
    virtual bool containsPoint(Vector3 world) const = 0;
};

class BoxCollider : public Collider {
public:
    Vector3 size = Vector3::one;  // local, full edge lengths
    bool raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const override;
    bool overlapsSphere(Vector3 worldCenter, float radius) const override;
    bool containsPoint(Vector3 world) const override;
};

class SphereCollider : public Collider {
public:
    float radius = 0.5f;          // local
    Vector3 worldCenter() const;
    float worldRadius() const;
    bool raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const override;
    bool overlapsSphere(Vector3 worldCenter, float radius) const override;
    bool containsPoint(Vector3 world) const override;
};

class Physics {
public:
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    // Nearest hit within maxDistance; triggers count when includeTriggers. False when nothing is hit.
    static bool raycast(const Ray& ray, RaycastHit& hit, float maxDistance = kInfinity, bool includeTriggers = true);
    static std::vector<RaycastHit> raycastAll(const Ray& ray, float maxDistance = kInfinity,
                                              bool includeTriggers = true);  // nearest first
    static std::vector<Collider*> overlapSphere(Vector3 center, float radius,
                                                bool includeTriggers = true);  // hierarchy order

    // Pointer picking, in the input step after the UI events: see PointerTarget.
    static void processPointer();
    static void resetPointer();
};

// Pointer events on an object with a collider, for components that also inherit this interface.
// The pointer's ray from Camera::main() (up to its far plane) picks the nearest collider, triggers
// included, unless a UI element is under the pointer. Every enabled PointerTarget component of the
// picked collider's object gets:
// - onMouseEnter / onMouseOver (every frame) / onMouseExit as the pointer comes, stays and goes;
// - onMouseDown when the primary button goes down over it;
// - onMouseDrag every frame while the button is held after such a press, even when the pointer has
//   left it; onMouseUp at release (both to the object pressed), then onMouseUpAsButton when the
//   release is over that same object.
struct PointerTarget {
    virtual ~PointerTarget() = default;
    virtual void onMouseEnter() {}
    virtual void onMouseOver() {}
    virtual void onMouseExit() {}
    virtual void onMouseDown() {}
    virtual void onMouseDrag() {}
    virtual void onMouseUp() {}
    virtual void onMouseUpAsButton() {}
};

}  // namespace engine
