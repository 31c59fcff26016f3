#pragma once
// Visual components of 3D objects: what the scene drawer (scene_draw.hpp) turns into triangles.
// Each sits at its object's transform (position, rotation, scale), has a colour and draws only while
// it is enabled and its object is shown. Sizes are in world units before the object's scale.

#include <string>
#include <vector>

#include "platform/engine/component.hpp"
#include "platform/engine/math.hpp"

namespace render {

// Common base: colour and the registry the drawer walks (every visual alive, in no fixed order).
class Visual : public engine::Component {
public:
    Visual();
    ~Visual() override;
    engine::Color color = engine::Color::white;
    bool shaded = true;  // flat shading by face normal; false = colour as is
    // Drawing layer: lower layers are drawn first whatever their depth, so what lies on the ground
    // never hides what stands on it. Planes default to -2 (ground), line strips to -1 (on the
    // ground: streets, paths), everything else to 0; depth orders the pieces within a layer.
    int layer = 0;

    static const std::vector<Visual*>& all();  // every visual not yet destroyed
    bool drawable() const;                     // enabled, object shown, not destroyed, colour visible
};

// A box centred on the object. size: full extent along the object's x, y, z.
class BoxVisual : public Visual {
public:
    engine::Vector3 size = engine::Vector3::one;
    engine::Vector3 center;  // offset from the object's origin, local units
};

// An upright cylinder (also standing for a capsule) centred on the object, axis along local y.
class CylinderVisual : public Visual {
public:
    float radius = 0.5f;  // world units before scale [Limits: > 0]
    float height = 2;     // full height [Limits: >= 0]
    int segments = 16;    // sides round the axis [Limits: 3..64]
    engine::Vector3 center;
};

// A flat rectangle in the object's x/z plane, facing local up; seen from both sides.
class PlaneVisual : public Visual {
public:
    PlaneVisual() { layer = -2; }
    engine::Vector2 size{10, 10};  // extent along x and z
    engine::Vector3 center;
};

// An upright prism: a footprint polygon in the object's x/z plane raised by a height (a building).
class PrismVisual : public Visual {
public:
    std::vector<engine::Vector2> outline;  // x, z of the footprint's corners, local units (either winding)
    std::vector<int> roof;                 // three indices into outline per roof triangle
    float height = 1;                      // local units [Limits: >= 0]
    float base = 0;                        // local y of the floor
};

// A ribbon through points, turned towards the camera; unshaded.
class LineStrip : public Visual {
public:
    LineStrip() {
        shaded = false;
        layer = -1;
    }
    std::vector<engine::Vector3> points;  // in the object's local space (or world, see below)
    float width = 0.2f;                   // world units
    bool worldSpace = false;              // points are world positions, not local ones
    bool loop = false;                    // joins the last point back to the first
};

// Text drawn flat on the screen, centred at the object's position (plus offset), sized by distance.
class TextBillboard : public Visual {
public:
    TextBillboard() { shaded = false; }
    std::string text;
    float size = 0.5f;       // world units: height of one line of text
    engine::Vector3 offset;  // world units, added to the object's position
    bool bold = true;
    // Logical pixels the text is moved on the screen from where its position projects (a map's name
    // kept inside the screen or clear of another).
    engine::Vector2 screenShift;
};

}  // namespace render
