/*
 * Passes the ID in text to retagBattleBuilding; unset text retags nothing.
 */
#include "outcome/VERLIES.hpp"

#include "outcome/WINST.hpp"

void VERLIES::popupvoid() {
    winstpropertyID = text ? text->text : std::string();
    retagBattleBuilding(winstpropertyID, "Wachten");
}
