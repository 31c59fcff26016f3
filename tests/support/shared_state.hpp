#pragma once
// Puts every process-wide field of the game back to its start value, so tests in one program do not
// see each other's state.

#include "battle/SpawningDefence.hpp"
#include "cloud/DatabaseHandler.hpp"
#include "state/GlobalVariablesState.hpp"
#include "state/GoogleLoginFigures.hpp"
#include "world/BuildingOwner.hpp"

namespace testsupport {

inline void resetSharedState() {
    using G = GlobalVariablesState;
    G::firebaseLinkInternal.clear();
    G::firebaseLinkBeta.clear();
    G::firebaseLinkToBeUsed.clear();
    G::buildingName.clear();
    G::buildingType.clear();
    G::buildingIDdefence.clear();
    G::buildingIDattack.clear();
    G::ownerProperty.clear();
    G::hasCaptured = false;
    G::coinsUser = 0;
    G::userName.clear();
    G::InAttack = G::FromAttackTemp = G::FromEmpty = G::FromDefTemp = G::InDefence = false;
    GoogleLoginFigures::amountCoins = GoogleLoginFigures::amountGold = GoogleLoginFigures::numberOfHats = 0;
    GoogleLoginFigures::familyName.clear();
    GoogleLoginFigures::displayName.clear();
    DatabaseHandler::resetForTests();
    SpawningDefence::providedLayout.reset();
    SpawningDefence::layoutPlacedSTATIC = false;
    SpawningDefence::layoutFailureSTATIC.clear();
    world::PlayerNames::forgetAll();
}

}  // namespace testsupport
