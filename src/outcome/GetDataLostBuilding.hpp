#pragma once
// Records a lost battle, bound to the loss panel's control: the attacked building onto the waiting
// list at once (the nearby-list row describing it, dataPanel, is handed to the waiting list, the
// object tagged "WaitingContent", hidden or shown; its location is kept in the device settings store as
// "attackedBuilding" + n with "numberOfBuildings" = n, its ID and type beside it as "attackedBuildingID"
// and "attackedBuildingType" + n, and the row is destroyed; a building already kept keeps its n, its
// cool-down starting over; without a waiting list or such a row this is skipped), then the battle's replay sent under its claim and the cloud's verdict
// waited for on the wall clock (its referee writes the loss record). The return to the hub follows the
// verdict, or the end of the wait.
//
// Where no verdict comes (no referee runs), the device writes its own verdict (by "client") and the
// loss record (loss form, to the beta database) where the cloud lets it, under the first free key of
// its second ("yyyy-MM-dd HH:mm:ss", then " 2", " 3", ...); a battle opened without a claim writes only
// the record. A replay or a record the cloud does not take is kept going (RetryingWrite): it shows
// why and is tried again with growing pauses; the player may go back without it.

#include <string>

#include "defence/RetryingWrite.hpp"
#include "outcome/BattleVerdict.hpp"
#include "platform/engine/engine.hpp"
#include "startup/BackToMenu.hpp"

class GetDataLostBuilding : public engine::Component {
public:
    engine::Handle<engine::GameObject> dataPanel;    // a nearby-list row (ListItemControllerSurrounding)
    int numberOfBuildings = 0;                       // losses recorded so far, from the settings store
    std::string attackedLocation;                    // the location text being recorded
    engine::Handle<BackToMenuAfterLoss> backToMenu;  // [opt] the return, once the record is stored
    engine::Handle<RetryingWrite> record;            // [opt] made when unset, beside this one
    engine::Handle<OutcomeMessage> message;          // [opt] says that the verdict is waited for
    double verdictSeconds = 8;                       // real seconds a verdict is waited for

    void start() override;
    void GetData();  // one-shot
    void PostToFirebaseNewMatch();

    bool recorded() const { return recorded_; }
    // The verdict read: "" while under way, "lost", "won" or "refused" as the cloud judged, "none" when
    // none came.
    const std::string& verdict() const { return verdict_; }

private:
    bool recorded_ = false;
    std::string claimId_, verdict_;
    engine::Handle<CloudWait> wait_;
};
