#include "startup/SceneLoading.hpp"

namespace startup {

engine::Routine loadSceneWithBar(std::string sceneName, engine::Handle<engine::Image> bar) {
    auto op = engine::scenes().loadAsync(sceneName, engine::LoadMode::Additive);
    if (!op) co_return;  // not in the build list; the scene manager said so in the log
    while (!op->isDone()) {
        if (bar) bar->setFillAmount(engine::mathf::clamp01(op->progress() / 0.9f));
        co_await engine::nextFrame();
    }
    engine::scenes().setActive(op->scene());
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
