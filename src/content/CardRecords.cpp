/*
 * Builds one shared table of card data on first use and hands out pointers into it, either for the
 * whole set or for a single name. The pointers are not const and lead to the table's own entries,
 * so a change made through one is seen by everyone who asks later. They stay good because nothing
 * here adds, removes or moves an entry once the table is built.
 */
#include "content/CardRecords.hpp"

#include <deque>

namespace content {

namespace {

// Arguments go in by position, and health through targets are all plain text, so two swapped
// values still compile and only show up as wrong card text. The sprite comes second here but ends
// up in cardChar, one of the two lookup keys.
MobsterData card(const char* name, const char* sprite, const char* description, const char* health,
                 const char* damage, const char* hitSpeed, const char* speed, const char* targets, int level,
                 const char* rarity, const char* weapon, int progress) {
    MobsterData d;
    d.nameChar = name;
    d.descriptionChar = description;
    d.health = health;
    d.damage = damage;
    d.hitSpeed = hitSpeed;
    d.speed = speed;
    d.targets = targets;
    d.level = level;
    d.typeCard = rarity;
    d.weapon = weapon;
    d.progressChar = progress;
    d.cardChar = sprite;
    return d;
}

// Health and damage are the starting figures the battle uses (data/GameStats.json for the four
// balanced types, the unit templates' own values for the rest), so a card says what its unit does.
std::deque<MobsterData>& records() {
    static std::deque<MobsterData> all{
        card("Buff Bill", "BuffBill", "A wall of muscle who walks into trouble and punches his way out.",
             "520", "62", "1.5 s", "Slow", "Ground", 1, "Normal", "Knuckles", 80),
        card("Marlon Squad", "MarlonSquad", "Three quick shooters who never leave each other's side.",
             "150", "34", "0.9 s", "Fast", "Ground", 1, "Normal", "Pistols", 35),
        card("Black Hat Guy", "BlackHatGuy", "Nobody knows his name. Everybody knows his hat.", "120", "140",
             "1.1 s", "Medium", "Ground", 1, "Rare", "Revolver", 60),
        card("Colt", "Colt", "Holds the corner with a long gun and a short temper.", "180", "40", "1.3 s",
             "Medium", "Ground", 1, "Normal", "Rifle", 20),
        card("The Don", "Don", "The boss. Lose him and the building is lost.", "340", "103", "0.56 s",
             "Slow", "Ground", 2, "Rare", "Golden pistol", 100),
        card("Marlon", "Marlon", "Cool head, quick hands, sunglasses at night.", "150", "34", "1.0 s",
             "Fast", "Ground", 1, "Normal", "Pistol", 10),
        card("Skeletons", "Skeletons", "A rattling crowd from the old cellar. Cheap and many.", "90",
             "45", "1.0 s", "Fast", "Ground", 2, "Normal", "Bones", 45),
        card("Bookie", "Bookie", "Knows the odds and pays the gang out of the till.", "400", "50", "1.2 s",
             "Medium", "Ground", 1, "Rare", "Ledger", 15),
        card("Lookout", "Lookout", "Sees them coming from three streets away.", "350", "40", "0.8 s", "Fast",
             "Air and ground", 1, "Normal", "Binoculars", 50),
        card("Getaway", "Getaway", "Keeps the engine running, whatever happens.", "900", "90", "2.0 s",
             "Very fast", "Buildings", 1, "Normal", "Car", 5),
        card("Medic", "Medic", "Patches up the crew between two rounds.", "450", "30", "1.0 s", "Medium",
             "Friends", 1, "Rare", "Bandages", 25),
        card("Fixer", "Fixer", "Makes problems go away, quietly.", "600", "100", "1.4 s", "Medium", "Ground",
             1, "Normal", "Wrench", 70),
    };
    return all;
}

}  // namespace

// The vector is new on each call, so a caller may sort or trim it without disturbing the table;
// the records behind the pointers are still shared.
std::vector<MobsterData*> cardRecords() {
    std::vector<MobsterData*> out;
    // The loop variable must be a reference: with a copy, the stored address would dangle after
    // each pass.
    for (MobsterData& d : records()) out.push_back(&d);
    return out;
}

// Matches the whole text, case included, against either key: "Don" hits by sprite and "The Don" by
// name, both giving the same record.
MobsterData* cardRecord(std::string_view name) {
    for (MobsterData& d : records())
        if (d.cardChar == name || d.nameChar == name) return &d;
    // An unknown name gives null, so check before use.
    return nullptr;
}

}  // namespace content
