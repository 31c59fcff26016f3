/*
 * Builds a plain screen with a title, the shared building name, an empty progress bar and a Back
 * button. The button makes the hub's canvas visible again and then unloads the scene it was built
 * for.
 */
#include "content/StandInScenes.hpp"

#include "content/UiBuilder.hpp"
#include "state/GlobalVariablesState.hpp"

namespace content {

using namespace ui;

namespace {

GameObject& screen(const std::string& title, Color background) {
    GameObject& c = canvas("Canvas");
    panel(c, "Background", background);
    label(c, "Title", {{0.5f, 1}, {0, -200}, {1000, 120}}, title, 72);
    label(c, "Building", {{0.5f, 1}, {0, -320}, {1000, 80}}, GlobalVariablesState::buildingName, 48);
    auto& barBack = image(c, "BarBack", {{0.5f, 0}, {0, 120}, {800, 40}}, "bar", Color::rgb(40, 40, 40));
    auto& bar = image(barBack.gameObject(), "ProgressBar", {{0.5f, 0.5f}, {0, 0}, {800, 40}}, "bar",
                      Color::rgb(120, 200, 80));
    bar.setFillAmount(0);
    // The bar starts empty and is reached from elsewhere by this tag, not through a returned
    // reference.
    bar.gameObject().tag = "progressBar";
    return c;
}

}  // namespace

void buildOldDefenceStandIn(engine::Scene& scene) {
    GameObject& c = screen("Defence (old)", Color::rgb(40, 40, 40));
    // The click runs long after this builder has returned, so the lambda keeps the scene's address
    // by value.
    engine::Scene* self = &scene;
    button(c, "BackButton", {{0.5f, 0.5f}, {0, 0}, {600, 140}}, "Back", [self] {
        // The hub's control hid the hub's screen on the way in; show it again.
        if (engine::Scene* hub = engine::scenes().byName("VODERURAV"))
            for (GameObject* root : hub->roots())
                if (root->name == "HubCanvas") root->setActive(true);
        engine::scenes().unloadAsync(self);
    });
}

}  // namespace content
