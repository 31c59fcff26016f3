#include "world/BuildingOwner.hpp"

#include "cloud/DatabaseHandler.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"

namespace world {

void OwnerQuery::keepAsking(const std::string& buildingID) {
    if (!state_) state_ = std::make_shared<State>();
    State& s = *state_;
    if (s.known || s.asked) return;
    if (s.failed && engine::Time::time - s.failedAt < kAskAgainAfter) return;
    s.asked = true;
    // The callbacks hold the state they asked for: after forget() their answer goes nowhere.
    std::weak_ptr<State> asking = state_;
    DatabaseHandler::GetBuildingOwner(
        buildingID,
        [asking](std::string owner) {
            if (auto s = asking.lock()) {
                s->asked = false;
                s->known = true;
                s->owner = std::move(owner);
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
    static const std::string none;
    return known() ? state_->owner : none;
}

std::string OwnerQuery::shown() const {
    if (!known()) return kAskingOwner;
    return state_->owner.empty() ? kNoOwner : state_->owner;
}

}  // namespace world
