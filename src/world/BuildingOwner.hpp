#pragma once
// Who owns one map building, as the cloud says it now: the owner that the index the game keeps names
// ("allOwnedProperties/ <ID>"), else the owner that a root-level "<ID>" record names, else nobody
// (DatabaseHandler::GetBuildingOwner). What a row or panel shows for it and what its attack control
// hands over comes from here, so the battle's defence, the transfer and the match record all name
// the real owner. Until the answer is in, the owner is not known and the attack control waits; a
// failed read is asked again after a pause.

#include <memory>
#include <string>

#include "state/GlobalVariablesState.hpp"

namespace world {

inline constexpr const char* kNoOwner = GlobalVariablesState::kNoOwner;  // nobody owns the building
inline constexpr const char* kAskingOwner = "Asking who owns it...";     // the answer is not in yet

class OwnerQuery {
public:
    static constexpr double kAskAgainAfter = 2;  // seconds of game time after a failed read

    // Call every frame while the owner is wanted: asks when nothing is known or asked yet, and again
    // kAskAgainAfter after a failed read.
    void keepAsking(const std::string& buildingID);
    // Forgets what is known, so that the next keepAsking reads afresh; an answer still on its way to
    // an earlier read is dropped.
    void forget();

    bool known() const { return state_ && state_->known; }
    const std::string& owner() const;  // the owner's key once known; "" when nobody owns it
    // What a label shows: the owner's key, kNoOwner for nobody, kAskingOwner until known.
    std::string shown() const;

private:
    struct State {
        bool asked = false, known = false;
        std::string owner;
        double failedAt = 0;  // game time of the last failed read, while asked is false
        bool failed = false;
    };
    std::shared_ptr<State> state_;
};

}  // namespace world
