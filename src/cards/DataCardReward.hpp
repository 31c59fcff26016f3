#pragma once
// One card reward of a chest: when its copy starts it takes its card, raises the card's progress by an
// amount that depends on its level and rarity, and counts the shown progress up from the old figure,
// one percent every 0.1 s. In a chest whose contents were drawn when it opened (ChestRewardsData on the
// pool's object) it grants the next of those, so the chest's contents card shows what is granted; with
// no such draw it draws from the pool itself.

#include <string>
#include <vector>

#include "cards/MobsterData.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"

namespace cards {

struct CardAward {
    MobsterData* card = nullptr;
    int added = 0;  // progress it adds, in percent
};

// Draws one card reward from the pool: a card among the first four it still holds (taken out of it, so
// later rewards of the same chest draw other cards) and the progress it adds: 10 to 34 for a level 1
// "Normal" card, 20 to 29 for a level 1 "Rare" one, `otherwise` for any other. An empty pool draws none.
CardAward drawCardAward(std::vector<MobsterData*>& pool, int otherwise);

}  // namespace cards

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
