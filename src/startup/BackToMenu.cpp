#include "startup/BackToMenu.hpp"

#include "startup/SceneLoading.hpp"
#include "state/GlobalVariablesState.hpp"

void BackToMenu::popupvoid() {
    progressBar = engine::Handle<engine::GameObject>(engine::findWithTag("progressBar"));
    GlobalVariablesState::InAttack = false;
    GlobalVariablesState::FromAttackTemp = true;
    GlobalVariablesState::hasCaptured = true;
    startRoutine(startup::loadSceneWithBar("VODERURAV", startup::findProgressBar()));
}

void BackToMenuAfterLoss::popupvoid() {
    progressBar = engine::Handle<engine::GameObject>(engine::findWithTag("progressBar"));
    GlobalVariablesState::InAttack = false;
    GlobalVariablesState::FromAttackTemp = true;
    startRoutine(startup::loadSceneWithBar("VODERURAV", startup::findProgressBar()));
}
