#pragma once
// The chest scene: each tap shows the next thing in the chest (first the money card, then the card
// rewards one after another); the tap after the last card reward goes back to the hub.

#include <array>
#include <vector>

#include "cards/DataCardReward.hpp"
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

// The chest's contents, drawn once when the scene starts (on the object tagged "cardsArray", from its
// pool): the cards its rewards grant, in order, with the progress each adds. The contents card shows
// them (picture, name, "25x"; a place with no card is hidden) and each card reward grants the next, so
// what the chest shows is what it grants. A chest holds cards only: no coins.
class ChestRewardsData : public engine::Component {
public:
    int numberOfCards = 3;  // rewards to draw: the chest's card rewards
    int templateAward = 0;  // progress of a card outside level 1: the card reward template's value
    std::vector<cards::CardAward> rewards;
    int card1Reward = 0, card2Reward = 0, card3Reward = 0;  // the first three awards, in percent
    engine::Handle<engine::Text> card1RewardText, card2RewardText, card3RewardText;
    std::array<engine::Handle<engine::Text>, 3> cardNameTexts;
    std::array<engine::Handle<engine::Image>, 3> cardPictures;

    void start() override;
    // The next reward to grant; none once every drawn reward has been taken.
    cards::CardAward next();

private:
    bool drawn_ = false;
    std::size_t taken_ = 0;
    void draw();
};

// Keeps a label over the object that carries this, as the main camera sees it.
class ClampUIRewards : public engine::Component {
public:
    engine::Handle<engine::Text> nameLabel;

    void update() override;
};
