/*
 * Keeps the object tree and the poses derived from it. World values are worked out by walking up
 * the parents on each call and nothing is cached, so a changed local value shows at once in the
 * objects below. Reparenting edits the child or root lists, the scene pointers and, on request,
 * the local pose, then passes the shown state down, telling the engine only about objects whose
 * state really changed.
 */
#include "platform/engine/object.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "platform/engine/engine.hpp"

namespace engine {

// ---- Transform ----

Transform* Transform::parent() const {
    GameObject* p = owner_.parent();
    return p ? &p->transform() : nullptr;
}

Matrix4x4 Transform::localToWorld() const {
    Matrix4x4 local = Matrix4x4::trs(localPosition, localRotation, localScale);
    if (const Transform* p = parent()) return p->localToWorld() * local;
    return local;
}

// The object's own rotation and scale do not enter: they turn and size what hangs below it, not
// its own origin.
Vector3 Transform::position() const {
    if (const Transform* p = parent()) return p->localToWorld().multiplyPoint3x4(localPosition);
    return localPosition;
}

void Transform::setPosition(Vector3 world) {
    if (const Transform* p = parent())
        localPosition = p->worldToLocal().multiplyPoint3x4(world);
    else
        localPosition = world;
}

Quaternion Transform::rotation() const {
    if (const Transform* p = parent()) return p->rotation() * localRotation;
    return localRotation;
}

// From world = parent * local follows local = inverse(parent) * world; the order matters since
// rotations do not commute.
void Transform::setRotation(Quaternion world) {
    if (const Transform* p = parent())
        localRotation = (p->rotation().inverse() * world).normalized();
    else
        localRotation = world;
}

Vector3 Transform::lossyScale() const {
    Vector3 s = localScale;
    for (const Transform* p = parent(); p; p = p->parent()) s = Vector3::scale(s, p->localScale);
    return s;
}

void Transform::translate(Vector3 delta) {
    setPosition(position() + delta);
}

void Transform::rotate(Vector3 eulerDegrees) {
    localRotation = (localRotation * Quaternion::euler(eulerDegrees)).normalized();
}

void Transform::lookAt(Vector3 worldTarget, Vector3 worldUp) {
    Vector3 dir = worldTarget - position();
    if (dir.sqrMagnitude() < 1e-12f) return;
    setRotation(Quaternion::lookRotation(dir, worldUp));
}

// ---- GameObject ----

GameObject::GameObject(std::string objectName) : name(std::move(objectName)) {}

GameObject::~GameObject() = default;

void GameObject::attach(std::unique_ptr<Component> component) {
    // Taken before the move empties the pointer. Owner and slot are set before the engine is told,
    // so registration sees them filled in.
    Component& c = *component;
    c.owner_ = this;
    c.slot_ = componentSlots().add(&c);
    components_.push_back(std::move(component));
    Engine::current().registerComponent(c);
}

void GameObject::setActive(bool shown) {
    if (activeSelf_ == shown || destroyed_) return;
    activeSelf_ = shown;
    // A root counts as having a shown parent. Under a hidden parent only the own flag changes, and
    // it takes effect once the parent is shown.
    refreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

void GameObject::refreshActive(bool parentActive) {
    bool now = parentActive && activeSelf_;
    // No change here means none below, since a child's state depends on this one and its own flag.
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    Engine::current().notifyActiveChanged(*this);
    // The copy keeps the loop valid if a notification further down changes children_.
    for (GameObject* c : std::vector<GameObject*>(children_)) c->refreshActive(now);
}

GameObject* GameObject::child(std::size_t index) const {
    return index < children_.size() ? children_[index] : nullptr;
}

GameObject* GameObject::find(std::string_view path) const {
    const GameObject* at = this;
    while (!path.empty() && at) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        // Skips empty parts, so "/a//b" finds the same as "a/b". There is no backtracking: at each
        // level the first child of that name is taken, even if a later namesake holds the rest of
        // the path.
        if (part.empty()) continue;
        const GameObject* next = nullptr;
        for (GameObject* c : at->children_)
            if (c->name == part) {
                next = c;
                break;
            }
        at = next;
    }
    return const_cast<GameObject*>(at == this ? nullptr : at);
}

bool GameObject::isChildOf(const GameObject& ancestor) const {
    for (const GameObject* o = this; o; o = o->parent_)
        if (o == &ancestor) return true;
    return false;
}

void GameObject::setParent(GameObject* newParent, bool keepWorldPosition) {
    if (destroyed_ || newParent == parent_) return;
    // Also catches newParent == this; a cycle would make the walks up the parents endless.
    if (newParent && newParent->isChildOf(*this)) {
        spdlog::error("cannot make '{}' a child of its own descendant '{}'", name, newParent->name);
        return;
    }
    // Read while the old parent is still linked, as the world values depend on it.
    Vector3 worldPos = transform_.position();
    Quaternion worldRot = transform_.rotation();
    Vector3 worldScale = transform_.lossyScale();

    auto& oldList = parent_ ? parent_->children_ : scene_->roots_;
    oldList.erase(std::remove(oldList.begin(), oldList.end(), this), oldList.end());
    parent_ = newParent;
    if (newParent) {
        newParent->children_.push_back(this);
        if (newParent->scene_ != scene_) {
            // The whole subtree moves to the parent's scene.
            std::vector<GameObject*> stack{this};
            while (!stack.empty()) {
                GameObject* o = stack.back();
                stack.pop_back();
                o->scene_ = newParent->scene_;
                for (auto* c : o->children_) stack.push_back(c);
            }
        }
    } else {
        scene_->roots_.push_back(this);
    }
    if (keepWorldPosition) {
        transform_.setPosition(worldPos);
        transform_.setRotation(worldRot);
        Vector3 ps = newParent ? newParent->transform_.lossyScale() : Vector3::one;
        // A parent scale of 0 cannot be divided out, so the world value is used as it is;
        // otherwise world 6 under parent 2 gives local 3.
        auto safeDiv = [](float a, float b) { return b == 0 ? a : a / b; };
        transform_.localScale = {safeDiv(worldScale.x, ps.x), safeDiv(worldScale.y, ps.y),
                                 safeDiv(worldScale.z, ps.z)};
    }
    refreshActive(newParent ? newParent->activeInHierarchy_ : true);
}

std::size_t GameObject::siblingIndex() const {
    const auto& list = parent_ ? parent_->children_ : scene_->roots_;
    return static_cast<std::size_t>(std::find(list.begin(), list.end(), this) - list.begin());
}

void GameObject::setAsLastSibling() {
    auto& list = parent_ ? parent_->children_ : scene_->roots_;
    auto it = std::find(list.begin(), list.end(), this);
    // Moving B turns [A, B, C, D] into [A, C, D, B]; the others keep their order.
    if (it != list.end()) std::rotate(it, it + 1, list.end());
}

void GameObject::setAsFirstSibling() {
    auto& list = parent_ ? parent_->children_ : scene_->roots_;
    auto it = std::find(list.begin(), list.end(), this);
    // Moving C turns [A, B, C, D] into [C, A, B, D].
    if (it != list.end()) std::rotate(list.begin(), it, it + 1);
}

}  // namespace engine
