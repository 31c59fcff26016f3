#pragma once
// Who owns one map building, as the cloud says it now: the owner that the index the game keeps names
// ("allOwnedProperties/ <ID>"), else the owner that a root-level "<ID>" record names, else nobody
// (DatabaseHandler::GetBuildingOwner). What a row or panel shows for it and what its attack control
// hands over comes from here, so the battle's defence, the transfer and the match record all name
// the real owner. Until the answer is in, the owner is not known and the attack control waits; a
// failed read is asked again after a pause.

#include <map>
#include <memory>
#include <string>

#include "state/GlobalVariablesState.hpp"

namespace world {

inline constexpr const char* kNoOwner = GlobalVariablesState::kNoOwner;  // nobody owns the building
inline constexpr const char* kAskingOwner = "Asking who owns it...";     // the answer is not in yet

// What a row or panel shows for a player: the name the player chose, else "Player " and the first
// letters of the key, so a player without a stored name still reads as a player and not as a key.
std::string shownPlayerName(const std::string& key, const std::string& chosenName);

// The names players chose, read one player at a time where a row or panel on the screen needs one that
// its own entry does not carry (an index entry written before it carried ownerName): each player's
// name is read once and kept until the next hub visit forgets them all. A failed read is asked again
// after OwnerQuery::kAskAgainAfter.
class PlayerNames {
public:
    // The shown name (shownPlayerName) of the player of key; asks for it when it is not known yet and
    // shows the stand-in meanwhile. An empty key shows "".
    static std::string shown(const std::string& key);
    // Forgets every name (a new hub visit): the next shown() reads them again.
    static void forgetAll();

private:
    struct Entry {
        bool asked = false, known = false, failed = false;
        double failedAt = 0;
        std::string name;
    };
    static inline std::shared_ptr<std::map<std::string, Entry>> names_;
};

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
    // What a label shows a player: the owner's chosen name (the index's ownerName, else PlayerNames),
    // kNoOwner for nobody, kAskingOwner until known.
    std::string shownName() const;

private:
    struct State {
        bool asked = false, known = false;
        std::string owner, ownerName;
        double failedAt = 0;  // game time of the last failed read, while asked is false
        bool failed = false;
    };
    std::shared_ptr<State> state_;
};

}  // namespace world
