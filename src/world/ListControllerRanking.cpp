#include "world/ListControllerRanking.hpp"

#include "cloud/DatabaseHandler.hpp"
#include "platform/engine/log.hpp"
#include "state/GlobalVariablesState.hpp"

void ListControllerRanking::awake() {
    invoke(
        "GetRankingData", [this] { GetRankingData(); }, kAskAfter);
}

void ListControllerRanking::GetRankingData() {
    askNextPage();
    DatabaseHandler::GetOwnEntry([self = engine::Handle<ListControllerRanking>(this)](OwnEntry own) {
        if (!self || !own.entry) return;
        self->ownHats = own.entry->numberOfHats;
        if (!self->ownText) return;
        if (self->ownTextBase_.empty()) self->ownTextBase_ = self->ownText->text;
        self->ownText->text = self->ownTextBase_ + " (you: " + std::to_string(self->ownHats) + ")";
    });
}

void ListControllerRanking::askNextPage() {
    if (asking_ || end_) return;
    asking_ = true;
    engine::Handle<ListControllerRanking> self(this);
    DatabaseHandler::GetRankingData(
        [self](std::optional<RecordPage<PlayerRanking>> page) {
            if (!self) return;
            self->asking_ = false;
            // An answer that is no such list: no rows from it, the loading text stays; asked again later.
            if (!page) {
                self->retryAt_ = engine::Time::time + kRetryAfter;
                return;
            }
            self->end_ = page->end;
            // A page of entries that are all left out moves on all the same, up to where it ended.
            if (!page->last.empty()) self->last_ = page->last;
            else self->end_ = true;
            if (page->entries.empty()) {
                // Nobody in the ranking yet: no rows, and the loading text stays.
                if (!self->orderedPlayerRankings.empty()) self->loadedData = true;
                return;
            }
            for (auto& [key, r] : page->entries) {
                PlayerRanking entry{std::move(r.userName), r.numberOfHats, {}, std::move(r.rankKey)};
                self->playerRankings.push_back(entry);
                self->orderedPlayerRankings.push_back(std::move(entry));
            }
            self->loadedData = true;
        },
        last_, pageSize);
}

void ListControllerRanking::fill(engine::GameObject& copy, std::size_t i) {
    auto* row = copy.getComponent<RankingItemController>();
    if (!row) return;
    const PlayerRanking& p = orderedPlayerRankings[i];
    world::setText(row->indexText, std::to_string(i + 1));
    world::setText(row->userText, p.userName);
    world::setText(row->counterText, std::to_string(p.numberOfHats));
    if (auto* background = copy.getComponent<engine::Image>()) {
        if (!haveColour_) {
            background_ = background->color;
            haveColour_ = true;
        }
        background->color = p.userName == GlobalVariablesState::userName ? kOwnRow : background_;
    }
}

void ListControllerRanking::update() {
    bool fresh = loadedData;
    if (loadedData) {
        loadedData = false;
        shown_ = true;
        if (loadingText) loadingText->setActive(false);
    }
    if (!shown_) return;
    window_.update(rowTemplate, ContentPanel, orderedPlayerRankings.size(), fresh,
                   [this](engine::GameObject& row, std::size_t i) { fill(row, i); });
    // Read on before the player gets to the end of what has been read.
    if (!end_ && !asking_ && engine::Time::time >= retryAt_ &&
        window_.end() + kReadAhead >= orderedPlayerRankings.size())
        askNextPage();
}
