#pragma once
// Records a lost battle, bound to the loss panel's control: the match record (loss form, always to the
// beta database), then the attacked building onto the waiting list: the nearby-list row describing it
// (dataPanel) is handed to the waiting list (the object tagged "WaitingContent", hidden or shown), its
// location is kept in the device settings store as "attackedBuilding" + n with "numberOfBuildings" = n,
// and the row is destroyed. Without a waiting list or a row describing the building only the match
// record is written.
//
// The match record is kept going (RetryingWrite): a record the cloud refuses or does not answer shows
// why and is tried again with growing pauses; the return to the hub (backToMenu) follows once it is
// stored, or at once when the player goes back without it. The waiting-list steps do not wait for it.

#include <string>

#include "defence/RetryingWrite.hpp"
#include "platform/engine/engine.hpp"
#include "startup/BackToMenu.hpp"

class GetDataLostBuilding : public engine::Component {
public:
    engine::Handle<engine::GameObject> dataPanel;    // a nearby-list row (ListItemControllerSurrounding)
    int numberOfBuildings = 0;                       // losses recorded so far, from the settings store
    std::string attackedLocation;                    // the location text being recorded
    engine::Handle<BackToMenuAfterLoss> backToMenu;  // [opt] the return, once the record is stored
    engine::Handle<RetryingWrite> record;            // [opt] made when unset, beside this one

    void start() override;
    void GetData();  // one-shot
    void PostToFirebaseNewMatch();

    bool recorded() const { return recorded_; }

private:
    bool recorded_ = false;
};
