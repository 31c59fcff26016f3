#include "cards/RoyalCollectingController.hpp"

#include <algorithm>
#include <memory>

#include "cards/OwnedCount.hpp"
#include "cards/TimerKist.hpp"
#include "cloud/rank_key.hpp"
#include "cloud/record_json.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/settings.hpp"
#include "platform/http/requests.hpp"
#include "platform/http/failure_words.hpp"
#include "startup/GoogleLogin.hpp"
#include "startup/MessagePopup.hpp"
#include "state/GlobalVariablesState.hpp"
#include "state/GoogleLoginFigures.hpp"

using G = GlobalVariablesState;

void RoyalCollectingController::awake() {
    _instance = engine::Handle<RoyalCollectingController>(this);
    _audioSource = engine::Handle<engine::AudioSource>(gameObject().getComponent<engine::AudioSource>());
}

void RoyalCollectingController::update() {
    // 1. A won attack has just been left: its reward pops and is posted.
    //    The reward is kept on the device at once, so it outlives this hub.
    if (G::hasCaptured) {
        timeToPopHats = timeToPopCoins = timeToPost = true;
        G::hasCaptured = false;
        oweReward(kHatsPerCapture, kCoinsPerCapture, settled_ ? readCounters() : std::nullopt);
        if (settled_) hatsToPop_ += kHatsPerCapture, coinsToPop_ += kCoinsPerCapture;
    }
    // 2-3.
    quantity = kGoldPerBuilding * cards::ownedBuildingCount();
    counter2 += engine::Time::deltaTime;
    // 4. The counters are filled at 5 s; the reward still owed pops after that.
    if (counter2 > 5.5f && !settled_) settleOwedReward();
    if (counter2 > 5.5f && settled_) {
        if (timeToPopHats) {
            quantityHats = hatsToPop_;
            if (hatsToPop_ > 0) startRoutine(pop(Hats, hatsToPop_));
            hatsToPop_ = 0;
            timeToPopHats = false;
        }
        if (timeToPopCoins) {
            quantityCoins = coinsToPop_;
            if (coinsToPop_ > 0) startRoutine(pop(Coins, coinsToPop_));
            coinsToPop_ = 0;
            timeToPopCoins = false;
        }
    }
    // 5.
    if (counter2 > 12 && timeToPost) postCaptureWhenChanged();
    retryGold();
    // The collect control looks usable only when tapping it collects.
    if (collectButton) collectButton->interactable = canCollect();
}

bool RoyalCollectingController::canCollect() const {
    // A restart already asked for is a collection not yet taken off the timer: not a second one.
    return !goldAsking_ && TimerKist::counter <= 0 && TimerKist::Resetknopje == 0 &&
           cards::ownedBuildingCount() > 0 && readCounters().has_value();
}

void RoyalCollectingController::CollectItem(int) {
    quantity = kGoldPerBuilding * cards::ownedBuildingCount();
    if (!canCollect()) {
        // Bars landing on a counter that holds no number would be lost, and so would their posting.
        if (TimerKist::counter <= 0 && TimerKist::Resetknopje == 0 && quantity > 0)
            engine::log::warn("chest: the counters do not show the figures yet; nothing is collected");
        return;
    }
    if (!settled_) settleOwedReward();  // a collection owed from an earlier visit comes first
    askForGold();
}

// The cloud judges a collection on its own clock: a gold claim, then its verdict.
void RoyalCollectingController::askForGold() {
    goldAsking_ = true;
    if (!goldClaim_) goldClaim_ = engine::Handle<CloudClaim>(&gameObject().addComponent<CloudClaim>());
    if (!goldWait_) goldWait_ = engine::Handle<CloudWait>(&gameObject().addComponent<CloudWait>());
    goldWait_->waitSeconds = goldVerdictSeconds;
    const std::string base = G::firebaseLinkToBeUsed, player = G::userName, id = startup::newClaimId();
    const std::string claimUrl = base + "goldClaims/" + player + "/" + id + ".json";
    const std::string verdictUrl = base + "goldVerdicts/" + player + "/" + id + ".json";
    engine::Handle<RoyalCollectingController> self(this);
    goldClaim_->open(
        claimUrl, records::Json{{"opened", {{".sv", "timestamp"}}}},
        [self, claimUrl, verdictUrl](std::int64_t opened) {
            if (!self || !self->goldWait_) return;
            self->goldWait_->begin(
                verdictUrl,
                [self, claimUrl, opened](const records::Json& v) {
                    std::string result = v.is_object() ? v.value("result", "") : "";
                    if (result != "granted" && result != "early") return false;
                    http::del(claimUrl, {}, [](const std::string& e) {
                        engine::log::warnf("chest: the gold claim was not removed: {}", e);
                    });
                    if (self)
                        self->goldJudged(result == "granted", v.value("gold", 0),
                                         v.value("next", std::int64_t{0}), opened);
                    return true;
                },
                [self] {
                    if (self) self->goldUnjudged();
                });
        },
        [self](const std::string& why) {
            if (!self) return;
            self->goldAsking_ = false;
            MessagePopup::tell(http::failureMessage("The collection could not be asked for", why,
                                                    "Tap Collect again in a moment."));
        });
}

void RoyalCollectingController::goldJudged(bool granted, int gold, std::int64_t nextMs,
                                           std::int64_t openedMs) {
    goldAsking_ = false;
    if (!granted) {
        // The device's countdown ran out before the cloud's did: the chest waits for the cloud's.
        TimerKist::counter = std::max(1.0, static_cast<double>(nextMs - openedMs) / 1000.0);
        TimerKist::nextCollectionText = TimerKist::nextCollectionAt(nextMs);
        engine::log::infof("chest: the cloud says it is early; {}", TimerKist::nextCollectionText);
        MessagePopup::tell(TimerKist::nextCollectionText, MessageKind::Warning);
        return;
    }
    collectNow(gold);
}

// No verdict came (no referee judges this cloud): the collection is the device's own, as its
// countdown says; a cloud that guards the figures will not take its posting.
void RoyalCollectingController::goldUnjudged() {
    goldAsking_ = false;
    engine::log::warn("chest: no verdict on the collection; collected on the device's own countdown");
    collectNow(quantity);
}

void RoyalCollectingController::collectNow(int bars) {
    if (!readCounters() || bars <= 0) return;
    TimerKist::Resetknopje = 1;
    goldToPost_ = bars;
    startRoutine(pop(Gold, bars));
    PostNewGoldBarScore();
}

void RoyalCollectingController::CollectItemAtPosition(int n, engine::Vector3 position) {
    if (popPosition) popPosition->transform().setPosition(position);
    startRoutine(pop(Gold, n));
}

void RoyalCollectingController::PostNewGoldBarScore() {
    // Only the bars of a collection that happened are added, and each collection once.
    if (goldToPost_ <= 0) {
        engine::log::debug("chest: no collection to post");
        return;
    }
    auto read = readCounters();
    if (!read) return;
    amountOfGoldTextInt = read->gold;
    numberOfHatsTextInt = read->hats;
    amountOfCoinsTextInt = read->coins;
    Figures figures = withCollectedGold(*read);
    figures.gold += goldToPost_;
    // Kept on the device until a posting holding it is stored: a hub left while the cloud is out of
    // reach completes it at its next load (settleOwedGold).
    engine::Settings& s = engine::Settings::current();
    s.setInt(kOwedGold, figures.gold);
    s.setInt(kOwedGoldBars, goldToPost_);
    s.save();
    goldToPost_ = 0;
    goldPosted_ = std::max(goldPosted_, figures.gold);
    postGold(figures);
}

// The collection's gold, tried again while the hub stays when a posting fails: the bars are on the
// counter and the chest has restarted, so a lost posting would lose the collection.
void RoyalCollectingController::postGold(const Figures& figures) {
    goldInFlight_ = true;
    engine::Handle<RoyalCollectingController> self(this);
    putFigures(
        figures, false,
        [self, figures] {
            clearOwedGoldIfStored(figures.gold);  // also when the hub has gone meanwhile
            if (!self) return;
            self->goldInFlight_ = self->goldUnstored_ = false;
        },
        [self] {
            if (!self) return;
            self->goldInFlight_ = false;
            self->goldUnstored_ = true;
            self->goldRetryAt_ = self->counter2 + self->retrySeconds;
        });
}

void RoyalCollectingController::retryGold() {
    if (!goldUnstored_ || goldInFlight_ || counter2 < goldRetryAt_) return;
    auto read = readCounters();
    if (!read) return;
    postGold(withCollectedGold(*read));
}

void RoyalCollectingController::PostNewHatsAndCoinsScore() {
    auto read = readCounters();
    if (!read) return;
    amountOfGoldTextInt2 = read->gold;
    numberOfHatsTextInt2 = read->hats;
    amountOfCoinsTextInt2 = read->coins;
    Figures figures = withCollectedGold(*read);
    postInFlight_ = true;
    ++capturePostings_;
    engine::Handle<RoyalCollectingController> self(this);
    putFigures(
        figures, true,
        [self, figures] {
            clearOwedGoldIfStored(figures.gold);
            if (!self) return;
            self->postInFlight_ = false;
            self->lastPosted_ = figures;
            if (figures.gold >= self->goldPosted_) self->goldUnstored_ = false;
            self->nextTry_ = self->counter2 + self->postInterval;
        },
        [self] {
            if (!self) return;
            self->postInFlight_ = false;
            self->nextTry_ = self->counter2 + self->retrySeconds;
        });
}

void RoyalCollectingController::PlayCollectingSound() {
    if (_audioSource && _audioSource->clip) _audioSource->playOneShot(_audioSource->clip);
}

bool RoyalCollectingController::popping() const {
    for (int n : runningPops_)
        if (n > 0) return true;
    for (const auto* list : {&_itemList, &_itemListHats, &_itemListCoins})
        for (const auto& item : *list)
            if (item && item->isAnimating()) return true;
    return false;
}

// Posts the capture reward's figures whenever they differ from the last stored posting; once nothing
// flies any more and the last posting holds the final figures, the reward is posted.
void RoyalCollectingController::postCaptureWhenChanged() {
    if (postInFlight_ || counter2 < nextTry_) return;
    auto read = readCounters();
    if (!read) return;
    if (lastPosted_ && *lastPosted_ == withCollectedGold(*read)) {
        if (!popping()) {
            timeToPost = false;
            clearOwedRewardIfStored(*lastPosted_);
        }
        return;
    }
    PostNewHatsAndCoinsScore();
}

// Adds a reward to the one owed. `shown`: the figures shown before it pops, when this visit has already
// settled; an owed reward without them would be owed again in full on the next load.
void RoyalCollectingController::oweReward(int hats, int coins, std::optional<Figures> shown) {
    engine::Settings& s = engine::Settings::current();
    if (s.hasKey(kGrantedHats) || s.hasKey(kGrantedCoins)) {
        // Granted by the cloud: the owed reward is what flies up to the figures it granted, together
        // with a granted reward owed before that has not flown yet.
        bool before = s.getInt(kOwedGranted) == 1;
        if (!before && (s.hasKey(kOwedHats) || s.hasKey(kOwedCoins)))
            engine::log::warn("scores: a reward the cloud did not grant is dropped for one it granted");
        int owedHats = (before ? std::max(0, s.getInt(kOwedHats)) : 0) + hats;
        int owedCoins = (before ? std::max(0, s.getInt(kOwedCoins)) : 0) + coins;
        s.setInt(kOwedHats, owedHats);
        s.setInt(kOwedCoins, owedCoins);
        s.setInt(kOwedOnHats, s.getInt(kGrantedHats) - owedHats);
        s.setInt(kOwedOnCoins, s.getInt(kGrantedCoins) - owedCoins);
        s.setInt(kOwedGranted, 1);
        s.deleteKey(kGrantedHats);
        s.deleteKey(kGrantedCoins);
        s.save();
        return;
    }
    s.setInt(kOwedHats, std::max(0, s.getInt(kOwedHats)) + hats);
    s.setInt(kOwedCoins, std::max(0, s.getInt(kOwedCoins)) + coins);
    if (shown && !s.hasKey(kOwedOnHats)) s.setInt(kOwedOnHats, shown->hats);
    if (shown && !s.hasKey(kOwedOnCoins)) s.setInt(kOwedOnCoins, shown->coins);
    s.save();
}

// The stored figures are the truth after each hub load (the counters show them from 5 s on). What the
// owed reward still adds to them is what they lack of "figures it was owed on + owed"; so a reward
// posted in full, in part or not at all before its hub was left is completed exactly, and one stored
// whose mark was not yet cleared adds nothing. Then the mark is kept on the figures now shown.
void RoyalCollectingController::settleOwedReward() {
    auto read = readCounters();
    if (!read) return;  // not filled yet: wait, the reward stays owed
    settled_ = true;
    settleOwedGold(*read);
    engine::Settings& s = engine::Settings::current();
    if (!s.hasKey(kOwedHats) && !s.hasKey(kOwedCoins)) return;
    int hats = std::max(0, s.getInt(kOwedHats)), coins = std::max(0, s.getInt(kOwedCoins));
    if (s.getInt(kOwedGranted) == 1) {
        // The stored figures hold the granted reward already: the counters go down by the part of it
        // they hold and the whole reward flies back up to them.
        int onHats = s.getInt(kOwedOnHats), onCoins = s.getInt(kOwedOnCoins);
        int heldHats = std::clamp(read->hats - onHats, 0, hats),
            heldCoins = std::clamp(read->coins - onCoins, 0, coins);
        numberOfHatsText->text = std::to_string(read->hats - heldHats);
        amountOfCoinsText->text = std::to_string(read->coins - heldCoins);
        engine::log::infof("scores: {} hats and {} coins granted by the cloud fly in", hats, coins);
        hatsToPop_ = hats;
        coinsToPop_ = coins;
        timeToPopHats = timeToPopCoins = timeToPost = true;
        return;
    }
    if (s.hasKey(kOwedOnHats)) hats = std::clamp(s.getInt(kOwedOnHats) + hats - read->hats, 0, hats);
    if (s.hasKey(kOwedOnCoins)) coins = std::clamp(s.getInt(kOwedOnCoins) + coins - read->coins, 0, coins);
    if (hats == 0 && coins == 0) {
        for (const char* key : {kOwedHats, kOwedCoins, kOwedOnHats, kOwedOnCoins, kOwedGranted})
            s.deleteKey(key);
        s.save();
        engine::log::info("scores: the reward kept on the device is already stored");
        return;
    }
    s.setInt(kOwedHats, hats);
    s.setInt(kOwedCoins, coins);
    s.setInt(kOwedOnHats, read->hats);
    s.setInt(kOwedOnCoins, read->coins);
    s.save();
    engine::log::infof("scores: {} hats and {} coins of a won reward are still to be stored", hats, coins);
    hatsToPop_ = hats;
    coinsToPop_ = coins;
    timeToPopHats = timeToPopCoins = timeToPost = true;
}

// A collection whose posting was not stored before its hub went: the gold it was to store is what the
// stored figure still lacks of it, at most its bars; they pop again and are posted.
void RoyalCollectingController::settleOwedGold(const Figures& shown) {
    engine::Settings& s = engine::Settings::current();
    if (!s.hasKey(kOwedGold)) return;
    int lack = std::clamp(s.getInt(kOwedGold) - shown.gold, 0, std::max(0, s.getInt(kOwedGoldBars)));
    if (lack == 0) {
        clearOwedGoldIfStored(shown.gold, true);
        return;
    }
    engine::log::infof("chest: {} gold bars of a collection are still to be stored", lack);
    goldToPost_ = lack;
    startRoutine(pop(Gold, lack));
    PostNewGoldBarScore();
}

void RoyalCollectingController::clearOwedGoldIfStored(int storedGold, bool anyway) {
    engine::Settings& s = engine::Settings::current();
    if (!s.hasKey(kOwedGold) || (!anyway && storedGold < s.getInt(kOwedGold))) return;
    s.deleteKey(kOwedGold);
    s.deleteKey(kOwedGoldBars);
    s.save();
}

// A stored posting that holds the whole owed reward ends it.
void RoyalCollectingController::clearOwedRewardIfStored(const Figures& stored) {
    engine::Settings& s = engine::Settings::current();
    if (!s.hasKey(kOwedHats) && !s.hasKey(kOwedCoins)) return;
    if (!s.hasKey(kOwedOnHats) || !s.hasKey(kOwedOnCoins) ||
        stored.hats < s.getInt(kOwedOnHats) + s.getInt(kOwedHats) ||
        stored.coins < s.getInt(kOwedOnCoins) + s.getInt(kOwedCoins))
        return;  // the next hub load completes it
    for (const char* key : {kOwedHats, kOwedCoins, kOwedOnHats, kOwedOnCoins, kOwedGranted}) s.deleteKey(key);
    s.save();
}

// The gold of a collection is stored at once, before its bars land on the counter: a capture posting
// made while they fly carries that gold too, else it would store the counter's figure without them.
RoyalCollectingController::Figures RoyalCollectingController::withCollectedGold(Figures shown) const {
    shown.gold = std::max(shown.gold, goldPosted_);
    return shown;
}

std::optional<RoyalCollectingController::Figures> RoyalCollectingController::readCounters() const {
    auto gold = GoogleLogin::counterFigure(amountOfGoldText), hats = GoogleLogin::counterFigure(numberOfHatsText),
         coins = GoogleLogin::counterFigure(amountOfCoinsText);
    if (!gold || !hats || !coins) return std::nullopt;
    return Figures{*gold, *hats, *coins};
}

// The player record, and with withRanking the ranking entry, with the figures. The current display
// name goes with them, so the records keep it; while it is not known yet the stored members are
// updated in place and the stored name stays.
void RoyalCollectingController::putFigures(const Figures& f, bool withRanking, std::function<void()> onStored,
                                           std::function<void()> onFailed) {
    const std::string& name = GoogleLoginFigures::displayName;
    PlayerData data;
    data.amountCoins = f.coins;
    data.amountGold = f.gold;
    data.familyName = "No clan";
    data.numberOfHats = f.hats;
    data.displayName = name;
    PlayerRanking ranking;
    ranking.userName = G::userName;
    ranking.numberOfHats = f.hats;
    ranking.displayName = name;
    ranking.rankKey = cloud::rankKey(f.hats, G::userName);

    struct Pending {
        int left;
        bool failed = false;
        std::function<void()> onStored, onFailed;
    };
    auto pending = std::make_shared<Pending>(
        Pending{withRanking ? 2 : 1, false, std::move(onStored), std::move(onFailed)});
    auto done = [pending](const http::Response&) {
        if (--pending->left == 0 && !pending->failed && pending->onStored) pending->onStored();
    };
    auto fail = [pending](const std::string& error) {
        engine::log::warnf("scores: a posting failed: {}", error);
        if (!pending->failed && pending->onFailed) pending->onFailed();
        pending->failed = true;
    };
    std::string base = G::firebaseLinkToBeUsed;
    if (!name.empty()) {
        http::put(base + G::userName + "/playerData.json", records::encode(data, PlayerData::Form::Full),
                  done, fail);
        if (withRanking)
            http::put(base + "allUsers/" + G::userName + ".json",
                      records::encode(ranking, PlayerRanking::Form::Full), done, fail);
    } else {
        http::patch(base + G::userName + "/playerData.json", records::encode(data, PlayerData::Form::Short),
                    done, fail);
        if (withRanking)
            http::patch(base + "allUsers/" + G::userName + ".json",
                        records::encode(ranking, PlayerRanking::Form::Short), done, fail);
    }
}

engine::Routine RoyalCollectingController::pop(Kind kind, int n) {
    // A hats or coins counter that shows no number yet stops that kind's pops.
    if ((kind == Hats && !GoogleLogin::counterFigure(numberOfHatsText)) ||
        (kind == Coins && !GoogleLogin::counterFigure(amountOfCoinsText)))
        co_return;
    ++runningPops_[kind];
    auto& list = kind == Gold ? _itemList : kind == Hats ? _itemListHats : _itemListCoins;
    const engine::Template& tmpl = kind == Gold   ? itemTemplate
                                   : kind == Hats ? itemTemplateHats
                                                  : itemTemplateCoins;
    auto& destination = kind == Gold ? itemDisplayer : kind == Hats ? itemDisplayerHats : itemDisplayerCoins;
    auto& from = kind == Gold ? popPosition : kind == Hats ? popPositionHats : popPositionCoins;
    for (int i = 0; i < n; ++i) {
        CollectingItem* item = nullptr;
        if (i < static_cast<int>(list.size()) && list[i] && !list[i]->isAnimating()) {
            item = list[i].get();
        } else if (tmpl) {
            engine::GameObject& copy = tmpl.instantiate();
            item = copy.getComponent<CollectingItem>();
            if (!item) item = &copy.addComponent<CollectingItem>();
            list.push_back(engine::Handle<CollectingItem>(item));
            engine::destroy(&copy, 2.2f);
        }
        if (item) {
            item->initialise(destination.get(), from.get(), _playSoundMode, _expansionMode, this);
            item->startFlight();
        }
        co_await engine::seconds(emissionRate);
    }
    --runningPops_[kind];
}
