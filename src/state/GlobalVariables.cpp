/*
 * Pulls the figures on each frame, so no other code has to announce a change.
 */
#include "state/GlobalVariables.hpp"

#include "state/GoogleLoginFigures.hpp"

void GlobalVariables::update() {
    if (userNameText) userNameText->text = GoogleLoginFigures::displayName;
    coinsUser = GoogleLoginFigures::amountCoins;
}
