#include "platform/engine/ui_hierarchy.hpp"

#include <algorithm>

#include "platform/engine/engine.hpp"
#include "platform/engine/registry.hpp"

namespace engine {

namespace {
void walk(GameObject& o, const std::function<bool(GameObject&)>& fn) {
    if (o.destroyed() || !o.activeInHierarchy()) return;
    if (!fn(o)) return;
    // By index: fn may add children (they are walked too) or destroy some (the list shrinks).
    for (std::size_t i = 0; i < o.childCount(); ++i)
        if (GameObject* c = o.child(i)) walk(*c, fn);
}
}  // namespace

void forEachShownObject(const std::function<bool(GameObject&)>& fn) {
    if (!Engine::exists()) return;
    auto& scenes = Engine::current().scenes();
    std::vector<Scene*> list = scenes.loaded();
    if (Scene* kept = scenes.kept()) list.push_back(kept);
    for (Scene* s : list) {
        std::vector<GameObject*> roots = s->roots();  // a step may add roots meanwhile
        for (GameObject* r : roots)
            if (Handle<GameObject>(r)) walk(*r, fn);
    }
}

namespace {
// Where an object stands in hierarchy order: its scene's place, then each sibling index from its root.
std::vector<std::size_t> hierarchyPath(const GameObject& o) {
    std::vector<std::size_t> path;
    for (const GameObject* at = &o; at; at = at->parent()) path.push_back(at->siblingIndex());
    std::size_t sceneOrder = 0;
    auto& scenes = Engine::current().scenes();
    std::vector<Scene*> list = scenes.loaded();
    if (Scene* kept = scenes.kept()) list.push_back(kept);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == o.scene()) sceneOrder = i;
    path.push_back(sceneOrder);
    std::reverse(path.begin(), path.end());
    return path;
}
}  // namespace

bool hierarchyBefore(const GameObject& a, const GameObject& b) { return hierarchyPath(a) < hierarchyPath(b); }

void forEachShownObjectBelow(GameObject& root, const std::function<bool(GameObject&)>& fn) {
    walk(root, fn);
}

}  // namespace engine
