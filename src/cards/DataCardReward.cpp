#include "cards/DataCardReward.hpp"

#include <algorithm>

#include "platform/engine/random.hpp"

void DataCardReward::start() {
    // 1. Draw from the first four records the pool still holds.
    engine::GameObject* holder = engine::findWithTag("cardsArray");
    CharData* pool = holder ? holder->getComponent<CharData>() : nullptr;
    if (!pool || pool->allCharactersList.empty()) return;
    auto& list = pool->allCharactersList;
    int limit = std::min<int>(4, static_cast<int>(list.size()));
    int index = engine::Random::global().range(0, limit);
    dataInput = list[index];
    if (!dataInput) return;

    // 2-3. The award depends on the card's level and rarity; other cards keep the template's value.
    oldProgress = dataInput->progressChar;
    level = dataInput->level;
    typeCard = dataInput->typeCard;
    if (level == 1 && typeCard == "Normal")
        addedProgress = engine::Random::global().range(10, 35);
    else if (level == 1 && typeCard == "Rare")
        addedProgress = engine::Random::global().range(20, 30);

    // 4. Show the card as it was.
    if (charTitle) charTitle->text = dataInput->nameChar;
    if (charCard) charCard->sprite = dataInput->cardChar;
    showCount(oldProgress);
    if (progressBar) progressBar->sprite = orangeBar;
    if (cardCounter) cardCounter->text = std::to_string(addedProgress) + "x";

    // 5-6. The record keeps the new total; later rewards of this visit draw other cards.
    totalProgress = oldProgress + addedProgress;
    dataInput->progressChar = totalProgress;
    list.erase(list.begin() + index);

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
