// Pixels of model parts with their material slots, translucent looks and particles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/engine/model.hpp"
#include "platform/engine/particles.hpp"
#include "scene_fixture.hpp"

using namespace render;
using namespace render::test;
using engine::Color;
using engine::Vector3;

namespace {

// Each model is one part about three units in size, centred on its root at the world origin, so it
// covers kScreenCentre and leaves the corners to the sky.
struct ModelDrawTest : SceneFixture {
    engine::GameObject& model(engine::MaterialRef look,
                              engine::PrimitiveShape shape = engine::PrimitiveShape::Box) {
        auto& root = engine::createObject("prop");
        engine::ModelBuilder build(root, {look});
        if (shape == engine::PrimitiveShape::Sphere)
            build.sphere("ball", 3, {});
        else if (shape == engine::PrimitiveShape::Cylinder)
            build.cylinder("pillar", 3, 3, {});
        else
            build.box("body", {3, 3, 3}, {});
        return root;
    }
};

}  // namespace

TEST_F(ModelDrawTest, should_draw_a_part_with_its_slot_and_show_a_swapped_or_translucent_material_at_once) {
    auto& root = model(engine::makeMaterial("own", Color::red, false));
    auto& r = *root.getComponent<engine::Renderer>();
    drawFrame();
    EXPECT_TRUE(near(at(kScreenCentre), Color::red)) << describe(at(kScreenCentre));
    // Logical (40, 40) is pixel (20, 940), near the bottom left and well outside the box.
    EXPECT_TRUE(near(at({40, 40}), kSky));

    // Only the slot is replaced; the part is not rebuilt, so the drawing must read the slot again
    // on each frame.
    r.materials[0] = engine::makeMaterial("flash", {0, 1, 0, 0.5f}, false);
    drawFrame();
    // One layer of half green over the sky gives about (0.02, 0.54, 0.18). If the far side of the
    // box were blended in too, green would rise to about 0.77 and the check would fail.
    Color blended{0.5f * 0 + 0.5f * kSky.r, 0.5f * 1 + 0.5f * kSky.g, 0.5f * 0 + 0.5f * kSky.b, 1};
    EXPECT_TRUE(near(at(kScreenCentre), blended)) << describe(at(kScreenCentre));

    r.setEnabled(false);
    drawFrame();
    EXPECT_TRUE(near(at(kScreenCentre), kSky));
}

TEST_F(ModelDrawTest, should_draw_spheres_and_cylinders_round_their_centre) {
    for (auto shape : {engine::PrimitiveShape::Sphere, engine::PrimitiveShape::Cylinder}) {
        auto& root = model(engine::makeMaterial("own", Color::blue), shape);
        drawFrame();
        // The shade is left open here; what counts is that the shape covers the middle but not the
        // corner.
        EXPECT_FALSE(near(at(kScreenCentre), kSky)) << static_cast<int>(shape);
        EXPECT_TRUE(near(at({40, 40}), kSky));
        // Without this the sphere would still fill the middle and hide a missing cylinder.
        engine::destroy(&root);
    }
}

TEST_F(ModelDrawTest, should_draw_particles_facing_the_camera_while_they_live) {
    auto& o = engine::createObject("flash");
    auto& ps = o.addComponent<engine::ParticleSystem>();
    // A single particle without speed stays at the origin, and equal start and end values keep its
    // size and colour the same at any age, so the pixel can be foretold.
    ps.burst = 1;
    ps.speed = 0;
    ps.startSize = ps.endSize = 2;
    ps.startColor = ps.endColor = Color::yellow;
    ps.lifetime = 0.5f;
    ps.lifetimeSpread = 0;
    ps.play();
    drawFrame();
    EXPECT_TRUE(near(at(kScreenCentre), Color::yellow)) << describe(at(kScreenCentre));
    // 40 steps are about 0.67 seconds, past the lifetime of 0.5, which has no spread to lengthen
    // it.
    for (int i = 0; i < 40; ++i) engine.step(1.0f / 60);
    drawFrame();
    EXPECT_TRUE(near(at(kScreenCentre), kSky));
}

TEST_F(ModelDrawTest, should_stretch_a_sprite_material_over_a_plane_upright) {
    auto look = engine::makeMaterial("coin", Color::white, false);
    look->sprite = "coin";
    auto& root = engine::createObject("token");
    engine::ModelBuilder build(root, {look});
    auto& face = build.plane("face", {4, 4}, {});
    face.transform().setLocalEulerAngles({-90, 0, 0});  // facing the camera, the picture upright
    drawFrame();
    Color middle = at(kScreenCentre);
    // Sky would mean that the plane is missing or seen edge-on, and white that the sprite was
    // ignored.
    EXPECT_FALSE(near(middle, kSky)) << describe(middle);
    EXPECT_FALSE(near(middle, Color::white)) << "the picture, not the plain tint: " << describe(middle);
    EXPECT_GT(middle.r, middle.b) << "a gold coin: " << describe(middle);
    if (const char* dir = std::getenv("WIJK_TEST_SHOTS")) out.savePng(std::string(dir) + "/sprite_plane.png");

    // Swapped for a plain look: the tint alone.
    build.renderer().materials[0] = engine::makeMaterial("plain", Color::green, false);
    drawFrame();
    EXPECT_TRUE(near(at(kScreenCentre), Color::green));
}
