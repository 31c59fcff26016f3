#pragma once
// The chest scene: each tap shows the next thing in the chest (first the money card, then the card
// rewards one after another); the tap after the last card reward goes back to the hub. The chest's
// money and card counts are drawn and shown only; they are added to nothing.

#include "platform/engine/engine.hpp"
#include "platform/engine/template.hpp"
#include "platform/engine/ui_graphic.hpp"

class TapSwitch : public engine::Component {
public:
    int count = 0;                                  // taps handled so far
    int numberOfCards = 3;                          // card rewards in the chest
    engine::Template cardTemplate;                  // the card reward; each copy draws and awards a card
    engine::Handle<engine::GameObject> canvasUI;    // card rewards are placed under it
    engine::Handle<engine::GameObject> cardReward;  // the card reward shown, if any
    engine::Handle<engine::GameObject> moneyCard;

    void NextTap();

private:
    bool leaving_ = false;  // the hub is being loaded
};

class ChestRewardsData : public engine::Component {
public:
    int moneyReward = 0, card1Reward = 0, card2Reward = 0, card3Reward = 0;
    engine::Handle<engine::Text> moneyRewardText, card1RewardText, card2RewardText, card3RewardText;

    void start() override;
};

// Keeps a label over the object that carries this, as the main camera sees it.
class ClampUIRewards : public engine::Component {
public:
    engine::Handle<engine::Text> nameLabel;

    void update() override;
};
