#pragma once
// What the card tests share: how many buildings the player owns.

#include "world/ListController.hpp"

namespace cardstest {

inline void setOwned(int n) {
    ListController::ownedBuildings.assign(n, OwnedBuilding{});
}

}  // namespace cardstest
