#pragma once
// Drawing of the 3D world through a camera: every drawable visual (visuals.hpp), model part and
// particle (engine/model.hpp, engine/particles.hpp) of every loaded scene becomes triangles, clipped at the
// near plane, ordered back to front (painter's algorithm: by layer, then by the view depth of each piece,
// then of each triangle) and drawn with SDL_RenderGeometry.

#include <SDL.h>

#include <vector>

#include "platform/engine/camera.hpp"
#include "platform/render/letterbox.hpp"
#include "platform/render/scene_mesh.hpp"

namespace render {

class TextCache;
class SpriteCache;
class TextBillboard;

class SceneDrawer : private TriangleSink {
public:
    // Draws the world as `camera` sees it into the letterboxed screen. Buffers are kept between frames.
    // sprites: where sprite materials and particles find their pictures; without it they draw plain.
    void draw(SDL_Renderer* r, const Letterbox& box, TextCache& texts, const engine::Camera& camera,
              SpriteCache* sprites = nullptr);
    std::size_t lastTriangleCount() const { return tris_.size(); }  // triangles drawn by the last draw

private:
    struct Tri {
        SDL_Vertex v[3];
        float depth;                     // mean view depth, world units
        SDL_Texture* texture = nullptr;  // a sprite's picture, or none
    };
    struct Group {
        int layer;
        float depth;               // view depth of the group's centre
        std::size_t first, count;  // range in tris_
        const TextBillboard* billboard;
    };

    void beginGroup(engine::Vector3 center, int layer) override;
    void triangle(engine::Vector3 a, engine::Vector3 b, engine::Vector3 c, engine::Color ca, engine::Color cb,
                  engine::Color cc, bool oneSided, engine::Vector3 normal) override;
    void spriteQuad(const std::string& sprite, engine::Vector3 a, engine::Vector3 b, engine::Vector3 c,
                    engine::Vector3 d, engine::Color tint) override;
    engine::Vector3 cameraPosition() const override { return camPos_; }
    engine::Vector3 cameraForward() const override { return camForward_; }
    bool orthographic() const override { return ortho_; }
    void drawBillboard(SDL_Renderer* r, TextCache& texts, const TextBillboard& b);
    void endGroup();

    engine::Matrix4x4 view_, proj_;
    engine::Vector3 camPos_, camForward_;
    bool ortho_ = false;
    float near_ = 0.3f, far_ = 1000;
    Letterbox box_;
    SpriteCache* sprites_ = nullptr;
    std::vector<Tri> tris_;
    std::vector<Group> groups_;
    std::vector<const Group*> order_;
    std::vector<std::size_t> triOrder_;
    std::vector<SDL_Vertex> batch_;
};

}  // namespace render
