#include "startup/SceneLoading.hpp"

namespace startup {

engine::Routine loadSceneWithBar(std::string sceneName, engine::Handle<engine::Image> bar) {
    auto op = engine::scenes().loadAsync(sceneName, engine::LoadMode::Additive);
    if (!op) co_return;  // not in the build list; the scene manager said so in the log
    // The scene manager makes the scene active when it is built. The routine pauses while its owner is
    // hidden (a map building's panel is, as soon as the attack hides the map), so activation left to its
    // end would come too late or never, and the new scene's objects would go into another one.
    op->activateWhenLoaded = true;
    while (!op->isDone()) {
        if (bar) bar->setFillAmount(engine::mathf::clamp01(op->progress() / 0.9f));
        co_await engine::nextFrame();
    }
}

engine::Handle<engine::Image> findProgressBar() {
    engine::GameObject* o = engine::findWithTag("progressBar");
    return engine::Handle<engine::Image>(o ? o->getComponent<engine::Image>() : nullptr);
}

engine::GameObject* showLoadingScreen() {
    engine::GameObject* holder = engine::findWithTag("loadingScreen");
    engine::GameObject* panel = holder ? holder->child(0) : nullptr;
    if (panel) panel->setActive(true);
    return panel;
}

}  // namespace startup
