/*
 * NextTap drives the scene from one counter: 0 reveals the money card, 1 to numberOfCards replaces
 * the shown card reward, and anything higher starts the scene load. ChestRewardsData fills its
 * list once, on whichever of start() or next() runs first, and next() hands the awards out in
 * order. ClampUIRewards moves its label each frame.
 */
#include "cards/TapSwitch.hpp"

#include "platform/engine/camera.hpp"

void TapSwitch::NextTap() {
    if (count == 0) {
        if (moneyCard) moneyCard->setActive(true);
        count = 1;
    } else if (count >= 1 && count <= numberOfCards) {
        if (moneyCard) moneyCard->setActive(false);
        if (cardReward) engine::destroy(cardReward.get());
        if (cardTemplate) {
            engine::GameObject& copy = cardTemplate.instantiate();
            if (canvasUI) copy.setParent(canvasUI.get(), true);
            cardReward = engine::Handle<engine::GameObject>(copy);
        }
        // With numberOfCards 3, tap 1 shows money, taps 2 to 4 show cards and leave count at 4, so
        // tap 5 leaves.
        ++count;
    } else {
        if (cardReward) engine::destroy(cardReward.get());
        // Taps while the hub loads must not load it again.
        if (!leaving_) engine::scenes().loadAsync("VODERURAV", engine::LoadMode::Single);
        leaving_ = true;
    }
}

void ChestRewardsData::start() {
    draw();
}

void ChestRewardsData::draw() {
    if (drawn_) return;
    // Set before the pool lookup, so a draw that finds no pool is not retried.
    drawn_ = true;
    auto* pool = gameObject().getComponent<CharData>();
    for (int i = 0; pool && i < numberOfCards; ++i) {
        cards::CardAward award = cards::drawCardAward(pool->allCharactersList, templateAward);
        // Stopping here keeps cardless awards out of the list, which lets the code below
        // dereference award->card unchecked.
        if (!award.card) break;
        rewards.push_back(award);
    }
    int* amounts[] = {&card1Reward, &card2Reward, &card3Reward};
    engine::Handle<engine::Text>* counts[] = {&card1RewardText, &card2RewardText, &card3RewardText};
    // Fills three places whatever numberOfCards is; places beyond the drawn awards get 0 and empty
    // text.
    for (std::size_t k = 0; k < 3; ++k) {
        const cards::CardAward* award = k < rewards.size() ? &rewards[k] : nullptr;
        *amounts[k] = award ? award->added : 0;
        if (*counts[k]) (*counts[k])->text = award ? std::to_string(award->added) + "x" : "";
        if (cardNameTexts[k]) cardNameTexts[k]->text = award ? award->card->nameChar : "";
        if (cardPictures[k]) {
            if (award) cardPictures[k]->sprite = award->card->cardChar;
            cardPictures[k]->gameObject().setActive(award != nullptr);
        }
    }
}

cards::CardAward ChestRewardsData::next() {
    draw();  // a reward that starts before this component did still gets the chest's draw
    return taken_ < rewards.size() ? rewards[taken_++] : cards::CardAward{};
}

void ClampUIRewards::update() {
    engine::Camera* camera = engine::Camera::main();
    if (!nameLabel || !camera) return;
    engine::Vector3 p = camera->worldToScreenPoint(transform().position());
    nameLabel->transform().setPosition({p.x, p.y, 0});
}
