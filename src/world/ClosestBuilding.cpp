#include "world/ClosestBuilding.hpp"

#include <algorithm>

#include "state/GameDataStats.hpp"
#include "world/ListControllerSurrounding.hpp"
#include "world/MapBuilding.hpp"
#include "world/Wachten.hpp"

void ClosestBuilding::update() {
    // 1. The radius follows the Don's walking speed of the balance data (0 until it has loaded).
    distance = GameDataStats::lv1wsDon;
    // 2. The nearby list, when the hub is loaded. The one found last time is kept while it is still
    //    shown and tagged, which spares a walk over every object each frame.
    if (!contentPanel || contentPanel->tag != kContentPanel || !contentPanel->activeInHierarchy())
        contentPanel = engine::Handle<engine::GameObject>(engine::findWithTag(kContentPanel));
    auto* list = contentPanel ? contentPanel->getComponent<ListControllerSurrounding>() : nullptr;
    // 3. Every building inside the radius, in search order (creation order); the radius is not reduced
    //    by a match. The objects tagged "Building" are the map buildings, which all carry a Wachten, so
    //    the search walks those instead of every object of every scene.
    searchedOut = false;
    if (list) {
        int found = 0;
        engine::Vector3 here = transform().position();
        // World positions; the map's buildings share one parent, whose matrix is worked out once.
        const engine::Transform* lastParent = nullptr;
        engine::Matrix4x4 parentToWorld;
        auto positionOf = [&](engine::GameObject& o) {
            const engine::Transform* p = o.transform().parent();
            if (!p) return o.transform().localPosition;
            if (p != lastParent) lastParent = p, parentToWorld = p->localToWorld();
            return parentToWorld.multiplyPoint3x4(o.transform().localPosition);
        };
        for (Wachten* w : Wachten::all()) {
            if (w->destroyed()) continue;
            engine::GameObject* b = &w->gameObject();
            if (b->tag != world::kTagBuilding || b->destroyed() || !b->activeInHierarchy()) continue;
            if ((positionOf(*b) - here).sqrMagnitude() >= distance) continue;
            closest = engine::Handle<engine::GameObject>(b);
            ++found;
            auto& collected = list->surroundingArray;
            if (std::none_of(collected.begin(), collected.end(), [b](const auto& h) { return h.get() == b; }))
                collected.emplace_back(b);
        }
        searchedOut = distance > 0 && found == 0;  // a radius of 0 (no balance data yet) has not looked
    }
    // 4. The last match leaves the search. A building that something else has retagged since (a battle
    //    lost against it starts its cool-down, a won one is marked) is out of the search already and
    //    keeps that tag.
    if (closest && closest->tag == world::kTagBuilding) closest->tag = world::kTagInContentPanel;
}
