/*
 * Offers itself as the shared catalogue that cards and placed defenders look up, and on each
 * update pushes look and draggability to the tray cards from the points left. Its lists are
 * matched by index alone, so they must keep the same order.
 */
#include "defence/DefenceSpawner.hpp"

#include "defence/DefenceDragGameObject.hpp"
#include "defence/DefenceUIScript.hpp"
#include "platform/engine/ui_graphic.hpp"

void DefenceSpawner::awake() {
    instance = engine::Handle<DefenceSpawner>(this);
}

void DefenceSpawner::start() {
    engine::scenes().unloadAsync("4. Scenes/VODERURAV");
}

void DefenceSpawner::update() {
    // Exactly 3 points still allow dragging; 2.5 block every card.
    bool affordable = DefenceUIScript::currentElixerPoints >= kPointsToDrag;
    const auto& looks = affordable ? spawningObjectsSpritesEnabled : spawningObjectsSpritesDisabled;
    for (std::size_t i = 0; i < DefenceCards.size(); ++i) {
        engine::GameObject* card = DefenceCards[i].get();
        // A card that is gone or has no look is left as it is.
        if (!card || i >= looks.size()) continue;
        if (auto* image = card->getComponent<engine::Image>()) image->sprite = looks[i];
        if (auto* drag = card->getComponent<DefenceDragGameObject>()) {
            drag->thisSprite = looks[i];
            drag->canDrag = affordable;
        }
    }
}

int DefenceSpawner::indexOf(const std::string& name) const {
    for (std::size_t i = 0; i < spawiningObjectsNames.size(); ++i)
        if (spawiningObjectsNames[i] == name) return static_cast<int>(i);
    return -1;
}
