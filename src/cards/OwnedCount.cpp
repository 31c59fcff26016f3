#include "cards/OwnedCount.hpp"

namespace cards {

// Until the hub's owned list lands, the count is the one the tests set; the game sees none owned,
// which is what the chest shows while the owned list has not loaded.
int ownedBuildingsForNow = 0;

int ownedBuildingCount() {
    return ownedBuildingsForNow;
}

}  // namespace cards
