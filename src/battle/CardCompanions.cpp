/*
 * Per-frame card displays: a bar that drains once Kaarten_ManagerDYN::begin is 1, and a red/grey
 * pair switched by the elixir count.
 */
#include "battle/CardCompanions.hpp"

#include "battle/Elixir_Manager.hpp"
#include "battle/Kaarten_ManagerDYN.hpp"

void timerKaartje::start() {
    fillImg = gameObject().getComponent<engine::Image>();
    time = timeAmt;
}

void timerKaartje::update() {
    if (Kaarten_ManagerDYN::begin != 1) return;
    time -= engine::Time::deltaTime;
    if (fillImg) fillImg->setFillAmount(time / timeAmt);
}

void RedGreyIndicator::update() {
    // Strictly above: with a threshold of 1, 1 elixir shows grey and 2 show red.
    bool red = Elixir_Manager::elixirs > threshold_;
    if (*red_) (*red_)->setActive(red);
    if (*grey_) (*grey_)->setActive(!red);
}
