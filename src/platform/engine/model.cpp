/*
 * Picks the material a primitive is drawn with and assembles models from such primitives. The
 * builder keeps one Renderer on the root and points its parts at it, so a look is found on demand:
 * part, renderer, slot index. A material put in a slot therefore shows at the next lookup without
 * touching the parts.
 */
#include "platform/engine/model.hpp"

#include "platform/engine/engine.hpp"
#include "platform/engine/object.hpp"

namespace engine {

MaterialRef makeMaterial(std::string name, Color color, bool shaded) {
    auto m = std::make_shared<Material>();
    m->name = std::move(name);
    m->color = color;
    m->shaded = shaded;
    return m;
}

void Renderer::setMaterial(MaterialRef m) {
    if (materials.empty())
        materials.push_back(std::move(m));
    else
        materials[0] = std::move(m);
}

void Renderer::setMaterials(const MaterialRef& m) {
    for (auto& slot : materials) slot = m;
}

Renderer* MeshPart::findRenderer() const {
    // An explicit renderer wins; otherwise the search up the parents runs on each call, so
    // reparenting can change the look.
    if (Renderer* r = renderer.get()) return r;
    return gameObject().getComponentInParent<Renderer>();
}

const Material* MeshPart::material() const {
    const Renderer* r = findRenderer();
    // With 3 slots, 0 to 2 pass while -1 and 3 give nullptr. The cast keeps the comparison signed.
    if (!r || slot < 0 || slot >= static_cast<int>(r->materials.size())) return nullptr;
    return r->materials[slot].get();
}

bool MeshPart::drawable() const {
    if (destroyed() || !isActiveAndEnabled()) return false;
    const Renderer* r = findRenderer();
    if (!r || !r->isActiveAndEnabled()) return false;
    const Material* m = material();
    return m && m->color.a > 0;
}

ModelBuilder::ModelBuilder(GameObject& root, std::vector<MaterialRef> slots) : root_(root) {
    renderer_ = root.getComponent<Renderer>();
    if (!renderer_) renderer_ = &root.addComponent<Renderer>();
    // A Renderer already on the root loses its old slots, which also changes parts already drawn
    // from it.
    renderer_->materials = std::move(slots);
}

GameObject& ModelBuilder::part(std::string name, PrimitiveShape shape, Vector3 size, Vector3 at, int slot,
                               GameObject* parent) {
    GameObject& o = createObject(std::move(name), parent ? parent : &root_);
    o.transform().localPosition = at;
    auto& p = o.addComponent<MeshPart>();
    p.shape = shape;
    p.size = size;
    p.slot = slot;
    // Set explicitly so that a Renderer on an object between the part and the root can't take
    // over.
    p.renderer = renderer_;
    return o;
}

GameObject& ModelBuilder::box(std::string name, Vector3 size, Vector3 at, int slot, GameObject* parent) {
    return part(std::move(name), PrimitiveShape::Box, size, at, slot, parent);
}

GameObject& ModelBuilder::cylinder(std::string name, float diameter, float height, Vector3 at, int slot,
                                   GameObject* parent) {
    return part(std::move(name), PrimitiveShape::Cylinder, {diameter, height, diameter}, at, slot, parent);
}

GameObject& ModelBuilder::sphere(std::string name, float diameter, Vector3 at, int slot, GameObject* parent) {
    return part(std::move(name), PrimitiveShape::Sphere, {diameter, diameter, diameter}, at, slot, parent);
}

GameObject& ModelBuilder::plane(std::string name, Vector2 size, Vector3 at, int slot, GameObject* parent) {
    // The size's y becomes the extent along z: {4, 6} gives {4, 0, 6}.
    return part(std::move(name), PrimitiveShape::Plane, {size.x, 0, size.y}, at, slot, parent);
}

GameObject& ModelBuilder::pivot(std::string name, Vector3 at, GameObject* parent) {
    GameObject& o = createObject(std::move(name), parent ? parent : &root_);
    o.transform().localPosition = at;
    return o;
}

}  // namespace engine
