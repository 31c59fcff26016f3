#pragma once
// The records the game stores in and reads from the cloud database. Fields are in declaration order,
// which is also the member order of a written JSON object (record_json.hpp). An empty string counts
// as unset and is written as "". Where a record has several written forms, the form names the fields
// that are written; the record itself always has all of them.

#include <string>
#include <utility>
#include <vector>

#include "state/GameDataStats.hpp"
#include "state/GoogleLoginFigures.hpp"

// A map read from the cloud: key → record, in the order of the answer, keys exactly as received.
template <class R>
using RecordMap = std::vector<std::pair<std::string, R>>;

// A player's figures, stored at <userName>/playerData.
struct PlayerData {
    enum class Form {
        Full,   // every field (a new account)
        Short,  // without displayName (score posting)
    };
    int amountCoins = 0;
    int amountGold = 0;
    std::string familyName;
    int numberOfHats = 0;
    std::string displayName;
};

// PlayerData as read back. A new one starts with the current shared figures, so members missing from
// an answer keep them.
struct UserFireBaseGet {
    int amountCoins = GoogleLoginFigures::amountCoins;
    int amountGold = GoogleLoginFigures::amountGold;
    std::string familyName = GoogleLoginFigures::familyName;
    int numberOfHats = GoogleLoginFigures::numberOfHats;
    std::string displayName = GoogleLoginFigures::displayName;
};

// One ranking entry, stored at allUsers/<userName>.
struct PlayerRanking {
    enum class Form {
        Full,   // every field (a new account)
        Short,  // userName, numberOfHats and rankKey (score posting)
        Name,   // userName only (a name entry)
    };
    std::string userName;
    int numberOfHats = 0;
    std::string displayName;
    std::string rankKey;  // the ranking's sort child (cloud/rank_key.hpp), written with the hats
};

// A ranking entry read for the list of known user names.
struct PlayerUser {
    std::string userName;
};

// A building a player owns, stored at <userName>/ownedProperties/<buildingID>. The same path may hold
// the child characterPositions, which is not part of the record.
struct OwnedBuilding {
    std::string buildingID;    // equal to the key
    std::string buildingName;  // display name
    std::string buildingType;  // type name
    bool defenceSet = false;   // true once the owner has saved a defence
};

// One placed defender, stored at .../characterPositions/character<i>.
struct CharacterPosition {
    float positionX = 0;   // local x on the defence field
    float positionZ = 0;   // local z on the defence field
    int characterSet = 0;  // defender kind code: 0 Colt, 1 BuffBill, 2 Marlon
};

// Who owns a won building, stored at "allOwnedProperties/ <buildingID>" (the key starts with a blank).
struct InfoBuilding {
    std::string ownerProperty;  // the owner's userName
    std::string buildingName;
    std::string buildingID;
    std::string buildingType;
    std::string ownerName;  // the name the owner chose (displayName), written with the transfer
};

// InfoBuilding as read for the friends' building list.
struct FriendsBuilding {
    std::string buildingID;
    std::string buildingName;
    std::string buildingType;
    std::string ownerProperty;
    std::string ownerName;  // "" in entries written before the index carried it
};

// A building record at the root, <buildingID>, maintained outside the game.
struct InfoOwnedBuilding {
    std::string ownerProperty;  // the owner's key
    int dailyEarnings = 0;
};

// One played match, stored at allPlayedMatches/<stamp>.
struct InfoMatch {
    enum class Form {
        Win,   // every field
        Loss,  // buildingName, attackerName, defenderName, outcomeMatch
    };
    std::string buildingName;
    std::string buildingType;
    std::string attackerName;
    std::string defenderName;
    std::string outcomeMatch;  // "Winst" or "Verlies"
    float time = 0;            // battle clock value [seconds]
    int coltCount = 0;         // stored defenders placed, per kind
    int buffBillCount = 0;
    int marlonCount = 0;
};

// The unit balance record at GameStats. A new one starts with the current shared level-1 statistics.
struct GameDataFireBase {
    int lv1hpDon = GameDataStats::lv1hpDon;
    int lv1apDon = GameDataStats::lv1apDon;
    float lv1asDon = GameDataStats::lv1asDon;
    float lv1rsDon = GameDataStats::lv1rsDon;
    float lv1rwDon = GameDataStats::lv1rwDon;
    float lv1wsDon = GameDataStats::lv1wsDon;
    int lv1hpBuffBill = GameDataStats::lv1hpBuffBill;
    int lv1apBuffBill = GameDataStats::lv1apBuffBill;
    float lv1asBuffBill = GameDataStats::lv1asBuffBill;
    float lv1rsBuffBill = GameDataStats::lv1rsBuffBill;
    float lv1rwBuffBill = GameDataStats::lv1rwBuffBill;
    float lv1wsBuffBill = GameDataStats::lv1wsBuffBill;
    int lv1hpMarlonSquad = GameDataStats::lv1hpMarlonSquad;
    int lv1apMarlonSquad = GameDataStats::lv1apMarlonSquad;
    float lv1asMarlonSquad = GameDataStats::lv1asMarlonSquad;
    float lv1rsMarlonSquad = GameDataStats::lv1rsMarlonSquad;
    float lv1rwMarlonSquad = GameDataStats::lv1rwMarlonSquad;
    float lv1wsMarlonSquad = GameDataStats::lv1wsMarlonSquad;
    int lv1hpBlackHatGuy = GameDataStats::lv1hpBlackHatGuy;
    int lv1apBlackHatGuy = GameDataStats::lv1apBlackHatGuy;
    float lv1asBlackHatGuy = GameDataStats::lv1asBlackHatGuy;
    float lv1rsBlackHatGuy = GameDataStats::lv1rsBlackHatGuy;
    float lv1rwBlackHatGuy = GameDataStats::lv1rwBlackHatGuy;
    float lv1wsBlackHatGuy = GameDataStats::lv1wsBlackHatGuy;
};
