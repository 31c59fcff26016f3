#pragma once
// One card reward of a chest: when its copy starts it draws a card from the chest's pool (the object
// tagged "cardsArray"), raises the card's progress by an amount that depends on its level and rarity,
// and counts the shown progress up from the old figure, one percent every 0.1 s.

#include <string>

#include "cards/MobsterData.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"

class DataCardReward : public engine::Component {
public:
    MobsterData* dataInput = nullptr;  // the drawn card
    int oldProgress = 0, addedProgress = 0, totalProgress = 0, level = 0;
    std::string typeCard;
    engine::Handle<engine::Image> progressBar, charCard;
    engine::Handle<engine::Text> charTitle, progressCharText, cardCounter;
    std::string orangeBar = "orangeBar", greenBar = "greenBar";  // the two bar pictures (sprite names)
    float stepSeconds = 0.1f;                                    // one percent of the count

    void start() override;
    bool counting() const { return counting_; }

private:
    engine::Routine countUp();
    void showCount(int value);
    bool counting_ = false;
};
