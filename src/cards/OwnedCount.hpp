#pragma once
// How many buildings the player owns, as the hub's owned list holds them (ListController.ownedBuildings).

namespace cards {

int ownedBuildingCount();

}  // namespace cards
