#pragma once
// Records a won battle, bound to the win panel's control: the match record, then the building passing
// to the attacker, then the panel hidden. The match record ("allPlayedMatches/<local time>") goes in
// the transfer's own update, so the win is stored with its building or not at all.
//
// The transfer is all or nothing: one multi-path update at the base address writes the building under
// the attacker's ownedProperties (defenceSet false, no defence), the global index entry
// "allOwnedProperties/ <ID>" (one blank before the ID) with the attacker as owner, and null at the
// former owner's node, which deletes it with its stored defence. The battle was fought against the
// owner the attack control copied (GlobalVariables.ownerProperty, the index's owner when it was
// chosen); the index entry is read again just before the update, and when it names another owner by
// now the transfer is refused ("Someone else took this building first"), so a building never passes
// from a player whose defence was not fought. A transfer the cloud refuses or does not answer is tried
// again behind the loading screen (RetryingWrite); the way back to the hub opens once it is stored
// (the win return, which raises hasCaptured) or when the player goes back without it (no capture).
// The map building is marked as taken (WINST) only once the transfer is stored: one the player goes
// back without stays a building to attack.

#include <ctime>
#include <string>

#include "cloud/record_json.hpp"
#include "defence/RetryingWrite.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "outcome/WINST.hpp"
#include "startup/BackToMenu.hpp"

class GetDataWinBuilding : public engine::Component {
public:
    engine::Handle<engine::GameObject> dataPanel;                         // hidden once recorded
    engine::Handle<engine::Text> buildingName, buildingID, buildingType;  // the attacked building
    engine::Handle<BackToMenu> backToMenu;                    // [opt] the return once the building is ours
    engine::Handle<BackToMenuAfterLoss> backWithoutBuilding;  // [opt] the return without it
    engine::Handle<RetryingWrite> transfer;                   // [opt] made when unset, beside this one
    engine::Handle<WINST> taken;  // [opt] marks the map building taken once the transfer is stored

    void GetData();                    // one-shot: a second press records nothing more
    void PostToFirebaseNewMatch();     // makes the match record; the transfer that follows writes it
    void PostToFirebaseNewBuilding();  // the transfer, with the match record made before it, if any

    bool recorded() const { return recorded_; }

    // The key of a match record: the local date and time, "yyyy-MM-dd HH:mm:ss".
    static std::string matchKey(std::time_t when);
    static std::string matchKey() { return matchKey(std::time(nullptr)); }

private:
    bool recorded_ = false;
    std::string matchKey_;  // of the match record made by PostToFirebaseNewMatch, "" before
    records::Json match_;
};
