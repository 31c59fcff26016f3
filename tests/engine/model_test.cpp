/*
 * Builds a small figure out of parts and checks which material each part draws with. A part's
 * material is looked up through the renderer's slots when asked for, so the test swaps the slot
 * list and edits a Material after building and expects the finished parts to follow.
 */
#include "platform/engine/model.hpp"

#include <gtest/gtest.h>

#include "platform/engine/engine.hpp"

using namespace engine;

TEST(ModelTest, should_build_named_parts_that_take_their_look_from_the_renderer_slots) {
    Engine engine;
    auto& root = createObject("unit");
    auto skin = makeMaterial("skin", Color::rgb(230, 180, 140)), coat = makeMaterial("coat", Color::black);
    // The order here sets the slot numbers: coat is slot 0 and skin is slot 1. The box names no
    // slot and gets slot 0.
    ModelBuilder build(root, {coat, skin});
    auto& body = build.box("body", {0.6f, 0.8f, 0.3f}, {0, 1, 0});
    auto& shoulder = build.pivot("armR", {0.4f, 1.3f, 0}, &body);
    build.cylinder("sleeve", 0.15f, 0.6f, {0, -0.3f, 0}, 0, &shoulder);
    auto& head = build.sphere("head", 0.35f, {0, 1.6f, 0}, 1);

    EXPECT_EQ(root.find("body/armR/sleeve")->getComponent<MeshPart>()->material(), coat.get());
    EXPECT_EQ(head.getComponent<MeshPart>()->material(), skin.get());
    EXPECT_EQ(shoulder.getComponent<MeshPart>(), nullptr) << "a pivot draws nothing";

    // Slots swapped while running: every part of the slot changes; a changed Material changes them all.
    auto flash = makeMaterial("flash", {1, 1, 1, 0.4f});
    build.renderer().setMaterials(flash);
    EXPECT_EQ(body.getComponent<MeshPart>()->material(), flash.get());
    EXPECT_TRUE(head.getComponent<MeshPart>()->material()->translucent());
    // Unlike setMaterials(flash), which reached slot 1 too, assigning the list leaves exactly one
    // slot filled.
    build.renderer().materials = {coat};
    EXPECT_EQ(head.getComponent<MeshPart>()->material(), nullptr) << "slot 1 is gone";
    EXPECT_FALSE(head.getComponent<MeshPart>()->drawable());
    EXPECT_TRUE(body.getComponent<MeshPart>()->drawable());
    coat->color.a = 0;
    EXPECT_FALSE(body.getComponent<MeshPart>()->drawable()) << "fully clear draws nothing";
}
