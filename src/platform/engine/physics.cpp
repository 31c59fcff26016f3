/*
 * Answers ray, sphere and point queries against box and sphere colliders, and turns the pointer's
 * position into events on the object under it. A query on Physics goes over a copy of the collider
 * registry, skips disabled ones and, when asked, triggers, and leaves the geometry to each
 * collider's own method. Physics::raycast() and raycastAll() normalize the ray first, because the
 * colliders treat its parameter t as a world distance. processPointer() uses the same raycast()
 * and remembers the hovered and pressed objects between calls.
 */
#include "platform/engine/physics.hpp"

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.hpp"
#include "platform/engine/input.hpp"
#include "platform/engine/ui_event_system.hpp"

namespace engine {

namespace {

template <class F>
void forEachCollider(bool includeTriggers, F fn) {
    std::vector<Collider*> live = Registered<Collider>::all(); // fn may add or destroy colliders
    for (Collider* c : live)
        if (c->isActiveAndEnabled() && (includeTriggers || !c->isTrigger)) fn(*c);
}

// Local axes of an object's placement in the world: unit directions and their lengths.
struct Axes {
    Vector3 dir[3];
    float length[3];
};

Axes axesOf(const Matrix4x4& m) {
    Axes a;
    Vector3 unit[3] = {Vector3::right, Vector3::up, Vector3::forward};
    for (int i = 0; i < 3; ++i) {
        Vector3 v = m.multiplyVector(unit[i]);
        a.length[i] = v.magnitude();
        a.dir[i] = v.normalized();
    }
    return a;
}

// Solves |oc + t * direction| = r for the nearer t. The direction must be a unit vector, since the
// quadratic's leading factor is taken as 1. With the centre 5 ahead and r = 1, b is -5, c2 is 24
// and disc is 1, so t = 5 - 1 = 4.
bool sphereRay(Vector3 c, float r, const Ray& ray, float maxDistance, float& t) {
    Vector3 oc = ray.origin - c;
    float c2 = Vector3::dot(oc, oc) - r * r;
    if (c2 <= 0) return false;  // starts inside
    float b = Vector3::dot(oc, ray.direction);
    float disc = b * b - c2;
    if (disc < 0 || b > 0) return false;  // misses, or points away
    t = -b - std::sqrt(disc);
    return t >= 0 && t <= maxDistance;
}

}  // namespace

// ---- BoxCollider ----

bool BoxCollider::raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const {
    Matrix4x4 toWorld = transform().localToWorld();
    Matrix4x4 toLocal = toWorld.inverse();
    Vector3 o = toLocal.multiplyPoint3x4(ray.origin);
    Vector3 d = toLocal.multiplyVector(ray.direction);  // not unit: the ray's t stays a world distance
    if (d.sqrMagnitude() == 0) return false;            // a flattened box (zero scale)
    float lo[3] = {center.x - size.x / 2, center.y - size.y / 2, center.z - size.z / 2};
    float hi[3] = {center.x + size.x / 2, center.y + size.y / 2, center.z + size.z / 2};
    float oa[3] = {o.x, o.y, o.z}, da[3] = {d.x, d.y, d.z};
    // The ray is cut against the three pairs of faces in local space. tNear is the last entry and
    // tFar the first exit, and the box is missed once tNear passes tFar. For a unit box at the
    // origin and a ray from z = -5 along +z, t1 = 4.5 and t2 = 5.5, so it enters at 4.5 through
    // the low z face.
    float tNear = -Physics::kInfinity, tFar = Physics::kInfinity;
    int axis = -1;
    float side = 0;
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to this pair of faces never crosses them. It misses when it runs outside
        // them, and otherwise they set no limit; skipping them also avoids a division by zero.
        if (da[i] == 0) {
            if (oa[i] < lo[i] || oa[i] > hi[i]) return false;
            continue;
        }
        float t1 = (lo[i] - oa[i]) / da[i], t2 = (hi[i] - oa[i]) / da[i];
        float s = -1;  // entering through the low face
        if (t1 > t2) {
            std::swap(t1, t2);
            s = 1;
        }
        // The comparison is strict, so a ray that enters exactly on an edge or corner gets the
        // normal of the earlier axis.
        if (t1 > tNear) {
            tNear = t1;
            axis = i;
            side = s;
        }
        tFar = std::min(tFar, t2);
        if (tNear > tFar) return false;
    }
    if (axis < 0 || tNear < 0 || tNear > maxDistance) return false;  // behind, inside, or too far
    Vector3 n{axis == 0 ? side : 0, axis == 1 ? side : 0, axis == 2 ? side : 0};
    hit.distance = tNear;
    hit.point = ray.getPoint(tNear);
    // Normals go through the transpose of the inverse matrix. With the plain matrix they would
    // tilt off the surface under uneven scale.
    hit.normal = toLocal.transpose().multiplyVector(n).normalized();
    hit.collider = const_cast<BoxCollider*>(this);
    hit.gameObject = &gameObject();
    return true;
}

// Finds the point of the box nearest to c by clamping the offset along each box axis, then
// compares distances. With a half size of 0.5 and a scale of 2, h is 1; a centre 3 away along that
// axis clamps to 1, which leaves a gap of 2, so a radius of 2 just touches.
bool BoxCollider::overlapsSphere(Vector3 c, float radius) const {
    Matrix4x4 m = transform().localToWorld();
    Vector3 boxCenter = m.multiplyPoint3x4(center);
    Axes a = axesOf(m);
    float half[3] = {size.x / 2, size.y / 2, size.z / 2};
    Vector3 closest = boxCenter;
    for (int i = 0; i < 3; ++i) {
        float h = std::fabs(half[i]) * a.length[i];
        float along = std::clamp(Vector3::dot(c - boxCenter, a.dir[i]), -h, h);
        closest += a.dir[i] * along;
    }
    return (closest - c).sqrMagnitude() <= radius * radius;
}

// The test is done in local space, where the sizes apply without the object's scale or rotation.
bool BoxCollider::containsPoint(Vector3 world) const {
    Vector3 p = transform().inverseTransformPoint(world) - center;
    return std::fabs(p.x) <= std::fabs(size.x) / 2 && std::fabs(p.y) <= std::fabs(size.y) / 2 &&
           std::fabs(p.z) <= std::fabs(size.z) / 2;
}

// ---- SphereCollider ----

Vector3 SphereCollider::worldCenter() const {
    return transform().transformPoint(center);
}

// A radius of 0.5 under scale (1, -3, 2) becomes 1.5; taking absolute values keeps a mirrored
// object from giving a negative radius.
float SphereCollider::worldRadius() const {
    Vector3 s = transform().lossyScale();
    return radius * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
}

bool SphereCollider::raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const {
    Vector3 c = worldCenter();
    float t;
    if (!sphereRay(c, worldRadius(), ray, maxDistance, t)) return false;
    hit.distance = t;
    hit.point = ray.getPoint(t);
    hit.normal = (hit.point - c).normalized();
    hit.collider = const_cast<SphereCollider*>(this);
    hit.gameObject = &gameObject();
    return true;
}

bool SphereCollider::overlapsSphere(Vector3 c, float r) const {
    float sum = worldRadius() + r;
    return (worldCenter() - c).sqrMagnitude() <= sum * sum;
}

bool SphereCollider::containsPoint(Vector3 world) const {
    float r = worldRadius();
    return (world - worldCenter()).sqrMagnitude() <= r * r;
}

// ---- Physics ----

bool Physics::raycast(const Ray& ray, RaycastHit& hit, float maxDistance, bool includeTriggers) {
    bool found = false;
    Ray r{ray.origin, ray.direction.normalized()};
    forEachCollider(includeTriggers, [&](Collider& c) {
        RaycastHit h;
        // Once something is hit, the search distance shrinks to that hit. Of two colliders at an
        // equal distance the one registered first wins, and hit stays untouched when nothing is
        // found.
        if (c.raycast(r, found ? std::min(maxDistance, hit.distance) : maxDistance, h) &&
            (!found || h.distance < hit.distance)) {
            hit = h;
            found = true;
        }
    });
    return found;
}

std::vector<RaycastHit> Physics::raycastAll(const Ray& ray, float maxDistance, bool includeTriggers) {
    std::vector<RaycastHit> out;
    Ray r{ray.origin, ray.direction.normalized()};
    forEachCollider(includeTriggers, [&](Collider& c) {
        RaycastHit h;
        if (c.raycast(r, maxDistance, h)) out.push_back(h);
    });
    // A stable sort keeps hits at equal distances in the order the colliders were registered.
    std::stable_sort(out.begin(), out.end(),
                     [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return out;
}

std::vector<Collider*> Physics::overlapSphere(Vector3 center, float radius, bool includeTriggers) {
    std::vector<Collider*> out;
    forEachCollider(includeTriggers, [&](Collider& c) {
        if (c.overlapsSphere(center, radius)) out.push_back(&c);
    });
    return out;
}

// ---- Pointer picking ----

namespace {

struct Picking {
    Handle<GameObject> hovered;
    Handle<GameObject> pressed;
};

Picking& picking() {
    static Picking p;
    return p;
}

template <class F>
void sendTo(const Handle<GameObject>& target, F call) {
    GameObject* o = target.get();
    if (!o) return;
    // The targets are gathered as handles before any call, because a handler may change the
    // component list or destroy things. Each one is looked up and checked again just before its
    // turn.
    std::vector<Handle<Component>> list;
    for (auto& c : o->components())
        if (dynamic_cast<PointerTarget*>(c.get())) list.emplace_back(c.get());
    for (auto& h : list)
        if (Component* c = h.get(); c && c->isActiveAndEnabled()) call(*dynamic_cast<PointerTarget*>(c));
}

}  // namespace

void Physics::processPointer() {
    Picking& p = picking();
    Handle<GameObject> under;
    Camera* cam = Camera::main();
    if (cam && !EventSystem::isPointerOverUi()) {
        RaycastHit hit;
        if (raycast(cam->screenPointToRay(Input::mousePosition()), hit, cam->farClipPlane, true))
            under = Handle<GameObject>(hit.gameObject);
    }

    if (!(under == p.hovered)) {
        // The new state is stored before the handlers run, and the old object hears of the exit
        // before the new one hears of the entry.
        Handle<GameObject> old = p.hovered;
        p.hovered = under;
        sendTo(old, [](PointerTarget& t) { t.onMouseExit(); });
        sendTo(under, [](PointerTarget& t) { t.onMouseEnter(); });
    }
    sendTo(p.hovered, [](PointerTarget& t) { t.onMouseOver(); });

    if (Input::getMouseButtonDown(0)) {
        // A press over nothing stores an empty handle, so dragging onto an object later sends it
        // no drag or release events.
        p.pressed = under;
        sendTo(p.pressed, [](PointerTarget& t) { t.onMouseDown(); });
    } else if (Input::getMouseButton(0)) {
        sendTo(p.pressed, [](PointerTarget& t) { t.onMouseDrag(); });
    }
    // A separate test rather than another else, so a press and a release reported in the same
    // frame both get through. The stored press is cleared before the handlers run.
    if (Input::getMouseButtonUp(0) && p.pressed) {
        Handle<GameObject> pressed = p.pressed;
        p.pressed = {};
        sendTo(pressed, [](PointerTarget& t) { t.onMouseUp(); });
        if (pressed == under) sendTo(pressed, [](PointerTarget& t) { t.onMouseUpAsButton(); });
    }
}

// Forgets both objects silently: no exit or release event is sent.
void Physics::resetPointer() {
    picking() = Picking{};
}

}  // namespace engine
