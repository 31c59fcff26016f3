#pragma once
// A defender placed in the editor (on its unit object, child 0 of the defender's root). Pressed, it
// selects its kind for the details screen and is lifted; dragged, it follows the pointer; let go on the
// field side it is put down (its drop sound, now and then a voice line); let go behind the border line
// it is removed and its points are given back: its card's cost, the cost of its kind in the defence
// table, for a defender of the stored layout as for one placed in this visit. The field side is where
// the defender's z + 0.6 reaches the border line's z; a defender put down there is kept on the field,
// clear of its obstacles (moved to the nearest free spot beside one it was let go on).

#include <string>

#include "defence/DefenceDrag.hpp"
#include "platform/engine/physics.hpp"

class DefenceDragOnField : public engine::Component, public engine::PointerTarget {
public:
    static constexpr float kFieldMargin = 0.6f;
    static constexpr float kLift = 0.7f;        // how far a pressed defender is lifted
    static constexpr float kVoiceDelay = 0.5f;  // seconds after being put down
    static constexpr int kVoiceChance = 25;     // in 100

    std::string SpawningObjectName;  // the entry of the card that placed it
    float elixerIncrement = 0;       // refund: the cost of that entry's tray card
    bool existingDefence = false;    // from the stored layout
    engine::Vector3 mOffset;
    float mZCoord = 0;
    static inline std::string characterSelect;  // characterName of the last pressed defender
    static inline engine::Handle<engine::GameObject> selectedUnit;  // and its unit object

    void start() override;
    void update() override;
    void onMouseDown() override;
    void onMouseDrag() override;
    void onMouseUp() override;

    bool onFieldSide() const;
    float refund() const { return elixerIncrement; }
    int voiceLines() const { return voiceLines_; }  // voice lines begun since it was placed

private:
    engine::GameObject& root() const;
    engine::Routine PlayVoiceSound();
    defence::Grab grab_;
    bool lifted_ = false;
    int voiceLines_ = 0;
};

// Makes a defender copied from the stored layout editable, as the editor's loader does: the root tagged
// "SaveDefenceToFirebase", its unit object (child 0) with a DefenceDragOnField for the entry of its kind
// ("D6" Colt, "D4" BuffBill, "D5" Marlon), and a trigger collider centred at (0, 1.5, 0).
void makeStoredDefenderEditable(engine::GameObject& copy, int characterSet);
