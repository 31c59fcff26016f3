#pragma once
// Records a won battle, bound to the win panel's control. The battle was opened with a claim
// (ToAanval30); the control sends the battle's replay under that claim and waits, on the wall clock,
// for the cloud's verdict (its referee plays the battle again and, for a win, writes the transfer, the
// match record, the reward and the verdict in one update):
// - won: the map building is marked as taken (WINST) and the win return opens the hub (it raises
//   hasCaptured); the reward's figures granted by the cloud go to the device settings store, so the
//   hub's reward flies up to them and is never counted twice;
// - refused (or lost): the verdict's reason as it stands, and the way back without the building.
// A replay the cloud does not take is tried again behind the loading screen (RetryingWrite), with the
// way back without it.
//
// Where no verdict comes within the wait (no referee runs), and for a battle opened without a claim,
// the device judges the win itself if the cloud lets it: one multi-path update writes the building
// under the attacker's ownedProperties (defenceSet false, no defence), the global index entry
// "allOwnedProperties/ <ID>" (one blank before the ID) with the attacker as owner, null at the former
// owner's node, and the verdict (by "client"), so a referee starting later sees the claim judged; then
// the match record, never over another ("yyyy-MM-dd HH:mm:ss", then " 2", " 3", ...). The battle was
// fought against the owner the attack control copied (GlobalVariables.ownerProperty, the index's owner
// when it was chosen); the index entry is read again just before the update, and when it names
// another owner by now the win is refused ("Someone else took this building first"), so a building
// never passes from a player whose defence was not fought. A cloud that refuses that update (401 or
// 403) keeps the win for its referee: "The win waits for the referee", and the way back. Other
// failures are tried again behind the loading screen (RetryingWrite), with the way back without it.

#include <ctime>
#include <string>

#include "cloud/record_json.hpp"
#include "defence/RetryingWrite.hpp"
#include "outcome/BattleVerdict.hpp"
#include "outcome/WINST.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "startup/BackToMenu.hpp"
#include "startup/CloudClaim.hpp"

class GetDataWinBuilding : public engine::Component {
public:
    engine::Handle<engine::GameObject> dataPanel;                         // hidden once recorded
    engine::Handle<engine::Text> buildingName, buildingID, buildingType;  // the attacked building
    engine::Handle<BackToMenu> backToMenu;                    // [opt] the return once the building is ours
    engine::Handle<BackToMenuAfterLoss> backWithoutBuilding;  // [opt] the return without it
    engine::Handle<RetryingWrite> transfer;  // [opt] sends the replay (or the own transfer); made when unset
    engine::Handle<WINST> taken;  // [opt] marks the map building taken once the cloud holds the transfer
    double verdictSeconds = 8;    // real seconds a verdict is waited for

    void GetData();                    // one-shot: a second press records nothing more
    void PostToFirebaseNewMatch();     // makes the match record the device writes when it judges itself
    void PostToFirebaseNewBuilding();  // sends the replay, then what the verdict calls for

    bool recorded() const { return recorded_; }
    // What came of it: "" while under way, else "won", "refused", "lost" or "waits" (for the referee).
    const std::string& outcome() const { return outcome_; }

    // The key of a match record: the local date and time, "yyyy-MM-dd HH:mm:ss".
    static std::string matchKey(std::time_t when);
    static std::string matchKey() { return matchKey(std::time(nullptr)); }

    static constexpr const char* kNotAccepted = "The cloud did not accept this win";
    static constexpr const char* kWaitsForReferee = "The win waits for the referee";
    static constexpr const char* kBackCaption = "Back to the hub";

private:
    void holders();
    void judged(const outcome::Verdict& v);
    void judgeHere();
    void notTaken(const std::string& why, const std::string& outcome);

    bool recorded_ = false;
    std::string outcome_;
    std::string matchKey_;  // of the match record made by PostToFirebaseNewMatch, "" before
    records::Json match_;
    std::string claimId_;
    engine::Handle<CloudWait> wait_;
    engine::Handle<OutcomeMessage> message_;
    engine::Handle<RetryingWrite> own_;  // the device's own transfer
};
