#include "cards/DataCardReward.hpp"

#include <algorithm>

#include "cards/TapSwitch.hpp"
#include "platform/engine/random.hpp"

namespace cards {

CardAward drawCardAward(std::vector<MobsterData*>& pool, int otherwise) {
    if (pool.empty()) return {};
    int limit = std::min<int>(4, static_cast<int>(pool.size()));
    int index = engine::Random::global().range(0, limit);
    CardAward award{pool[index], otherwise};
    pool.erase(pool.begin() + index);
    if (!award.card) return award;
    if (award.card->level == 1 && award.card->typeCard == "Normal")
        award.added = engine::Random::global().range(10, 35);
    else if (award.card->level == 1 && award.card->typeCard == "Rare")
        award.added = engine::Random::global().range(20, 30);
    return award;
}

}  // namespace cards

void DataCardReward::start() {
    // 1. The chest's next reward as drawn when it opened; else a draw from the pool's first four.
    engine::GameObject* holder = engine::findWithTag("cardsArray");
    if (!holder) return;
    cards::CardAward award;
    if (auto* chest = holder->getComponent<ChestRewardsData>()) {
        award = chest->next();
    } else if (auto* pool = holder->getComponent<CharData>()) {
        award = cards::drawCardAward(pool->allCharactersList, addedProgress);
    }
    dataInput = award.card;
    if (!dataInput) return;

    // 2-3. The award depends on the card's level and rarity; other cards keep the template's value.
    oldProgress = dataInput->progressChar;
    level = dataInput->level;
    typeCard = dataInput->typeCard;
    addedProgress = award.added;

    // 4. Show the card as it was.
    if (charTitle) charTitle->text = dataInput->nameChar;
    if (charCard) charCard->sprite = dataInput->cardChar;
    showCount(oldProgress);
    if (progressBar) progressBar->sprite = orangeBar;
    if (cardCounter) cardCounter->text = std::to_string(addedProgress) + "x";

    // 5. The record keeps the new total.
    totalProgress = oldProgress + addedProgress;
    dataInput->progressChar = totalProgress;

    // 7.
    startRoutine(countUp());
}

void DataCardReward::showCount(int value) {
    if (progressCharText) progressCharText->text = std::to_string(value);
    if (!progressBar) return;
    progressBar->setFillAmount(value / 100.0f);
    progressBar->sprite = progressBar->fillAmount() < 0.99f ? orangeBar : greenBar;
}

engine::Routine DataCardReward::countUp() {
    counting_ = true;
    for (int i = oldProgress; i < totalProgress; ++i) {
        showCount(i);
        co_await engine::seconds(stepSeconds);
    }
    counting_ = false;
}
