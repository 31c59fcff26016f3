/*
 * Checks how scenes are loaded, activated, replaced and unloaded. SetUp registers three scenes
 * whose builders each make one tagged object, and the tests look for those tags to see which scene
 * is present. Requests made with loadAsync and unloadAsync take effect while frames() steps the
 * engine; loadNow is used where a scene must be there before the next line. A Single load replaces
 * the loaded scenes, an Additive one joins them, and the active scene decides where new objects
 * without a parent go.
 */
#include <gtest/gtest.h>

#include "platform/engine/engine.hpp"

using namespace engine;

namespace {

struct SceneTest : ::testing::Test {
    Engine engine;
    // Bound from engine, so it has to stay declared after it: members are initialised in
    // declaration order.
    SceneManager& sm = engine.scenes();
    void SetUp() override {
        sm.add("First", [](Scene&) { createObject("loading").tag = "loadingScreen"; });
        // The last argument spreads this load over 4/60 of a second, which is four steps of
        // frames(). Each step then adds a quarter of 0.9, the 0.225 expected in the progress test.
        // The list before it holds the alias used by the alias test.
        sm.add(
            "VODERURAV", [](Scene&) { createObject("hub").tag = "hub"; }, {"4. Scenes/VODERURAV"}, 4 / 60.0f);
        sm.add("Mapbox", [](Scene&) { createObject("map").tag = "map"; });
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.step(1.0f / 60);
    }
};

}  // namespace

TEST_F(SceneTest, should_hold_a_background_load_at_point_nine_until_activation_is_allowed) {
    sm.loadNow("First", LoadMode::Single);
    auto op = sm.loadAsync("VODERURAV");
    op->allowSceneActivation = false;
    std::vector<float> seen;
    for (int i = 0; i < 6; ++i) {
        frames(1);
        seen.push_back(op->progress());
    }
    const float expected[] = {0.225f, 0.45f, 0.675f, 0.9f, 0.9f, 0.9f};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(seen[i], expected[i], 1e-6) << "frame " << i;
    EXPECT_EQ(seen[3], 0.9f);  // lands on 0.9 exactly, so "at least 0.9" checks hold
    EXPECT_FALSE(op->isDone());
    EXPECT_EQ(engine.findWithTag("hub"), nullptr);
    op->allowSceneActivation = true;
    frames(1);
    EXPECT_TRUE(op->isDone());
    EXPECT_FLOAT_EQ(op->progress(), 1.0f);
    EXPECT_NE(engine.findWithTag("hub"), nullptr);
    EXPECT_EQ(sm.active()->name(), "First");  // an added load does not change the active scene
}

TEST_F(SceneTest, should_add_to_the_loaded_scenes_or_replace_them_all) {
    sm.loadNow("First", LoadMode::Single);
    auto added = sm.loadAsync("Mapbox", LoadMode::Additive);
    frames(3);
    ASSERT_TRUE(added->isDone());
    EXPECT_EQ(sm.loaded().size(), 2u);
    EXPECT_NE(engine.findWithTag("loadingScreen"), nullptr);

    // Made while First is active, so it would go away with First in the Single load below if
    // keepOnLoad did not exempt it.
    auto& kept = createObject("kept");
    kept.tag = "kept";
    engine.keepOnLoad(kept);
    // A handle turns false once its object is destroyed, so it can be tested after the replacing
    // load, when a plain pointer would dangle.
    Handle<GameObject> map(engine.findWithTag("map"));
    auto replacing = sm.loadAsync("4. Scenes/VODERURAV", LoadMode::Single);
    frames(4);
    ASSERT_TRUE(replacing->isDone());
    EXPECT_EQ(sm.loaded().size(), 1u);
    EXPECT_EQ(sm.active()->name(), "VODERURAV");
    EXPECT_FALSE(map);
    EXPECT_EQ(engine.findWithTag("loadingScreen"), nullptr);
    EXPECT_NE(engine.findWithTag("kept"), nullptr);
}

TEST_F(SceneTest, should_treat_a_name_and_its_alias_as_one_scene) {
    EXPECT_EQ(sm.buildIndexOf("VODERURAV"), sm.buildIndexOf("4. Scenes/VODERURAV"));
    sm.loadNow("VODERURAV", LoadMode::Single);
    EXPECT_NE(sm.byName("4. Scenes/VODERURAV"), nullptr);
    auto op = sm.unloadAsync("4. Scenes/VODERURAV");
    ASSERT_TRUE(op);
    EXPECT_FALSE(op->isDone());
    frames(1);
    EXPECT_TRUE(op->isDone());
    EXPECT_EQ(sm.byName("VODERURAV"), nullptr);
    EXPECT_EQ(engine.findWithTag("hub"), nullptr);
}

TEST_F(SceneTest, should_refuse_a_scene_that_is_not_in_the_build_list) {
    EXPECT_EQ(sm.loadAsync("Nowhere"), nullptr);
    EXPECT_EQ(sm.unloadAsync("Mapbox"), nullptr);  // not loaded
}

TEST_F(SceneTest, should_complete_loads_in_request_order) {
    sm.loadNow("First", LoadMode::Single);
    auto held = sm.loadAsync("Mapbox");
    held->allowSceneActivation = false;
    auto later = sm.loadAsync("VODERURAV");
    // Six steps are more than the four this load needs, so only the unfinished request ahead of it
    // can be holding it at 0.9. Once that one is released, a single step completes both.
    frames(6);
    EXPECT_FALSE(later->isDone());
    EXPECT_FLOAT_EQ(later->progress(), 0.9f);
    held->allowSceneActivation = true;
    frames(1);
    EXPECT_TRUE(held->isDone());
    EXPECT_TRUE(later->isDone());
}

TEST_F(SceneTest, should_make_the_next_loaded_scene_active_when_the_active_one_unloads) {
    Scene* first = sm.loadNow("First", LoadMode::Single);
    sm.loadNow("Mapbox", LoadMode::Additive);
    EXPECT_EQ(sm.active(), first);
    sm.unloadAsync(first);
    frames(1);
    ASSERT_NE(sm.active(), nullptr);
    EXPECT_EQ(sm.active()->name(), "Mapbox");
    // The pointer is still read after the unload, so the test relies on the Scene object outliving
    // its loaded state.
    EXPECT_FALSE(first->isLoaded());
}

// A load asked to activate its scene does so in the step that builds it, with no one asking again:
// objects made without a parent from then on go into it and are gone once it is unloaded. Without
// the request the active scene stays what it was.
TEST_F(SceneTest, should_make_a_scene_active_when_it_is_built_if_the_load_asks_for_it) {
    // The second pass needs no cleanup from the first, because its Single load of First replaces
    // whatever was left.
    for (bool activate : {true, false}) {
        SCOPED_TRACE(activate ? "activating load" : "plain load");
        Scene* first = sm.loadNow("First", LoadMode::Single);
        auto op = sm.loadAsync("VODERURAV");
        op->activateWhenLoaded = activate;
        // The check runs before every step, the completing one included, so the active scene may
        // change only within the step that finishes the load.
        while (!op->isDone()) {
            EXPECT_EQ(sm.active(), first);
            frames(1);
        }
        EXPECT_EQ(sm.active(), activate ? op->scene() : first);
        GameObject& loose = createObject("loose");
        EXPECT_EQ(loose.scene(), sm.active());
        Handle<GameObject> kept(loose);
        sm.unloadAsync(op->scene());
        frames(1);
        // With activation, loose went into the new scene and died with it; without, it went into
        // First and survives.
        EXPECT_EQ(static_cast<bool>(kept), !activate);
        ASSERT_NE(sm.active(), nullptr);
        EXPECT_EQ(sm.active()->name(), "First");
    }
}
