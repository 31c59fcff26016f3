/*
 * Steps a bare engine by hand to check two ways of clearing what is loaded: a static flag that a
 * component acts on during a step, and a handler whose load replaces all scenes. Both are judged
 * by the objects and scenes left afterwards.
 */
#include <gtest/gtest.h>

#include "platform/engine/engine.hpp"
#include "startup/SceneHandler.hpp"
#include "startup/SceneSwitch.hpp"

using namespace engine;

namespace {
struct SceneSwitchTest : ::testing::Test {
    Engine engine;
    // The flag is static and outlives the engine, so one left raised by a failed test would reach
    // the next.
    void TearDown() override { SceneSwitch::Switch = 0; }
};
}  // namespace

TEST_F(SceneSwitchTest, should_act_for_exactly_one_frame_per_raise) {
    auto& shown = createObject("result");
    shown.setActive(false);
    auto& sw = createObject("switch").addComponent<SceneSwitch>();
    sw.scene = Handle<GameObject>(shown);
    createObject("unit").tag = "delete";
    createObject("unit").tag = "delete";
    engine.step(1.0f / 60);
    EXPECT_EQ(engine.findAllWithTag("delete").size(), 2u);

    SceneSwitch::Switch = 1;
    engine.step(1.0f / 60);
    EXPECT_TRUE(shown.activeSelf());
    EXPECT_TRUE(engine.findAllWithTag("delete").empty());
    EXPECT_EQ(SceneSwitch::Switch, 0);

    // Nothing more happens until it is raised again.
    shown.setActive(false);
    // Tagged after the flag fell back to 0, so it must survive the step: 1 is found, not 0.
    createObject("late unit").tag = "delete";
    engine.step(1.0f / 60);
    EXPECT_FALSE(shown.activeSelf());
    EXPECT_EQ(engine.findAllWithTag("delete").size(), 1u);
}

TEST_F(SceneSwitchTest, should_replace_every_loaded_scene_when_a_scene_handler_loads) {
    engine.scenes().add("VODERURAV", [](Scene&) { createObject("hub"); });
    engine.scenes().add("Mapbox", [](Scene&) { createObject("map"); });
    engine.scenes().add("normalChestOpenScene",
                        [](Scene&) { createObject("chest").addComponent<ChestSwitch>(); });
    engine.scenes().loadNow("VODERURAV", LoadMode::Single);
    engine.scenes().loadNow("Mapbox", LoadMode::Additive);
    auto& handler = createObject("handler").addComponent<SceneHandler>();
    handler.LoadNewScene("normalChestOpenScene");
    // The load gets four frames to finish before the scenes are counted.
    for (int i = 0; i < 4; ++i) engine.step(1.0f / 60);
    auto loaded = engine.scenes().loaded();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->name(), "normalChestOpenScene");
    // This object came from the additively loaded scene, so that one must go too.
    EXPECT_EQ(engine.find("map"), nullptr);
}
