#pragma once
// A card's data record (one per card kind, part of the game's content) and the chest scene's pool of
// them. Records live for the whole run: a chest reward raises progressChar and every panel that shows
// the card reads the new figure. Nothing writes them to the device or to the cloud.

#include <string>
#include <vector>

#include "platform/engine/engine.hpp"

struct MobsterData {
    std::string nameChar;         // card name
    std::string descriptionChar;  // description text
    std::string health;           // display texts
    std::string damage;
    std::string hitSpeed;
    std::string speed;
    std::string targets;
    int level = 1;          // card level; nothing changes it
    std::string typeCard;   // rarity: "Normal" or "Rare"
    std::string weapon;     // display text
    int progressChar = 0;   // percent; 100 fills the bar, may go past it
    int addedProgress = 0;  // not used by any operation
    std::string cardChar;   // sprite name of the card's picture
};

// The pool chest card rewards draw from; carried by the chest scene's object tagged "cardsArray".
// The records are not owned: they are the game's card records.
class CharData : public engine::Component {
public:
    std::vector<MobsterData*> allCharactersList;
};
