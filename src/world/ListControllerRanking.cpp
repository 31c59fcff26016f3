#include "world/ListControllerRanking.hpp"

#include <algorithm>

#include "cloud/DatabaseHandler.hpp"
#include "state/GlobalVariablesState.hpp"
#include "world/ListRows.hpp"

void ListControllerRanking::awake() {
    invoke(
        "GetRankingData", [this] { GetRankingData(); }, kAskAfter);
}

void ListControllerRanking::GetRankingData() {
    DatabaseHandler::GetRankingData([self = engine::Handle<ListControllerRanking>(this)](auto map) {
        // No answer, or nobody in it: no rows, and the loading text stays.
        if (!self || !map || map->empty()) return;
        for (const auto& [key, r] : *map) self->playerRankings.push_back({r.userName, r.numberOfHats, {}});
        self->loadedData = true;
        self->orderedPlayerRankings = self->playerRankings;
        std::stable_sort(
            self->orderedPlayerRankings.begin(), self->orderedPlayerRankings.end(),
            [](const PlayerRanking& a, const PlayerRanking& b) { return a.numberOfHats > b.numberOfHats; });
    });
}

void ListControllerRanking::update() {
    if (!loadedData) return;
    int rank = 1;
    for (const PlayerRanking& p : orderedPlayerRankings) {
        engine::GameObject* copy = world::makeRow(rowTemplate, ContentPanel);
        auto* row = copy ? copy->getComponent<RankingItemController>() : nullptr;
        if (!row) continue;
        world::setText(row->indexText, std::to_string(rank++));
        world::setText(row->userText, p.userName);
        world::setText(row->counterText, std::to_string(p.numberOfHats));
        if (p.userName == GlobalVariablesState::userName)
            if (auto* background = copy->getComponent<engine::Image>()) background->color = kOwnRow;
    }
    loadedData = false;
    if (loadingText) loadingText->setActive(false);
}
