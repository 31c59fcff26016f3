#include "startup/BackToMenu.hpp"

#include "startup/SceneLoading.hpp"
#include "state/GlobalVariablesState.hpp"

namespace {

// Back to the hub with the bar only (no loading screen); `captured` after a win.
void goBack(engine::Component& self, engine::Handle<engine::GameObject>& progressBar,
            engine::Handle<VisibilityMapbox>& heldMap, bool captured) {
    progressBar = engine::Handle<engine::GameObject>(engine::findWithTag("progressBar"));
    if (!heldMap) {
        heldMap =
            engine::Handle<VisibilityMapbox>(engine::Engine::current().findObjectOfType<VisibilityMapbox>());
        if (heldMap) heldMap->setEnabled(false);  // the map was hidden for the battle and stays so
    }
    GlobalVariablesState::InAttack = false;
    GlobalVariablesState::FromAttackTemp = true;
    if (captured) GlobalVariablesState::hasCaptured = true;
    self.startRoutine(startup::loadSceneWithBar("VODERURAV", startup::findProgressBar()));
}

void releaseMap(engine::Handle<VisibilityMapbox>& heldMap) {
    if (heldMap) heldMap->setEnabled(true);
    heldMap = {};
}

}  // namespace

void BackToMenu::popupvoid() {
    goBack(*this, progressBar, heldMap_, true);
}

void BackToMenu::onDestroy() {
    releaseMap(heldMap_);
}

void BackToMenuAfterLoss::popupvoid() {
    goBack(*this, progressBar, heldMap_, false);
}

void BackToMenuAfterLoss::onDestroy() {
    releaseMap(heldMap_);
}
