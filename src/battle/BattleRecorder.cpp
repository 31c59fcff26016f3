/*
 * Turns a running battle into a replay record and owns the two generators the battle draws from.
 * awake() seeds them from the static claim values, which must therefore be set before the scene is
 * built. notice() is the one place that sees the battle begin and end; update(), lateUpdate(),
 * step() and GiveUp() all go through it, so whichever runs first in a frame fixes the step
 * numbers. Cards and a give-up are stamped with step(), and the end writes the finished replay to
 * finishedSTATIC.
 */
#include "battle/BattleRecorder.hpp"

#include "battle/DragGameObject.hpp"
#include "battle/SpawningDefence.hpp"
#include "battle/UIScript.hpp"
#include "cloud/record_json.hpp"
#include "platform/engine/log.hpp"
#include "state/GlobalVariablesState.hpp"

namespace {

// These outlive any single recorder; each awake() seeds the same two objects again, so references
// handed out earlier stay valid.
engine::Random gCards, gDeal;

}  // namespace

engine::Random& BattleRecorder::cardRandom() {
    return gCards;
}

engine::Random& BattleRecorder::dealRandom() {
    return gDeal;
}

void BattleRecorder::awake() {
    instance = this;
    // Otherwise the previous battle's replay could be taken for this one's.
    finishedSTATIC.reset();
    std::uint64_t seed = 0;
    if (!claimIdSTATIC.empty()) {
        seed = replay::battleSeed(claimIdSTATIC, openedSTATIC);
    } else {
        seed = engine::Random::global().next();
        engine::log::info(
            "battle: no claim opened this battle; its cards are drawn from the game's generator");
    }
    gCards.seed(seed);
    // XOR with a non-zero constant guarantees that the two seeds differ.
    gDeal.seed(seed ^ 0x6465616c6465616cULL);  // "dealdeal": the deal's own stream
    // The default balance is written to text and parsed again, so the hash covers the values as
    // they read back from JSON.
    gameStats_ =
        replay::gameStatsHash(nlohmann::json::parse(records::dump(records::toJson(GameDataFireBase{}))));
}

void BattleRecorder::onDestroy() {
    // A newer recorder may already have taken the handle in its awake(); that one must not be
    // cleared.
    if (instance.get() == this) instance = nullptr;
}

int BattleRecorder::step() {
    BattleRecorder* r = instance.get();
    if (!r) return -1;
    // Looks for the beginning first, so a caller that runs before update() gets the right number:
    // begun in frame 500, frame 503 is step 3.
    r->notice();
    if (!r->beganFrame_) return -1;
    return static_cast<int>(engine::Time::frameCount - *r->beganFrame_);
}

bool BattleRecorder::running() {
    if (!instance) return SpawningDefence::layoutPlacedSTATIC;
    // Stays true after the end, since steps keep counting; code that must stop then tests end_
    // too.
    return step() >= 1;
}

void BattleRecorder::notice() {
    if (!beganFrame_ && SpawningDefence::layoutPlacedSTATIC) {
        beganFrame_ = engine::Time::frameCount;
        if (defence) fought_ = defence->fought();
    }
    // The end_ guard lets this run once. end_ has to be set before record() is called, or the
    // replay would carry 0 as its end.
    if (beganFrame_ && !end_ && ui && (ui->won() || ui->lost())) {
        end_ = static_cast<int>(engine::Time::frameCount - *beganFrame_);
        finishedSTATIC = replay::toJson(record());
        engine::log::infof("battle: {} on step {} with {} card(s) let go",
                           ui->won() ? "won"
                           : giveUp_ ? "given up"
                                     : "lost",
                           *end_, cards_.size());
        engine::log::debugf("battle: replay {}", finishedSTATIC->dump());
    }
}

void BattleRecorder::update() {
    notice();
    if (giveUpControl) giveUpControl->setActive(running() && !end_);
}

void BattleRecorder::lateUpdate() {
    // A layout placed or a battle decided after this frame's update() still gets this frame's
    // step.
    notice();
}

int BattleRecorder::slotOf(const DragGameObject& card) const {
    for (std::size_t s = 0; s < hand.size(); ++s)
        if (hand[s].get() == &card) return static_cast<int>(s);
    return -1;
}

bool BattleRecorder::cardLetGo(int slot, float x, float z) {
    // A slot of -1 is what slotOf() gives for a card outside the hand.
    if (end_ || slot < 0) return false;
    // One pointer lets go of one card a step at most: a second one in the same step (only a replay can
    // ask for it) places nothing.
    if (!cards_.empty() && cards_.back().step == step()) return false;
    if (cards_.size() >= replay::kMaxCards) {
        if (!fullLogged_)
            engine::log::warnf("battle: {} cards let go; no more are placed in this battle",
                               replay::kMaxCards);
        fullLogged_ = true;
        return false;
    }
    cards_.push_back(replay::Card{step(), slot, x, z});
    return true;
}

void BattleRecorder::GiveUp() {
    if (!running() || end_ || giveUp_ || !ui || ui->won() || ui->lost()) return;
    // Set before the UI is told and before notice() closes the record, so that the replay contains
    // the give-up and the log line tells it from a loss.
    giveUp_ = step();
    ui->GiveUp();
    notice();
}

replay::Replay BattleRecorder::record() const {
    replay::Replay r;
    r.version = replay::kSimulationVersion;
    r.claim = claimIdSTATIC;
    r.building = GlobalVariablesState::buildingIDattack;
    r.opened = openedSTATIC;
    r.gameStats = gameStats_;
    r.layout = replay::layoutHash(fought_);
    r.cards = cards_;
    r.giveUp = giveUp_;
    // While the battle still runs, the end reads 0.
    r.end = end_.value_or(0);
    return r;
}
