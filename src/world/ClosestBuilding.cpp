#include "world/ClosestBuilding.hpp"

#include <algorithm>

#include "state/GameDataStats.hpp"
#include "world/ListControllerSurrounding.hpp"
#include "world/MapBuilding.hpp"

void ClosestBuilding::update() {
    // 1. The radius follows the Don's walking speed of the balance data (0 until it has loaded).
    distance = GameDataStats::lv1wsDon;
    // 2. The nearby list, when the hub is loaded.
    contentPanel = engine::Handle<engine::GameObject>(engine::findWithTag("ContentPanel"));
    auto* list = contentPanel ? contentPanel->getComponent<ListControllerSurrounding>() : nullptr;
    // 3. Every building inside the radius, in search order; the radius is not reduced by a match.
    if (list) {
        engine::Vector3 here = transform().position();
        for (engine::GameObject* b : engine::findAllWithTag(world::kTagBuilding)) {
            if ((b->transform().position() - here).sqrMagnitude() >= distance) continue;
            closest = engine::Handle<engine::GameObject>(b);
            auto& found = list->surroundingArray;
            if (std::none_of(found.begin(), found.end(), [b](const auto& h) { return h.get() == b; }))
                found.emplace_back(b);
        }
    }
    // 4. The last match leaves the search.
    if (closest) closest->tag = world::kTagInContentPanel;
}
