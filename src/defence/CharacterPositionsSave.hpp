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
// player goes back without it; a stored save then says "Defence saved" on the hub.
//
// The back control leaves the editor without saving: at once when the layout on the field is the one
// the editor opened with (or nothing was placed before that one came), else only after the owner
// answers "Leave without saving?" with its leave control (its stay control keeps the editor open).
// Leaving writes nothing.
//
// The battle never fights a layout the defence table does not allow (over the budget, off the field,
// of an unknown kind). Such a layout is never saved: the save is refused with the reason on
// problemText, nothing is written and the editor stays open. When the editor opens with such a stored
// layout, problemText says why attackers never face it, and its defenders off the field are moved
// onto its edge, so the owner can mend it and save. Stored defenders standing on an obstacle are moved
// to the nearest free spot beside it, as a defender let go there would be.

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
    engine::Handle<engine::Text> problemText;        // [opt] why the layout cannot be fought or saved
    engine::Handle<engine::GameObject> leavePrompt;  // [opt] "Leave without saving?" with leave and stay

    static constexpr const char* kSaved = "Defence saved";  // told on the hub after a stored save

    void update() override;
    void PostCharacterPositions();  // the save control; one-shot
    void DestroyAll();              // destroys every object tagged "delete"
    void Back();                    // the back control: leaves, or asks first when the layout changed
    void Leave();                   // the prompt's leave control: back to the hub, nothing written
    void Stay();                    // the prompt's stay control: the prompt closes

    // The layout on the field differs from the one the editor opened with (kinds and places).
    bool changed();
    bool leaving() const { return leaving_; }

    bool saving() const { return saving_; }
    // The sentence on problemText ("" when none is shown).
    const std::string& problem() const { return problem_; }
    bool wentBack() const { return save && save->wentBack(); }

    // The placed defenders as records: local x and z under "sceneWorld", the kind from the first
    // CharacterSet at or below the root. Objects without one are left out (with a log line).
    std::vector<CharacterPosition> collect() const;
    // The building node: the record's fields, then characterPositions (absent when there are none).
    static records::Json buildingNode(const OwnedBuilding& building,
                                      const std::vector<CharacterPosition>& layout);

private:
    void refresh();
    void checkStoredLayout();
    void showProblem(std::string sentence);
    engine::Routine returnToHub();
    engine::Routine saveOnceLayoutSettled(engine::Handle<engine::GameObject> screen);
    bool saving_ = false;
    bool storedChecked_ = false;  // the stored layout has been checked once it was placed
    bool leaving_ = false;
    std::vector<CharacterPosition> opened_;  // the layout the editor opened with, once it is placed
    std::string problem_;
};
