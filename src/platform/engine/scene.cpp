/*
 * Keeps the build list of scenes, the scenes made from it and a queue of pending loads and
 * unloads. loadAsync() and unloadAsync() just queue an operation; advance() moves the queue on and
 * does the actual work through build() and unload(), which loadNow() and the shutdown path reach
 * directly. Objects passed to keep() move to a special scene that loaded(), byName(), setActive()
 * and unloadAsync() leave out, so loading another scene does not destroy them.
 */
#include "platform/engine/scene.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "platform/engine/engine.hpp"

namespace engine {

void SceneManager::add(std::string name, SceneBuilder build, std::vector<std::string> aliases,
                       float loadSeconds) {
    entries_.push_back({std::move(name), std::move(aliases), std::move(build), std::max(0.0f, loadSeconds)});
}

// Entries are searched in the order they were added, so an alias of an earlier entry wins over the
// name of a later one.
int SceneManager::buildIndexOf(std::string_view nameOrAlias) const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        if (e.name == nameOrAlias) return static_cast<int>(i);
        for (const auto& a : e.aliases)
            if (a == nameOrAlias) return static_cast<int>(i);
    }
    return -1;
}

std::shared_ptr<SceneOperation> SceneManager::loadAsync(std::string_view nameOrAlias, LoadMode mode) {
    int index = buildIndexOf(nameOrAlias);
    if (index < 0) {
        spdlog::error("Scene '{}' couldn't be loaded because it is not in the build list", nameOrAlias);
        return nullptr;
    }
    return loadAsync(index, mode);
}

std::shared_ptr<SceneOperation> SceneManager::loadAsync(int buildIndex, LoadMode mode) {
    if (buildIndex < 0 || buildIndex >= static_cast<int>(entries_.size())) {
        spdlog::error("Scene with build index {} couldn't be loaded: the build list has {} scenes",
                      buildIndex, entries_.size());
        return nullptr;
    }
    auto op = std::make_shared<SceneOperation>();
    op->buildIndex_ = buildIndex;
    op->mode_ = mode;
    ops_.push_back(op);
    return op;
}

std::shared_ptr<SceneOperation> SceneManager::unloadAsync(Scene* scene) {
    if (!scene || !scene->loaded_ || scene == kept_) return nullptr;
    for (auto& op : ops_)
        if (op->unload_ && op->scene_ == scene) return op;  // already on its way out
    auto op = std::make_shared<SceneOperation>();
    op->unload_ = true;
    op->scene_ = scene;
    ops_.push_back(op);
    return op;
}

std::shared_ptr<SceneOperation> SceneManager::unloadAsync(std::string_view nameOrAlias) {
    Scene* s = byName(nameOrAlias);
    // Logs and carries on: the call below turns a null scene into a null result.
    if (!s) spdlog::error("Scene '{}' cannot be unloaded: it is not loaded", nameOrAlias);
    return unloadAsync(s);
}

// Builds at once without going through the queue, so it does not wait for loads held there.
Scene* SceneManager::loadNow(std::string_view nameOrAlias, LoadMode mode) {
    int index = buildIndexOf(nameOrAlias);
    if (index < 0) {
        spdlog::error("Scene '{}' couldn't be loaded because it is not in the build list", nameOrAlias);
        return nullptr;
    }
    return build(index, mode);
}

bool SceneManager::setActive(Scene* scene) {
    if (!scene || !scene->loaded_ || scene == kept_) return false;
    active_ = scene;
    return true;
}

Scene* SceneManager::byName(std::string_view nameOrAlias) const {
    int index = buildIndexOf(nameOrAlias);
    for (auto& s : scenes_) {
        if (!s->loaded_ || s.get() == kept_) continue;
        // A listed scene is matched by index, so its aliases find it too. A scene outside the
        // build list, such as one from createUntitled(), is matched by its own name.
        if (index >= 0 ? s->buildIndex_ == index : s->name_ == nameOrAlias) return s.get();
    }
    return nullptr;
}

std::vector<Scene*> SceneManager::loaded() const {
    std::vector<Scene*> out;
    for (auto& s : scenes_)
        if (s->loaded_ && s.get() != kept_) out.push_back(s.get());
    return out;
}

void SceneManager::advance(float dt) {
    // Loads complete in request order: one held at 0.9 also holds back the loads asked after it.
    bool earlierHeld = false;
    // The count is fixed at the start, so operations queued by a scene builder wait for the next
    // call. Finished ones are removed after the loop, which keeps the indexes valid.
    for (std::size_t i = 0, n = ops_.size(); i < n; ++i) {
        std::shared_ptr<SceneOperation> op = ops_[i];  // the list may grow while a scene builds
        if (op->done_) continue;
        // Unloads take no notice of earlierHeld, so a held load does not delay them.
        if (op->unload_) {
            if (op->scene_ && op->scene_->loaded_) unload(op->scene_);
            op->progress_ = 1;
            op->done_ = true;
            continue;
        }
        const Entry& entry = entries_[op->buildIndex_];
        if (op->progress_ < 0.9f) {
            // Rises with the time spent and lands on 0.9 exactly once loadSeconds have passed.
            op->elapsed_ += dt;
            bool loaded = op->elapsed_ + 1e-6f >= entry.loadSeconds;
            // With loadSeconds = 2 and 0.5 seconds spent, progress is 0.9 * 0.5 / 2 = 0.225. A
            // loadSeconds of 0 counts as loaded straight away, so the division is not reached.
            op->progress_ = loaded ? 0.9f : 0.9f * op->elapsed_ / entry.loadSeconds;
            if (op->progress_ < 0.9f) {
                earlierHeld = true;
                continue;
            }
        }
        // A load stuck behind a held one still climbs to 0.9 but is not built. Once released, both
        // can be built in the same call, in order.
        if (!op->allowSceneActivation || earlierHeld) {
            earlierHeld = true;
            continue;
        }
        // The entry reference must not be used after this, because a builder that adds to the
        // build list may move the entries.
        op->scene_ = build(op->buildIndex_, op->mode_);
        if (op->activateWhenLoaded) active_ = op->scene_;
        op->progress_ = 1;
        op->done_ = true;
    }
    std::erase_if(ops_, [](const auto& op) { return op->done_; });
}

Scene* SceneManager::build(int buildIndex, LoadMode mode) {
    // The old scenes go before the new one is created, so it is not caught up in the clearing.
    if (mode == LoadMode::Single)
        for (Scene* s : loaded()) unload(s);
    auto owned = std::make_unique<Scene>();
    Scene* scene = owned.get();
    scene->name_ = entries_[buildIndex].name;
    scene->buildIndex_ = buildIndex;
    scene->loaded_ = true;
    scenes_.push_back(std::move(owned));
    // Set before the builder runs, so the builder already finds the right active scene. An
    // additive load takes over only when no scene is active.
    if (!active_ || mode == LoadMode::Single) active_ = scene;
    SceneBuilder builder = entries_[buildIndex].builder;  // the builder may add to the build list
    {
        Engine::Build build(scene);
        if (builder) builder(*scene);
    }
    return scene;
}

void SceneManager::unload(Scene* scene) {
    Engine& engine = Engine::current();
    // Marked first, so that byName() and loaded() no longer offer this scene while its objects are
    // being destroyed.
    scene->loaded_ = false;
    // The loop walks a copy, so changes to the scene's root list during destruction cannot upset
    // it.
    std::vector<GameObject*> roots = scene->roots_;
    for (GameObject* r : roots) engine.destroyNow(*r);
    scene->roots_.clear();
    // The first scene still loaded, in creation order, becomes active; with none left, active_
    // stays null.
    if (active_ == scene) {
        active_ = nullptr;
        for (auto& s : scenes_)
            if (s->loaded_ && s.get() != kept_) {
                active_ = s.get();
                break;
            }
    }
}

void SceneManager::unloadAllForShutdown() {
    // Pending operations are dropped first, so none is left to build a scene later. The kept scene
    // goes last, after the scenes that may use its objects.
    ops_.clear();
    for (Scene* s : loaded()) unload(s);
    if (kept_ && kept_->loaded_) unload(kept_);
}

Scene* SceneManager::createUntitled() {
    auto owned = std::make_unique<Scene>();
    Scene* scene = owned.get();
    scene->name_ = "Untitled";
    scene->loaded_ = true;
    scenes_.push_back(std::move(owned));
    if (!active_) active_ = scene;
    return scene;
}

// Moves a root object and everything below it into the kept scene, which is created on first use.
// A second call for the same object changes nothing.
void SceneManager::keep(GameObject& root) {
    if (!kept_) {
        auto owned = std::make_unique<Scene>();
        kept_ = owned.get();
        kept_->name_ = "DontDestroyOnLoad";
        kept_->loaded_ = true;
        scenes_.push_back(std::move(owned));
    }
    Scene* from = root.scene_;
    if (from == kept_) return;
    auto& roots = from->roots_;
    roots.erase(std::remove(roots.begin(), roots.end(), &root), roots.end());
    kept_->roots_.push_back(&root);
    std::vector<GameObject*> stack{&root};
    // Each descendant holds its own scene pointer, so the whole tree is walked; changing just the
    // root would leave the children pointing at the scene they came from.
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        o->scene_ = kept_;
        for (auto* c : o->children_) stack.push_back(c);
    }
}

}  // namespace engine
