/*
 * Takes the player from the hub into an attack or a defence scene. The two popupvoid methods with
 * labels show the loading screen, copy the label texts into GlobalVariablesState and then start
 * the loading routine. The third loads its scene directly, without a bar.
 */
#include "startup/ToAanval30.hpp"

#include "startup/MessagePopup.hpp"
#include "startup/SceneLoading.hpp"
#include "state/GlobalVariablesState.hpp"

namespace {
std::string textOf(const engine::Handle<engine::Text>& label) {
    return label ? label->text : std::string();
}
}  // namespace

void ToAanval30::popupvoid() {
    using G = GlobalVariablesState;
    // Comes before the tag lookups: findProgressBar sees only shown objects, so a bar inside this
    // screen is found only once the screen is up.
    engine::GameObject* screen = startup::showLoadingScreen();
    loadingScreen = engine::Handle<engine::GameObject>(engine::findWithTag("loadingScreen"));
    progressBar = engine::Handle<engine::GameObject>(engine::findWithTag("progressBar"));

    bool wasInAttack = G::InAttack;
    G::buildingIDattack = textOf(buildingID);
    G::ownerProperty = textOf(ownerProperty);
    G::buildingName = textOf(buildingName);
    G::buildingType = textOf(buildingType);
    G::InAttack = true;

    // Having exactly the price is enough: 50 coins against a cost of 50 start the attack and leave
    // 0.
    if (G::coinsUser >= costAttack) {
        G::coinsUser -= costAttack;
        startRoutine(startup::loadSceneWithBar("Aanval30", startup::findProgressBar()));
        return;
    }
    // Refused: take the loading screen away again and say why, so the hub stays usable. The map
    // hides while InAttack is set, so it goes back to what it was.
    if (screen) screen->setActive(false);
    G::InAttack = wasInAttack;
    MessagePopup::tell("Not enough coins");
}

void GoCafeSpelAanval::popupvoid() {
    using G = GlobalVariablesState;
    startup::showLoadingScreen();
    loadingScreen = engine::Handle<engine::GameObject>(engine::findWithTag("loadingScreen"));
    progressBar = engine::Handle<engine::GameObject>(engine::findWithTag("progressBar"));
    G::buildingIDattack = textOf(buildingID);
    G::buildingIDdefence = textOf(buildingID);
    // The building is the player's own, so the owner is the player's key and no label is read for
    // it.
    G::ownerProperty = G::userName;
    G::buildingName = textOf(buildingName);
    G::buildingType = textOf(buildingType);
    G::InDefence = true;
    startRoutine(startup::loadSceneWithBar("DefenceSceneNew", startup::findProgressBar()));
}

void GoSpelVerdediging::popupvoid() {
    engine::scenes().loadAsync("Verdediging", engine::LoadMode::Additive);
    if (scene) scene->setActive(false);
}
