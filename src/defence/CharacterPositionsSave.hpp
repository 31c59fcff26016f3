#pragma once
// Saves the layout laid out in the defence editor and goes back to the hub behind the loading screen.
//
// The save is all or nothing: one PUT of the building node writes the owned-building record with
// defenceSet true and, as its child characterPositions, one record per placed defender (character0,
// character1, ...), replacing whatever layout was stored before. Before writing, it reads who owns the
// building now ("allOwnedProperties/ <ID>"): a building another player has taken meanwhile is not
// written back under this player. A save pressed before the editor's loader has placed the stored
// layout waits for it, so leaving the editor at once keeps the defence. A save that fails, is refused
// or gets no answer is tried again (RetryingWrite), and the hub opens once the save is stored or the
// player goes back without it.

#include <string>
#include <vector>

#include "cloud/record_json.hpp"
#include "cloud/records.hpp"
#include "defence/RetryingWrite.hpp"
#include "platform/engine/engine.hpp"

class CharacterPositionsSave : public engine::Component {
public:
    std::vector<engine::Handle<engine::GameObject>> characterObjects;  // roots tagged "SaveDefenceToFirebase"
    bool defencePosted = false;                                        // the layout is stored
    engine::Handle<engine::GameObject> loadingScreen, progressBar;     // found by tag when saving
    std::string buildingID, buildingName, buildingType;                // copies of the shared building fields
    engine::Handle<RetryingWrite> save;                                // [opt] made on this object when unset
    float layoutWaitSeconds = 10;  // real seconds a save waits at most for the stored layout to be placed

    void update() override;
    void PostCharacterPositions();  // the save control; one-shot
    void DestroyAll();              // destroys every object tagged "delete"

    bool saving() const { return saving_; }
    bool wentBack() const { return save && save->wentBack(); }

    // The placed defenders as records: local x and z under "sceneWorld", the kind from the first
    // CharacterSet at or below the root. Objects without one are left out (with a log line).
    std::vector<CharacterPosition> collect() const;
    // The building node: the record's fields, then characterPositions (absent when there are none).
    static records::Json buildingNode(const OwnedBuilding& building,
                                      const std::vector<CharacterPosition>& layout);

private:
    void refresh();
    engine::Routine returnToHub();
    engine::Routine saveOnceLayoutSettled();
    bool saving_ = false;
};
