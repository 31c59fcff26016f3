/*
 * Keeps the text's content, empty without a text, and retags the building it names.
 */
#include "battle/VERLIES.hpp"

#include "battle/WINST.hpp"

void VERLIES::popupvoid() {
    winstpropertyID = text ? text->text : std::string();
    retagBattleBuilding(winstpropertyID, "Wachten");
}
