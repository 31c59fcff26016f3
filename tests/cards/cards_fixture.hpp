#pragma once
// What the card tests share: how many buildings the player owns.

#include "cards/OwnedCount.hpp"

namespace cards {
extern int ownedBuildingsForNow;
}

namespace cardstest {

inline void setOwned(int n) {
    cards::ownedBuildingsForNow = n;
}

}  // namespace cardstest
