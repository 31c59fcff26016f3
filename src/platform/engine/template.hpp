#pragma once
// Templates (prefabs): named builders of a hierarchy with its components and their values.
// A copy is built fresh at a position and rotation, optionally under a parent; the components of the
// copy get their creation step once the whole copy is built.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/engine/math.hpp"

namespace engine {

class GameObject;

using TemplateBuilder =
    std::function<GameObject&(GameObject* parent)>;  // makes the root (under parent) and its children

class Template {
public:
    Template() = default;
    explicit Template(TemplateBuilder build) : build_(std::move(build)) {}
    explicit operator bool() const { return static_cast<bool>(build_); }

    GameObject& instantiate(GameObject* parent = nullptr) const;  // at the builder's own local placement
    GameObject& instantiate(Vector3 position, Quaternion rotation,
                            GameObject* parent = nullptr) const;  // world placement

private:
    TemplateBuilder build_;
};

// Templates by name, for scenes that refer to them by name.
class TemplateLibrary {
public:
    static void add(std::string name, Template t);
    static const Template* get(std::string_view name);  // nullptr when unknown
    static void clear();
};

}  // namespace engine
