#include <gtest/gtest.h>

#include "platform/account/GameServicesAccount.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/settings.hpp"
#include "startup/FirebaseAuth.hpp"
#include "startup/GoogleLogin.hpp"
#include "state/GlobalVariablesState.hpp"

using namespace engine;
using G = GlobalVariablesState;

namespace {

struct Google2Test : ::testing::Test {
    Engine engine;
    Settings settings{""};
    Google2* g = nullptr;
    Text* text = nullptr;

    void SetUp() override {
        Settings::setCurrent(&settings);
        settings.setInt("HasPlayed", 1);
        account::GameServicesAccount::setUserName("phone-user");
        G::firebaseLinkBeta = "http://127.0.0.1:9/";  // nothing answers; the hub's reads go nowhere
        G::FromEmpty = false;
        auto& sm = engine.scenes();
        sm.add("Empty", [this](Scene&) {
            text = &createObject("text").addComponent<Text>();
            auto& hidden = createObject("sceneEmpty");
            g = &createObject("google2").addComponent<Google2>();
            g->mainText = Handle<Text>(text);
            g->sceneEmpty = Handle<GameObject>(hidden);
        });
        sm.add("VODERURAV", [](Scene&) { createObject("hub").addComponent<GoogleLogin>(); },
               {"4. Scenes/VODERURAV"});
        sm.add("Mapbox", [](Scene&) { createObject("map"); });
        sm.loadNow("Empty", LoadMode::Single);
    }
    void TearDown() override {
        Settings::setCurrent(nullptr);
        G::FromEmpty = false;
        G::userName.clear();
        G::firebaseLinkBeta.clear();
        G::firebaseLinkToBeUsed.clear();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.step(1.0f / 60);
    }
};

}  // namespace

TEST_F(Google2Test, should_use_the_game_services_name_and_unload_the_empty_scene_5_s_after_the_hub_starts) {
    frames(1);
    EXPECT_EQ(G::firebaseLinkToBeUsed, G::firebaseLinkBeta);
    EXPECT_EQ(text->text, "phone-user");
    EXPECT_TRUE(G::FromEmpty);
    g->SignInCallback(true);
    EXPECT_EQ(G::userName, "phone-user");
    frames(4);
    EXPECT_NE(engine.scenes().byName("VODERURAV"), nullptr);
    EXPECT_NE(engine.scenes().byName("Mapbox"), nullptr);
    EXPECT_NE(engine.scenes().byName("Empty"), nullptr);  // left loaded for now
    frames(60 * 4.8);
    EXPECT_NE(engine.scenes().byName("Empty"), nullptr) << "not unloaded before 5 s";
    EXPECT_TRUE(G::FromEmpty);
    frames(20);
    EXPECT_EQ(engine.scenes().byName("Empty"), nullptr);
    EXPECT_FALSE(G::FromEmpty);
}

TEST_F(Google2Test, should_fall_back_to_the_shared_key_after_a_failed_sign_in) {
    frames(1);
    g->SignInCallback(false);
    EXPECT_EQ(text->text, "error");
    EXPECT_EQ(G::userName, "VbxSpgd6");
    settings.setString("fallbackPlayerKey", "another-key");  // the key is a setting
    g->SignInCallback(false);
    EXPECT_EQ(G::userName, "another-key");
}

// The game-services name is the key of the player's cloud addresses: a name that would change the
// address (or is empty) is taken as a failed sign-in, not written into a path.
TEST_F(Google2Test, should_take_a_name_that_cannot_be_a_key_for_a_failed_sign_in) {
    frames(1);
    for (const char* name : {"a/b", "../x", "", "x.y"}) {
        account::GameServicesAccount::setUserName(name);
        g->SignInCallback(true);
        EXPECT_EQ(G::userName, "VbxSpgd6") << name;
        EXPECT_EQ(text->text, "error") << name;
    }
    account::GameServicesAccount::setUserName("phone user 2");  // spaces are fine in a key
    g->SignInCallback(true);
    EXPECT_EQ(G::userName, "phone user 2");
}

// The first-run restart replaces every scene, "Empty" with them, while the flag stays raised: the next
// hub clears it without trying to unload a scene that is gone.
TEST_F(Google2Test, should_clear_the_flag_without_an_unload_when_the_empty_scene_is_gone) {
    frames(1);
    g->SignInCallback(true);
    frames(4);
    engine.scenes().loadNow("VODERURAV", LoadMode::Single);
    ASSERT_EQ(engine.scenes().byName("Empty"), nullptr);
    engine::log::Capture capture;
    frames(60 * 6);
    EXPECT_FALSE(G::FromEmpty);
    EXPECT_FALSE(capture.contains("cannot be unloaded")) << "no unload of a scene that is not loaded";
}
