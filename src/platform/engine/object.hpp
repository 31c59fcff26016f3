#pragma once
// GameObject: a named, tagged node of a scene with a transform, ordered children and components.
// Objects are owned by the engine; code keeps Handle<GameObject> where an object may die.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.hpp"
#include "platform/engine/handle.hpp"
#include "platform/engine/math.hpp"

namespace engine {

class Scene;
class GameObject;

// Position, rotation and scale of an object relative to its parent (left-handed, y up).
class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    Vector3 localPosition;     // relative to the parent
    Quaternion localRotation;  // relative to the parent
    Vector3 localScale = Vector3::one;

    Vector3 position() const;  // world position
    void setPosition(Vector3 world);
    Quaternion rotation() const;  // world rotation
    void setRotation(Quaternion world);
    Vector3 localEulerAngles() const { return localRotation.eulerAngles(); }
    void setLocalEulerAngles(Vector3 degrees) { localRotation = Quaternion::euler(degrees); }
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void setEulerAngles(Vector3 degrees) { setRotation(Quaternion::euler(degrees)); }
    Vector3 lossyScale() const;  // world scale, ignoring shear

    Vector3 forward() const { return rotation() * Vector3::forward; }
    Vector3 right() const { return rotation() * Vector3::right; }
    Vector3 up() const { return rotation() * Vector3::up; }

    Matrix4x4 localToWorld() const;
    Matrix4x4 worldToLocal() const { return localToWorld().inverse(); }
    Vector3 transformPoint(Vector3 local) const { return localToWorld().multiplyPoint3x4(local); }
    Vector3 inverseTransformPoint(Vector3 world) const { return worldToLocal().multiplyPoint3x4(world); }

    void translate(Vector3 delta);      // in world space
    void rotate(Vector3 eulerDegrees);  // about the object's own axes
    void lookAt(Vector3 worldTarget, Vector3 worldUp = Vector3::up);

    GameObject& gameObject() const { return owner_; }
    Transform* parent() const;

private:
    GameObject& owner_;
};

class GameObject {
public:
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject();

    std::string name;
    std::string tag = "Untagged";

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Scene* scene() const { return scene_; }
    SlotId slotId() const { return slot_; }
    bool destroyed() const { return destroyed_; }

    // Shown/hidden: the own flag, and whether this object and every parent are shown.
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool shown);

    // Hierarchy.
    GameObject* parent() const { return parent_; }
    void setParent(GameObject* parent,
                   bool keepWorldPosition = true);  // nullptr makes it a root of its scene
    std::size_t childCount() const { return children_.size(); }
    GameObject* child(std::size_t index) const;  // nullptr when out of range
    const std::vector<GameObject*>& children() const { return children_; }
    GameObject* find(std::string_view path) const;  // by child names, "a/b/c"; nullptr when absent
    std::size_t siblingIndex() const;
    void setAsLastSibling();
    void setAsFirstSibling();
    bool isChildOf(const GameObject& ancestor) const;  // true for itself too

    // Components.
    template <class T, class... Args>
    T& addComponent(Args&&... args) {
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *owned;
        attach(std::move(owned));
        return ref;
    }
    template <class T>
    T* getComponent() const {
        for (auto& c : components_)
            if (!c->destroyed())
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (!c->destroyed())
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    // First T on this object or below it, depth first; hidden objects only when includeHidden.
    template <class T>
    T* getComponentInChildren(bool includeHidden = false) const {
        if (!includeHidden && !activeInHierarchy_) return nullptr;
        if (auto* t = getComponent<T>()) return t;
        for (auto* c : children_)
            if (auto* t = c->getComponentInChildren<T>(includeHidden)) return t;
        return nullptr;
    }
    template <class T>
    void getComponentsInChildren(std::vector<T*>& out, bool includeHidden = false) const {
        if (!includeHidden && !activeInHierarchy_) return;
        for (auto* t : getComponents<T>()) out.push_back(t);
        for (auto* c : children_) c->getComponentsInChildren<T>(out, includeHidden);
    }
    template <class T>
    T* getComponentInParent() const {
        for (const GameObject* o = this; o; o = o->parent_)
            if (auto* t = o->getComponent<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

private:
    friend class Engine;
    friend class Scene;
    friend class SceneManager;
    explicit GameObject(std::string objectName);
    void attach(std::unique_ptr<Component> component);
    void refreshActive(bool parentActive);

    Transform transform_{*this};
    Scene* scene_ = nullptr;
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
    SlotId slot_{};
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool destroyed_ = false;
    bool keepOnLoad_ = false;
};

}  // namespace engine
