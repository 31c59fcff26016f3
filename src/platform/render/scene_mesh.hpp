#pragma once
// Turning visual components into world-space triangles for the scene drawer.

#include <string>

#include "platform/engine/math.hpp"

namespace engine {
class MeshPart;
class ParticleSystem;
}  // namespace engine

namespace render {

class Visual;

// Receives the triangles of one visual. Colours are final (already shaded).
class TriangleSink {
public:
    virtual ~TriangleSink() = default;
    // A new group of triangles drawn together, ordered among groups by the view depth of `center`
    // (world) within the visual's layer.
    virtual void beginGroup(engine::Vector3 center, int layer) = 0;
    // A world triangle. normal: its outward face normal (world); oneSided triangles facing away from
    // the camera are dropped.
    virtual void triangle(engine::Vector3 a, engine::Vector3 b, engine::Vector3 c, engine::Color ca,
                          engine::Color cb, engine::Color cc, bool oneSided, engine::Vector3 normal) = 0;
    // A picture of the sprite art on the quad a, b, c, d (world, a at the picture's bottom left, then
    // anticlockwise as seen), tinted. The default draws the quad in the tint alone.
    virtual void spriteQuad(const std::string& sprite, engine::Vector3 a, engine::Vector3 b,
                            engine::Vector3 c, engine::Vector3 d, engine::Color tint);
    virtual engine::Vector3 cameraPosition() const = 0;  // world
    virtual engine::Vector3 cameraForward() const = 0;   // world, unit
    virtual bool orthographic() const = 0;
};

// Brightness of a face by its world normal under the scene's fixed light (0.45..1).
float lightFor(engine::Vector3 normal);
engine::Color lit(engine::Color c, engine::Vector3 normal, bool shaded);

// Emits the triangles of a box, cylinder, plane, prism or line strip; false for other visuals (text).
bool emitMesh(const Visual& v, TriangleSink& sink);
// Emits a model part with the look of its material slot (translucent colours keep their alpha).
void emitPart(const engine::MeshPart& part, TriangleSink& sink);
// Emits every live particle of a system as a quad facing the camera, unshaded, one group each.
void emitParticles(const engine::ParticleSystem& ps, TriangleSink& sink);

}  // namespace render
