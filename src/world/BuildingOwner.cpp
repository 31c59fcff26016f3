/*
 * Keeps the cloud's answers on who owns a building and what players are called, and turns them
 * into label text. Callers ask repeatedly: a call starts a read only when one is due, and its
 * callback fills shared state that later calls show. Callbacks hold that state weakly, so dropping
 * it cuts off late answers.
 */
#include "world/BuildingOwner.hpp"

#include "cloud/DatabaseHandler.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"

namespace world {

// The ID is not kept with the answer: without forget() before a change of building, the first
// one's owner stays.
void OwnerQuery::keepAsking(const std::string& buildingID) {
    if (!state_) state_ = std::make_shared<State>();
    State& s = *state_;
    if (s.known || s.asked) return;
    // After a failure at 10.0 s, calls return here until 12.0 s.
    if (s.failed && engine::Time::time - s.failedAt < kAskAgainAfter) return;
    // Set before the call, so that an answer arriving inside it can clear the flag for good.
    s.asked = true;
    // The callbacks hold the state they asked for: after forget() their answer goes nowhere.
    std::weak_ptr<State> asking = state_;
    DatabaseHandler::GetBuildingOwner(
        buildingID,
        [asking](std::string owner, std::string ownerName) {
            if (auto s = asking.lock()) {
                s->asked = false;
                s->known = true;
                s->owner = std::move(owner);
                s->ownerName = std::move(ownerName);
            }
        },
        [asking, buildingID](const std::string& error) {
            engine::log::debugf("the owner of {} is not known: {}", buildingID, error);
            if (auto s = asking.lock()) {
                s->asked = false;
                s->failed = true;
                s->failedAt = engine::Time::time;
            }
        });
}

void OwnerQuery::forget() {
    state_.reset();
}

const std::string& OwnerQuery::owner() const {
    // Static, so the reference returned stays valid without an answer; one into the state lasts
    // only until forget().
    static const std::string none;
    return known() ? state_->owner : none;
}

std::string OwnerQuery::shown() const {
    if (!known()) return kAskingOwner;
    return state_->owner.empty() ? kNoOwner : state_->owner;
}

std::string OwnerQuery::shownName() const {
    if (!known()) return kAskingOwner;
    if (state_->owner.empty()) return kNoOwner;
    if (!state_->ownerName.empty()) return state_->ownerName;
    return PlayerNames::shown(state_->owner);
}

std::string shownPlayerName(const std::string& key, const std::string& chosenName) {
    // A name of only spaces and tabs counts as none.
    if (chosenName.find_first_not_of(" \t") != std::string::npos) return chosenName;
    if (key.empty()) return "";
    // Whole letters only: a key may hold any text but "/", ".", "#", "$", "[" and "]".
    std::size_t cut = 0;
    // Each round takes one UTF-8 character: its first byte, then the continuation bytes (10xxxxxx)
    // after it. "Zoë12345" is cut to "Zoë123", six letters in seven bytes.
    for (int letters = 0; cut < key.size() && letters < 6; ++letters) {
        ++cut;
        while (cut < key.size() && (static_cast<unsigned char>(key[cut]) & 0xC0) == 0x80) ++cut;
    }
    return "Player " + key.substr(0, cut);
}

std::string PlayerNames::shown(const std::string& key) {
    if (key.empty()) return "";
    if (!names_) names_ = std::make_shared<std::map<std::string, Entry>>();
    // Creates the entry on first sight of a key, with all flags false, which lets the read below
    // start.
    Entry& e = (*names_)[key];
    if (e.known) return shownPlayerName(key, e.name);
    if (!e.asked && (!e.failed || engine::Time::time - e.failedAt >= OwnerQuery::kAskAgainAfter)) {
        e.asked = true;
        // After forgetAll() the answer goes nowhere: the map it was asked for is gone.
        std::weak_ptr<std::map<std::string, Entry>> asking = names_;
        DatabaseHandler::GetPlayerName(
            key,
            [asking, key](std::string name) {
                if (auto names = asking.lock()) {
                    // Looked up by key again, since the map may have gone and a reference kept
                    // from the asking call would then dangle.
                    Entry& e = (*names)[key];
                    e.asked = false;
                    e.known = true;
                    e.name = std::move(name);
                }
            },
            [asking, key](const std::string& error) {
                engine::log::debugf("the name of {} is not known: {}", key, error);
                if (auto names = asking.lock()) {
                    Entry& e = (*names)[key];
                    e.asked = false;
                    e.failed = true;
                    e.failedAt = engine::Time::time;
                }
            });
    }
    return shownPlayerName(key, "");
}

void PlayerNames::forgetAll() {
    names_.reset();
}

}  // namespace world
