#include "defence/DefenceUIScript.hpp"

#include <cmath>
#include <string>

void DefenceUIScript::start() {
    currentElixerPoints = startElixerPoints;
    shown_ = currentElixerPoints;
}

void DefenceUIScript::update() {
    // The label shows the points themselves rather than the bar times the budget: the bar's fill stops
    // at 0, and an overspent budget (a card may cost more than the points left) must read below zero.
    if (ElixerText) ElixerText->text = std::to_string(static_cast<int>(std::lround(shown_)));
    float fill = startElixerPoints > 0 ? currentElixerPoints / startElixerPoints : 0;
    if (progressBar) progressBar->setFillAmount(fill);
    if (progressBar2) progressBar2->setFillAmount(fill);
    shown_ = currentElixerPoints;
}
