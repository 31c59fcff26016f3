#include "cards/OwnedCount.hpp"

#if __has_include("world/ListController.hpp")
#include "world/ListController.hpp"

int cards::ownedBuildingCount() {
    return static_cast<int>(ListController::ownedBuildings.size());
}
#else
// Until the hub's owned list is built, the player is taken to own what a test or bot sets here.
namespace cards {
int ownedBuildingsForNow = 0;
}
int cards::ownedBuildingCount() {
    return ownedBuildingsForNow;
}
#endif
