#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/auth/session_file.hpp"
#include "platform/auth/sign_in.hpp"
#include "platform/engine/log.hpp"
#include "startup/FirebaseAuth.hpp"
#include "startup/GoogleLogin.hpp"
#include "startup/SceneLoading.hpp"
#include "support/cloud_fixture.hpp"

using namespace engine;
using G = GlobalVariablesState;

namespace {

struct SignInTest : testsupport::CloudFixture {
    testsupport::TempDir profile;
    std::unique_ptr<auth::SignIn> signIn;
    Image* bar = nullptr;
    Text* percent = nullptr;
    Text* error = nullptr;
    GameObject* newAccount = nullptr;
    Handle<Image> barShown;  // the first scene's bar, while it is there
    bool withLogin = false;  // the hub has its account component, with the first-run popup's bar
    Handle<Image> popupBar;

    void SetUp() override {
        CloudFixture::SetUp();
        settings.setInt("HasPlayed", 1);  // a device that has started the game before
        G::firebaseLinkToBeUsed.clear();
        signIn = makeSignIn(server->baseUrl());
        FirebaseAuth::signInService = signIn.get();
        auto& sm = engine->scenes();
        sm.add("First", [this](Scene&) {
            bar = &createObject("bar").addComponent<Image>();
            bar->setFillAmount(startup::startupProgress(0));  // as the start scene builds it
            barShown = Handle<Image>(bar);
            percent = &createObject("percent").addComponent<Text>();
            error = &createObject("error").addComponent<Text>();
            auto& auth = createObject("auth").addComponent<FirebaseAuth>();
            auth.progressBar = Handle<Image>(bar);
            auth.progressText = Handle<Text>(percent);
            auth.errorText = Handle<Text>(error);
            newAccount = &createObject("newAccount");
            newAccount->setActive(false);
            auth.newAccount = Handle<GameObject>(newAccount);
        });
        sm.add(
            "VODERURAV",
            [this](Scene&) {
                createObject("hub").tag = "hub";
                if (!withLogin) return;
                auto& popup = createObject("popup");
                popup.setActive(false);
                auto& login = createObject("login").addComponent<GoogleLogin>();
                login.Popup = Handle<GameObject>(popup);
                login.popupBar = popupBar = Handle<Image>(&createObject("popupBar", &popup).addComponent<Image>());
                login.popupPercent = Handle<Text>(&createObject("popupPercent", &popup).addComponent<Text>());
            },
            {}, hubFrames / 60.0f);
        sm.add(
            "Mapbox", [](Scene&) { createObject("map").tag = "map"; }, {}, 3 / 60.0f);
    }
    void TearDown() override {
        FirebaseAuth::signInService = nullptr;
        signIn.reset();
        CloudFixture::TearDown();
    }
    std::unique_ptr<auth::SignIn> makeSignIn(const std::string& base) {
        auth::SignInOptions o;
        o.signUpBase = base;
        o.profileDir = profile.path();
        return std::make_unique<auth::SignIn>(*client, o);
    }
    bool worldShown() { return engine->findWithTag("hub") && engine->findWithTag("map"); }
    int hubFrames = 3;
};

struct SlowHubTest : SignInTest {
    // GoogleTest runs the constructor before SetUp, so the scene is registered with 12 frames
    // instead of 3.
    SlowHubTest() { hubFrames = 12; }
};

}  // namespace

TEST_F(SignInTest, should_select_the_beta_database_and_publish_the_user_id_before_the_world_shows) {
    G::firebaseLinkBeta = "http://beta.example/";
    engine->scenes().loadNow("First", LoadMode::Single);
    EXPECT_EQ(G::firebaseLinkToBeUsed, "http://beta.example/");
    for (int i = 0; i < 10 && !worldShown(); ++i) frames(1);
    ASSERT_TRUE(worldShown());
    EXPECT_EQ(G::userName, signIn->userId());
    // Without this check two empty ids would also compare equal.
    EXPECT_FALSE(G::userName.empty());
    frames(2);
    auto loaded = engine->scenes().loaded();
    ASSERT_EQ(loaded.size(), 2u);  // the first scene has removed itself
    EXPECT_EQ(loaded[0]->name(), "VODERURAV");
}

TEST_F(SlowHubTest, should_follow_only_the_map_and_wait_at_100_percent_for_a_slow_hub) {
    engine->scenes().loadNow("First", LoadMode::Single);
    std::vector<std::string> seen;
    int framesToWorld = 0;
    while (!worldShown() && framesToWorld < 30) {
        frames(1);
        ++framesToWorld;
        // percent is not reset when the first scene unloads, so the label is read only while the
        // world is still hidden.
        if (percent && !worldShown()) seen.push_back(percent->text);
    }
    ASSERT_TRUE(worldShown());
    // The map takes 3 frames: 0%, 33%, 67%, then 100% while the hub still loads.
    ASSERT_GE(seen.size(), 5u);
    EXPECT_EQ((std::vector<std::string>(seen.begin(), seen.begin() + 4)),
              (std::vector<std::string>{"0%", "33%", "67%", "100%"}));
    EXPECT_EQ(seen.back(), "100%");
    // The hub reaches 0.9 in frame 12; the loading routine sees it in its next pass and lets both in.
    EXPECT_EQ(framesToWorld, 13);
}

TEST_F(SignInTest, should_hold_the_world_back_until_sign_in_succeeds_and_retry_a_failed_one) {
    log::Capture capture;
    auto refused = makeSignIn("http://127.0.0.1:1/");
    FirebaseAuth::signInService = refused.get();
    engine->scenes().loadNow("First", LoadMode::Single);
    seconds(1);
    EXPECT_FALSE(worldShown());
    EXPECT_EQ(percent->text, "100%");
    EXPECT_FLOAT_EQ(bar->fillAmount(), 1.0f);
    EXPECT_TRUE(G::userName.empty());
    EXPECT_TRUE(capture.contains("SignInAnonymouslyAsync encountered an error: "));
    EXPECT_NE(error->text.find("Trying again"), std::string::npos) << error->text;
    // The player reads what it means; the transport's text ("Couldn't connect ...") is for the log.
    EXPECT_EQ(error->text.rfind("Could not sign in: the cloud cannot be reached.", 0), 0u) << error->text;
    EXPECT_EQ(error->text.find("127.0.0.1"), std::string::npos) << error->text;

    FirebaseAuth::signInService = signIn.get();  // the network is back before the retry
    seconds(1.5f);
    EXPECT_TRUE(worldShown());
    EXPECT_FALSE(G::userName.empty());
}

// The cloud no longer knows the kept account: the world stays back, the player is told so and offered
// a new account, and the kept session is only given up when the player takes that offer.
TEST_F(SignInTest, should_offer_a_new_account_only_when_the_cloud_does_not_know_the_kept_one) {
    const std::string kept = R"({"userId":"oldUser","refreshToken":"unknown"})";
    std::ofstream(std::filesystem::path(profile.path()) / "session.json") << kept;
    engine->scenes().loadNow("First", LoadMode::Single);
    seconds(1);
    EXPECT_FALSE(worldShown());
    EXPECT_EQ(error->text, FirebaseAuth::kUnknownAccount);
    ASSERT_TRUE(newAccount->activeSelf());
    seconds(5);  // tried again: still refused, still kept
    EXPECT_FALSE(worldShown());
    EXPECT_EQ(auth::loadSession(std::filesystem::path(profile.path()) / "session.json").session.userId, "oldUser");

    auto* auth = engine->findObjectOfType<FirebaseAuth>();
    ASSERT_NE(auth, nullptr);
    auth->StartNewAccount();
    for (int i = 0; i < 600 && !worldShown(); ++i) frames(1);
    ASSERT_TRUE(worldShown());
    EXPECT_FALSE(G::userName.empty());
    EXPECT_NE(G::userName, "oldUser");
    EXPECT_FALSE(newAccount->activeSelf());
}

// The first start on a device loads twice (its hub restarts the game after the first-run popup). The
// bar goes on from where it stood, through the popup and the load after the restart, to 100 %: it never
// goes back.
TEST_F(SignInTest, should_read_the_first_starts_two_loads_as_one_progress) {
    settings.deleteKey("HasPlayed");
    withLogin = true;
    engine->scenes().loadNow("First", LoadMode::Single);
    std::vector<float> seen;
    bool restarted = false;
    for (int i = 0; i < 400 && !(restarted && worldShown()); ++i) {
        frames(1);
        if (engine->scenes().byName("First") && barShown) {
            restarted = restarted || settings.getInt("HasPlayed") == 1;
            seen.push_back(barShown->fillAmount());
        } else if (popupBar && popupBar->gameObject().activeInHierarchy()) {
            seen.push_back(popupBar->fillAmount());
        }
    }
    ASSERT_TRUE(restarted && worldShown());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 0.0f);
    EXPECT_EQ(seen.back(), 1.0f);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "the bar went back";
    EXPECT_NE(std::find(seen.begin(), seen.end(), startup::kPopupEnd), seen.end()) << "the popup took it on";
    EXPECT_EQ(percent->text, "100%");
}
