#pragma once
// The owner panel: at start-up it asks for the player record of the chosen building's owner
// (GlobalVariables.ownerProperty, read then, as the attack control copied it from the index's owner)
// and every frame shows the owner's hats and the name the owner chose (the record's displayName; a
// stand-in made from the key until the record is in, or when it holds no name). An owner of "Owner
// building:" (the label text of a building nobody has filled), "No owner yet" (nobody owns the
// building) or none counts as unowned: no record is asked for, the name label shows "No owner" and the
// ranking text and icon hide.

#include <string>

#include "cloud/records.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"

class OwnerInformation : public engine::Component {
public:
    static constexpr const char* kUnowned = "Owner building:";

    UserFireBaseGet userFireBaseGet;     // the owner's record; a fresh one until the answer comes
    static inline int numberOfHats = 0;  // the owner's hats last shown
    std::string familyName;              // the owner's clan, kept from the record
    engine::Handle<engine::Text> numberOfHatsTEXT, nameText;
    engine::Handle<engine::GameObject> rankingText, rankingIcon;

    static bool unowned(const std::string& owner);

    void start() override { RetrieveFromFirebase(); }
    void update() override;
    // GET beta base address + ownerProperty + "/playerData.json"; the answer replaces the record.
    // Nothing is asked for an unowned building.
    void RetrieveFromFirebase();

private:
    bool read_ = false;      // userFireBaseGet is the owner's record
    std::string ownerName_;  // the record's displayName (a fresh UserFireBaseGet holds the player's own)
};
