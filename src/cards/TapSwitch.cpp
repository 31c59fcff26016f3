/*
 * Walks a chest through its contents with a tap counter, fills in randomly drawn amounts once at
 * start, and moves a label each frame to its object's screen position. The three components share
 * no state.
 */
#include "cards/TapSwitch.hpp"

#include "platform/engine/camera.hpp"
#include "platform/engine/random.hpp"

void TapSwitch::NextTap() {
    if (count == 0) {
        if (moneyCard) moneyCard->setActive(true);
        count = 1;
    } else if (count >= 1 && count <= numberOfCards) {
        // Repeated on each card tap, though only the first finds the money card still up.
        if (moneyCard) moneyCard->setActive(false);
        if (cardReward) engine::destroy(cardReward.get());
        if (cardTemplate) {
            engine::GameObject& copy = cardTemplate.instantiate();
            if (canvasUI) copy.setParent(canvasUI.get(), true);
            cardReward = engine::Handle<engine::GameObject>(copy);
        }
        // Counts even without a template, so the taps still reach the exit: with 3 cards, count
        // goes from 1 to 4 and the fifth tap leaves.
        ++count;
    } else {
        if (cardReward) engine::destroy(cardReward.get());
        // Taps while the hub loads must not load it again.
        if (!leaving_) engine::scenes().loadAsync("VODERURAV", engine::LoadMode::Single);
        leaving_ = true;
    }
}

void ChestRewardsData::start() {
    engine::Random& random = engine::Random::global();
    moneyReward = random.range(73, 112);
    card1Reward = random.range(15, 21);
    card2Reward = random.range(14, 22);
    card3Reward = random.range(14, 24);
    if (moneyRewardText) moneyRewardText->text = std::to_string(moneyReward);
    if (card1RewardText) card1RewardText->text = std::to_string(card1Reward) + "x";
    if (card2RewardText) card2RewardText->text = std::to_string(card2Reward) + "x";
    if (card3RewardText) card3RewardText->text = std::to_string(card3Reward) + "x";
}

void ClampUIRewards::update() {
    engine::Camera* camera = engine::Camera::main();
    // Without a main camera the label keeps its last position.
    if (!nameLabel || !camera) return;
    engine::Vector3 p = camera->worldToScreenPoint(transform().position());
    // Depth is dropped; only the screen x and y place the label.
    nameLabel->transform().setPosition({p.x, p.y, 0});
}
