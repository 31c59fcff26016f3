#pragma once
// What the card tests share: how many buildings the player owns.

#include "cards/OwnedCount.hpp"

#if __has_include("world/ListController.hpp")
#include "world/ListController.hpp"
namespace cardstest {
inline void setOwned(int n) {
    ListController::ownedBuildings.assign(n, OwnedBuilding{});
}
}  // namespace cardstest
#else
namespace cards {
extern int ownedBuildingsForNow;
}
namespace cardstest {
inline void setOwned(int n) {
    cards::ownedBuildingsForNow = n;
}
}  // namespace cardstest
#endif
