// The first scene: the loading screen shown while the player is signed in and the world loads.
#include "content/Scenes.hpp"
#include "content/UiBuilder.hpp"
#include "startup/FirebaseAuth.hpp"
#include "startup/SceneLoading.hpp"

namespace content {

using namespace ui;

// The order follows the handles: the bar and labels exist before FirebaseAuth is given them, and
// FirebaseAuth exists before the button whose click calls it. The button's object is then handed
// back to FirebaseAuth.
void buildStartScene(engine::Scene&) {
    GameObject& c = canvas("LoadingCanvas");
    panel(c, "Background", Color::rgb(28, 24, 40));
    label(c, "Title", {{0.5f, 0.5f}, {0, 420}, {1000, 220}}, "WIJK", 180, Color::rgb(250, 196, 60));
    label(c, "Subtitle", {{0.5f, 0.5f}, {0, 260}, {1000, 80}}, "take your neighbourhood", 48,
          Color::rgb(220, 220, 230));
    image(c, "Skyline", {{0.5f, 0.5f}, {0, -20}, {420, 420}}, "building", Color::rgb(120, 110, 160));
    auto& back = image(c, "ProgressBack", {{0.5f, 0}, {0, 360}, {860, 64}}, "bar", Color::rgb(60, 56, 80));
    // A child of the same size, centred on its back, so a full bar covers the track exactly.
    auto& bar = image(back.gameObject(), "ProgressBar", {{0.5f, 0.5f}, {0, 0}, {860, 64}}, "orangeBar");
    // Where the start-up's progress stands before this load has done anything (after the first-run
    // restart, where the popup left it).
    bar.setFillAmount(startup::startupProgress(0));
    // The pivots are centres, so this label spans 415 to 505 above the bottom edge and the bar 328
    // to 392.
    auto& percent = label(c, "ProgressText", {{0.5f, 0}, {0, 460}, {400, 90}},
                          startup::progressText(startup::startupProgress(0)), 64);
    auto& error =
        label(c, "ErrorText", {{0.5f, 0}, {0, 240}, {1000, 120}}, "", 40, Color::rgb(255, 150, 130));

    auto& auth = engine::createObject("FirebaseAuth").addComponent<FirebaseAuth>();
    auth.progressBar = engine::Handle<engine::Image>(&bar);
    auth.progressText = engine::Handle<engine::Text>(&percent);
    auth.errorText = engine::Handle<engine::Text>(&error);
    // Shown only while the cloud does not know the kept account.
    engine::Button& fresh = button(
        c, "NewAccountButton", {{0.5f, 0}, {0, 120}, {640, 130}}, "Start a new account",
        [h = engine::Handle<FirebaseAuth>(&auth)] {
            // The click holds a handle, not a reference, so it does nothing once the component is
            // gone.
            if (h) h->StartNewAccount();
        },
        "button green");
    // FirebaseAuth gets the object rather than the button, since showing it means making the
    // object active.
    fresh.gameObject().setActive(false);
    auth.newAccount = engine::Handle<GameObject>(fresh.gameObject());
}

// The label and the SceneEmpty node are made for Google2 to hold; the node carries no graphic of
// its own.
void buildEmptyScene(engine::Scene&) {
    GameObject& c = canvas("EmptyCanvas");
    panel(c, "Background", Color::rgb(28, 24, 40));
    auto& text = label(c, "MainText", {{0.5f, 0.5f}, {0, 300}, {1000, 120}}, "", 64);
    auto& g = engine::createObject("Google2").addComponent<Google2>();
    g.mainText = engine::Handle<engine::Text>(&text);
    GameObject& empty = node(c, "SceneEmpty", {{0.5f, 0.5f}, {0, 0}, {600, 200}});
    g.sceneEmpty = engine::Handle<GameObject>(empty);
    // g is a reference, so decltype gives a reference type, which must be stripped to name the
    // handle's type.
    button(
        c, "SignInButton", {{0.5f, 0.5f}, {0, -100}, {640, 150}}, "Sign in",
        [h = engine::Handle<std::remove_reference_t<decltype(g)>>(&g)] {
            if (h) h->SignInCallback(true);
        },
        "button green");
}

}  // namespace content
