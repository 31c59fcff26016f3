#include "world/ListControllerRanking.hpp"

#include <algorithm>

#include "cloud/DatabaseHandler.hpp"
#include "cloud/rank_key.hpp"
#include "platform/engine/log.hpp"
#include "state/GlobalVariablesState.hpp"
#include "state/GoogleLoginFigures.hpp"
#include "world/BuildingOwner.hpp"

namespace {
constexpr double kOwnAgainMost = 60;  // seconds: the longest pause between reads of a missing own entry
}

void ListControllerRanking::awake() {
    invoke(
        "GetRankingData", [this] { GetRankingData(); }, kAskAfter);
}

void ListControllerRanking::GetRankingData() {
    askNextPage();
    askOwnEntry();
}

void ListControllerRanking::askOwnEntry() {
    if (askingOwn_) return;
    askingOwn_ = true;
    ownAskedAs_ = GoogleLoginFigures::displayName;
    engine::Handle<ListControllerRanking> self(this);
    // Not there (yet): read again after a pause that grows, or as soon as the player's name changes
    // (a new account has just been written).
    auto again = [self] {
        if (!self) return;
        self->askingOwn_ = false;
        self->ownPause_ = self->ownPause_ <= 0 ? kRetryAfter : std::min(self->ownPause_ * 2, kOwnAgainMost);
        self->ownAgainAt_ = engine::Time::time + self->ownPause_;
    };
    DatabaseHandler::GetOwnEntry(
        [self, again](OwnEntry own) {
            if (!self) return;
            if (!own.entry) return again();
            self->askingOwn_ = false;
            self->ownAgainAt_ = -1;
            self->ownHats = own.entry->numberOfHats;
            if (self->ownText) {
                if (self->ownTextBase_.empty()) self->ownTextBase_ = self->ownText->text;
                self->ownText->text = self->ownTextBase_ + " (you: " + std::to_string(self->ownHats) + ")";
            }
            if (self->ownListed_) return;
            self->own_ = std::move(*own.entry);
            self->own_->userName = GlobalVariablesState::userName;
            self->mergeOwn();
        },
        [again](const std::string&) { again(); });
}

void ListControllerRanking::mergeOwn() {
    if (ownListed_ || !own_) return;
    const std::string at = cloud::rankKey(own_->numberOfHats, own_->userName);
    // Its place lies beyond the pages read so far: the page that reaches it brings it.
    if (!end_ && (last_.empty() || at > last_)) return;
    own_->rankKey = at;
    auto place = std::lower_bound(orderedPlayerRankings.begin(), orderedPlayerRankings.end(), at,
                                  [](const PlayerRanking& p, const std::string& key) { return p.rankKey < key; });
    const auto i = place - orderedPlayerRankings.begin();
    playerRankings.insert(playerRankings.begin() + i, *own_);
    orderedPlayerRankings.insert(place, std::move(*own_));
    own_.reset();
    ownListed_ = true;
    loadedData = true;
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
            bool added = false;
            for (auto& [key, r] : page->entries) {
                if (key == GlobalVariablesState::userName) {
                    if (self->ownListed_) continue;  // put in already, from the own entry
                    self->ownListed_ = true;
                    self->own_.reset();
                }
                PlayerRanking entry{std::move(r.userName), r.numberOfHats, std::move(r.displayName),
                                    std::move(r.rankKey)};
                self->playerRankings.push_back(entry);
                self->orderedPlayerRankings.push_back(std::move(entry));
                added = true;
            }
            // Nobody in the ranking yet: no rows, and the loading text stays (unless the player is).
            if (added || !self->orderedPlayerRankings.empty()) self->loadedData = true;
            self->mergeOwn();
        },
        last_, pageSize);
}

void ListControllerRanking::fill(engine::GameObject& copy, std::size_t i) {
    auto* row = copy.getComponent<RankingItemController>();
    if (!row) return;
    const PlayerRanking& p = orderedPlayerRankings[i];
    row->userName = p.userName;
    world::setText(row->indexText, std::to_string(i + 1));
    world::setText(row->userText, world::shownPlayerName(p.userName, p.displayName));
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
    // The own entry was not there when last read: read again once its pause is over or the name changed.
    if (!ownListed_ && !own_ && !askingOwn_ && ownAgainAt_ >= 0 &&
        (engine::Time::time >= ownAgainAt_ || GoogleLoginFigures::displayName != ownAskedAs_))
        askOwnEntry();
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

std::vector<std::string> ListControllerRanking::shownKeys() const {
    std::vector<std::string> keys;
    if (!shown_) return keys;
    for (std::size_t i = window_.first(); i < window_.end() && i < orderedPlayerRankings.size(); ++i)
        keys.push_back(orderedPlayerRankings[i].userName);
    return keys;
}

void ListControllerRanking::applyEntry(const std::string& key, const std::optional<PlayerRanking>& now) {
    auto byKey = [&](const PlayerRanking& p) { return p.userName == key; };
    auto at = std::find_if(orderedPlayerRankings.begin(), orderedPlayerRankings.end(), byKey);
    if (at == orderedPlayerRankings.end()) return;
    if (now && now->rankKey == at->rankKey && now->displayName == at->displayName) return;
    std::erase_if(playerRankings, byKey);
    orderedPlayerRankings.erase(at);
    if (now && !now->rankKey.empty()) {
        PlayerRanking entry = *now;
        entry.userName = key;
        // Past the last page read, the page that reaches its place brings it again.
        if (end_ || entry.rankKey <= last_) {
            auto place = std::lower_bound(
                orderedPlayerRankings.begin(), orderedPlayerRankings.end(), entry.rankKey,
                [](const PlayerRanking& p, const std::string& k) { return p.rankKey < k; });
            playerRankings.insert(playerRankings.begin() + (place - orderedPlayerRankings.begin()), entry);
            orderedPlayerRankings.insert(place, std::move(entry));
        } else if (key == GlobalVariablesState::userName) {
            ownListed_ = false;
        }
    }
    if (key == GlobalVariablesState::userName && now) ownHats = now->numberOfHats;
    loadedData = true;
}
