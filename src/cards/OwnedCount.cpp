/*
 * Takes the owned list's size at each call, storing no count.
 */
#include "cards/OwnedCount.hpp"

#include "world/ListController.hpp"

int cards::ownedBuildingCount() {
    return static_cast<int>(ListController::ownedBuildings.size());
}
