#pragma once
// Models: characters and props built from primitives, drawn flat-shaded by the window's scene drawer,
// with material slots that can be swapped while running.
//
//   Material      a look: colour (alpha below 1 draws blended: translucent), shaded (flat shading by
//                 face) or flat colour, and a sprite drawn on planes. Held by reference: changing a Material
//                 changes every slot that holds it; putting another Material in a slot changes just that
//                 slot.
//   Renderer      the material slots of a model or a prop. Every part drawn from it takes its look
//                 from one slot; a renderer switched off hides all of them.
//   MeshPart      one primitive (box, cylinder, sphere, plane) at its object's transform, drawn with
//                 slot `slot` of `renderer`, or when that is unset of the nearest Renderer on its own
//                 object or above it. Nothing is drawn for a slot that is empty or out of range.
//   ModelBuilder  makes named parts (child objects) under a root, so that animation clips move them
//                 by path ("armR", "body/head"); pivots are empty parts to turn limbs about a joint.

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/component.hpp"
#include "platform/engine/handle.hpp"
#include "platform/engine/math.hpp"
#include "platform/engine/registry.hpp"

namespace engine {

class GameObject;

struct Material {
    std::string name;
    Color color = Color::white;  // a < 1: translucent
    bool shaded = true;          // false: the colour as it is, whatever the light
    std::string sprite;          // a picture of the game's sprite art stretched over planes (tinted
                                 // by colour); other shapes take the colour alone. "" = none

    bool translucent() const { return color.a < 1; }
};
using MaterialRef = std::shared_ptr<Material>;
MaterialRef makeMaterial(std::string name, Color color, bool shaded = true);

class Renderer : public Component {
public:
    std::vector<MaterialRef> materials;  // the slots
    int layer = 0;                       // drawing layer (see render::Visual::layer)

    MaterialRef material() const { return materials.empty() ? nullptr : materials[0]; }  // slot 0
    void setMaterial(MaterialRef m);          // slot 0, made when there is none
    void setMaterials(const MaterialRef& m);  // every slot
};

enum class PrimitiveShape { Box, Cylinder, Sphere, Plane };

class MeshPart : public Component, public Registered<MeshPart> {
public:
    PrimitiveShape shape = PrimitiveShape::Box;
    // Full extents before the object's scale: box edges; cylinder diameter along x and z, height along
    // y; sphere diameters (an ellipsoid when they differ); plane x and z (y unused).
    Vector3 size = Vector3::one;
    Vector3 center;  // local offset
    int slot = 0;
    Handle<Renderer> renderer;  // unset: the nearest Renderer on this object or above

    Renderer* findRenderer() const;
    const Material* material() const;  // the look it is drawn with now; nullptr: not drawn
    bool drawable() const;             // shown, enabled, its renderer on, a visible material
};

class ModelBuilder {
public:
    // Parts go under root; a Renderer with these slots is put on root (or the one there is given them).
    ModelBuilder(GameObject& root, std::vector<MaterialRef> slots);

    GameObject& box(std::string name, Vector3 size, Vector3 at, int slot = 0, GameObject* parent = nullptr);
    GameObject& cylinder(std::string name, float diameter, float height, Vector3 at, int slot = 0,
                         GameObject* parent = nullptr);
    GameObject& sphere(std::string name, float diameter, Vector3 at, int slot = 0,
                       GameObject* parent = nullptr);
    GameObject& plane(std::string name, Vector2 size, Vector3 at, int slot = 0, GameObject* parent = nullptr);
    GameObject& pivot(std::string name, Vector3 at, GameObject* parent = nullptr);  // an empty joint

    Renderer& renderer() { return *renderer_; }
    GameObject& root() { return root_; }

private:
    GameObject& part(std::string name, PrimitiveShape shape, Vector3 size, Vector3 at, int slot,
                     GameObject* parent);
    GameObject& root_;
    Renderer* renderer_;
};

}  // namespace engine
