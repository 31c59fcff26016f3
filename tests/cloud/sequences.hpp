#pragma once
// Test helpers: the game's multi-request writes, issued as the game's components issue them, from the
// shared game state, through the process-wide HTTP client. Each is sent within one call (one frame);
// only the defence save waits for an answer before its second step.

#include <string>
#include <vector>

#include "cloud/record_json.hpp"
#include "cloud/record_requests.hpp"
#include "cloud/records.hpp"
#include "platform/http/requests.hpp"
#include "state/GlobalVariablesState.hpp"

namespace sequences {

using G = GlobalVariablesState;

// New account: the full player record, then the full ranking entry.
inline void newAccount(const std::string& typedName) {
    PlayerData data{0, 0, "No clan", 0, typedName};
    records::putRecord(G::firebaseLinkToBeUsed + G::userName + "/playerData.json",
                       records::encode(data, PlayerData::Form::Full));
    PlayerRanking entry{G::userName, 0, typedName};
    records::putRecord(G::firebaseLinkToBeUsed + "allUsers/" + G::userName + ".json",
                       records::encode(entry, PlayerRanking::Form::Full));
}

// Hats and coins posting: short player record, short ranking entry.
inline void postHatsAndCoins(int coins, int gold, int hats) {
    PlayerData data{coins, gold, "No clan", hats, ""};
    records::putRecord(G::firebaseLinkToBeUsed + G::userName + "/playerData.json",
                       records::encode(data, PlayerData::Form::Short));
    PlayerRanking entry{G::userName, hats, ""};
    records::putRecord(G::firebaseLinkToBeUsed + "allUsers/" + G::userName + ".json",
                       records::encode(entry, PlayerRanking::Form::Short));
}

// Gold-bar posting: the short player record only.
inline void postGold(int coins, int gold, int hats) {
    PlayerData data{coins, gold, "No clan", hats, ""};
    records::putRecord(G::firebaseLinkToBeUsed + G::userName + "/playerData.json",
                       records::encode(data, PlayerData::Form::Short));
}

// Won attack on G::buildingIDattack of G::ownerProperty: match, new owner's building, ownership
// entry (key: a blank and the ID), then the previous owner's building with its defence removed.
inline void wonAttack(const std::string& stamp, float clock, int colts, int buffBills, int marlons) {
    InfoMatch match{G::buildingName, G::buildingType, G::userName, G::ownerProperty, "Winst",
                    clock,           colts,           buffBills,   marlons};
    records::putRecord(G::firebaseLinkToBeUsed + "allPlayedMatches/" + stamp + ".json",
                       records::encode(match, InfoMatch::Form::Win));
    OwnedBuilding owned{G::buildingIDattack, G::buildingName, G::buildingType, false};
    records::putRecord(
        G::firebaseLinkToBeUsed + G::userName + "/ownedProperties/" + G::buildingIDattack + ".json",
        records::encode(owned));
    InfoBuilding info{G::userName, G::buildingName, G::buildingIDattack, G::buildingType};
    records::putRecord(G::firebaseLinkToBeUsed + "allOwnedProperties/ " + G::buildingIDattack + ".json",
                       records::encode(info));
    http::del(G::firebaseLinkToBeUsed + G::ownerProperty + "/ownedProperties/" + G::buildingIDattack +
              ".json");
}

// Lost attack: the loss form of the match record.
inline void lostAttack(const std::string& stamp, const std::string& gameServicesName) {
    InfoMatch match{G::buildingName, "", gameServicesName, G::ownerProperty, "Verlies"};
    records::putRecord(G::firebaseLinkToBeUsed + "allPlayedMatches/" + stamp + ".json",
                       records::encode(match, InfoMatch::Form::Loss));
}

// Defence save of G::buildingIDattack: the building with defenceSet true (replacing its earlier
// positions), and only once that is stored, one position per defender.
inline void defenceSave(const std::vector<CharacterPosition>& defenders) {
    std::string building = G::firebaseLinkToBeUsed + G::userName + "/ownedProperties/" + G::buildingIDattack;
    OwnedBuilding owned{G::buildingIDattack, G::buildingName, G::buildingType, true};
    records::putRecord(building + ".json", records::encode(owned), [building, defenders] {
        for (std::size_t i = 0; i < defenders.size(); ++i) {
            records::putRecord(building + "/characterPositions/character" + std::to_string(i) + ".json",
                               records::encode(defenders[i]));
        }
    });
}

}  // namespace sequences
