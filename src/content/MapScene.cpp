// The map "Mapbox": ground, streets and buildings around the player. Until the map data of the demo
// district is read, it shows a small block of streets with plain buildings.
#include "content/Scenes.hpp"
#include "platform/engine/engine.hpp"
#include "platform/render/visuals.hpp"

namespace content {

using engine::Color;
using engine::Vector3;

void buildMapScene(engine::Scene&) {
    engine::GameObject& map = engine::createObject("Map");
    auto& ground = engine::createObject("Ground", &map).addComponent<render::PlaneVisual>();
    ground.size = {240, 240};
    ground.color = Color::rgb(196, 208, 184);
    for (int i = -2; i <= 2; ++i) {
        for (bool alongX : {true, false}) {
            auto& street = engine::createObject("Street", &map).addComponent<render::LineStrip>();
            float c = i * 40.0f;
            street.points = alongX ? std::vector<Vector3>{{-120, 0.05f, c}, {120, 0.05f, c}}
                                   : std::vector<Vector3>{{c, 0.05f, -120}, {c, 0.05f, 120}};
            street.width = 6;
            street.color = Color::rgb(250, 250, 245);
        }
    }
    int n = 0;
    for (int gx = -2; gx < 2; ++gx)
        for (int gz = -2; gz < 2; ++gz) {
            engine::GameObject& b = engine::createObject("Block" + std::to_string(n++), &map);
            b.transform().localPosition = {gx * 40.0f + 20, 0, gz * 40.0f + 20};
            auto& box = b.addComponent<render::BoxVisual>();
            float h = 6.0f + static_cast<float>((gx * 7 + gz * 13 + 40) % 5) * 3;
            box.size = {24, h, 24};
            box.center = {0, h / 2, 0};
            box.color = Color::rgb(200, 170, 150);
        }
    auto& player = engine::createObject("Player", &map).addComponent<render::CylinderVisual>();
    player.radius = 2;
    player.height = 4;
    player.center = {0, 2, 0};
    player.color = Color::rgb(60, 120, 220);
}

}  // namespace content
