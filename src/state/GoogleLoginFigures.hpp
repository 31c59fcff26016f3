#pragma once
// The player's figures as last read from the cloud. One copy per process; the hub's account component
// GoogleLogin derives from this, so GoogleLogin::amountCoins is this field.

#include <string>

struct GoogleLoginFigures {
    static inline int amountCoins = 0;      // coins
    static inline int amountGold = 0;       // gold bars
    static inline int numberOfHats = 0;     // hats (ranking points)
    static inline std::string familyName;   // family (clan) name
    static inline std::string displayName;  // name chosen when the account was made
};
