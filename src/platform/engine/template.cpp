/*
 * Runs a stored builder inside an Engine::Build scope opened for the parent's scene, or for null
 * without a parent. A process-wide map serves lookups by name.
 */
#include "platform/engine/template.hpp"

#include <stdexcept>

#include "platform/engine/engine.hpp"

namespace engine {

GameObject& Template::instantiate(GameObject* parent) const {
    if (!build_) throw std::logic_error("instantiate of an empty template");
    Engine::Build build(parent ? parent->scene() : nullptr);
    return build_(parent);
}

GameObject& Template::instantiate(Vector3 position, Quaternion rotation, GameObject* parent) const {
    if (!build_) throw std::logic_error("instantiate of an empty template");
    Engine::Build build(parent ? parent->scene() : nullptr);
    GameObject& root = build_(parent);
    // World placement replaces the builder's own and is set before build goes out of scope at the
    // return.
    root.transform().setPosition(position);
    root.transform().setRotation(rotation);
    return root;
}

namespace {
std::unordered_map<std::string, Template>& library() {
    static std::unordered_map<std::string, Template> map;
    return map;
}
}  // namespace

void TemplateLibrary::add(std::string name, Template t) {
    // A name already present gets the new template in place of the old one.
    library()[std::move(name)] = std::move(t);
}

const Template* TemplateLibrary::get(std::string_view name) {
    auto it = library().find(std::string(name));
    return it == library().end() ? nullptr : &it->second;
}

void TemplateLibrary::clear() {
    library().clear();
}

}  // namespace engine
