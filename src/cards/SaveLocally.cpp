#include "cards/SaveLocally.hpp"

#include <algorithm>
#include <vector>

#include "battle/CardDataHolders.hpp"
#include "cards/GoldenMonk.hpp"
#include "platform/engine/settings.hpp"

namespace {

std::string spotKey(int place) {
    return "SPOT" + std::to_string(place);
}

// The card object of that name among the panel's cards (the objects carrying GoldenMonk).
engine::GameObject* cardNamed(engine::GameObject& panel, const std::string& name) {
    for (engine::GameObject* child : panel.children())
        if (child->name == name && child->getComponent<GoldenMonk>()) return child;
    return nullptr;
}

}  // namespace

void SaveLocally::awake() {
    for (int k = 1; k <= cards::kPlaces; ++k)
        SPOTRESULT[k - 1] = engine::Settings::current().getString(spotKey(k), "0");
}

void SaveLocally::onDestroy() {
    // The panel goes when the hub is left for a battle or the chest, and when the game ends (a desktop
    // game ends without a pause first). Either way the arrangement is written here, so a swap is neither
    // lost on the way nor by a quit, nor by a pause in a scene without the panel.
    if (START == 0) return;  // never shown: the arrangement to keep is still the saved one
    engine::Settings& settings = engine::Settings::current();
    for (int k = 1; k <= cards::kPlaces; ++k) {
        std::string name = "0";
        for (engine::GameObject* card : gameObject().children())
            if (card->tag == cards::placeTag(k) && card->getComponent<GoldenMonk>()) name = card->name;
        settings.setString(spotKey(k), name);
    }
    settings.save();
}

void SaveLocally::update() {
    if (START != 0) return;
    // A name that is "0" or names no card (nothing saved yet, or a card that is gone) ends the restore
    // there: the places before it are restored, the rest keep the panel's own arrangement. So does a
    // name saved for two places, which would leave a place empty.
    START = 1;
    std::vector<engine::GameObject*> placed;
    for (int k = 1; k <= cards::kPlaces; ++k) {
        const std::string& name = SPOTRESULT[k - 1];
        engine::GameObject* card = name == "0" ? nullptr : cardNamed(gameObject(), name);
        if (!card || std::find(placed.begin(), placed.end(), card) != placed.end()) return;
        placed.push_back(card);
        card->tag = cards::placeTag(k);
        engine::Vector2 c = cards::placeCentre(k);
        card->transform().localPosition = {c.x, c.y, 0};
    }
}

void SaveLocally::save() {
    engine::Settings& settings = engine::Settings::current();
    for (int k = 1; k <= cards::kPlaces; ++k)
        if (engine::GameObject* card = engine::findWithTag(cards::placeTag(k))) {
            auto* which = card->getComponent<WhichCard>();
            settings.setString(spotKey(k), which ? which->WhichCards : card->name);
        }
    settings.save();  // a paused app may be ended without another notice
}

void SaveLocally::onApplicationPause(bool paused) {
    if (paused) save();
}

void SaveLocally::onApplicationFocus(bool focused) {
    if (!focused) save();
}
