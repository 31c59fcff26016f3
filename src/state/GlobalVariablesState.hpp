#pragma once
// The facts that outlive a scene: which database, who the player is, which building is chosen, and the
// one-shot flags that tell the hub what to tidy up. One copy per process, read and written directly.
// The GlobalVariables component derives from this, so GlobalVariables::userName is this field.

#include <string>

struct GlobalVariablesState {
    static inline std::string firebaseLinkInternal; // base address of the internal database ("/" at the end); set at launch
    static inline std::string firebaseLinkBeta;     // base address of the beta database ("/" at the end); set at launch
    static inline std::string firebaseLinkToBeUsed; // base address in use; start-up copies the beta one
    static inline std::string buildingName;         // display name of the building chosen for an attack or a defence edit
    static inline std::string buildingType;         // its type name
    static inline std::string buildingIDdefence;    // ID of the own building whose defence is edited
    static inline std::string buildingIDattack;     // ID of the building attacked (the edited one too)
    static inline std::string ownerProperty;        // owner's key of the chosen building, or kNoOwner
    static constexpr const char* kNoOwner = "No owner yet";  // ownerProperty of a building nobody owns
    static inline bool hasCaptured = false;         // one-shot: back in the hub after a won attack
    static inline int coinsUser = 0;                // coins for paying an attack; follows GoogleLogin::amountCoins
    static inline std::string userName;             // the player's key: the sign-in user id
    static inline bool InAttack = false;            // the attack scene is open
    static inline bool FromAttackTemp = false;      // one-shot: the hub must unload "Aanval30"
    static inline bool FromEmpty = false;           // one-shot: the hub must unload "Empty"
    static inline bool FromDefTemp = false;         // one-shot: the hub must unload "DefenceSceneNew"
    static inline bool InDefence = false;           // the defence editor is open
};
