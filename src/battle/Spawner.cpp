#include "battle/Spawner.hpp"

#include <charconv>

#include "cloud/DatabaseHandler.hpp"
#include "platform/engine/log.hpp"

std::optional<int> costOfImage(const std::string& name) {
    int v = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), v);
    if (ec != std::errc() || end != name.data() + name.size() || name.empty()) return std::nullopt;
    return v;
}

void Spawner::awake() {
    instance = this;
}

void Spawner::onDestroy() {
    if (instance.get() == this) instance = nullptr;
}

void Spawner::start() {
    engine::scenes().unloadAsync("4. Scenes/VODERURAV");
    GetPositionsDB();
    invoke(
        "SpawnDefence", [this] { SpawnDefence(); }, kSpawnDelay);
}

void Spawner::GetPositionsDB() {
    engine::Handle<Spawner> self(this);
    DatabaseHandler::GetPositions([self](std::optional<RecordMap<CharacterPosition>> map) {
        if (!self || !map) return;
        for (const auto& [key, p] : *map) {
            CharacterPosition copy;
            copy.positionX = p.positionX;
            copy.positionZ = p.positionZ;
            copy.characterSet = p.characterSet;
            self->positionCharacters.push_back(copy);
        }
    });
}

void Spawner::SpawnDefence() {
    if (!positionCharacters.empty()) DatabaseDefence();
}

void Spawner::DatabaseDefence() {
    for (const CharacterPosition& p : positionCharacters) {
        if (p.characterSet < 0 || p.characterSet > 2) continue;
        const engine::Template& t = defenderTemplates[p.characterSet];
        if (!t) continue;
        engine::GameObject& copy = t.instantiate();
        if (isDefenseScene && makeEditable) makeEditable(copy, p);
        copy.setParent(sceneWorld.get(), false);
        copy.transform().localPosition = {p.positionX, kDefenceHeight, p.positionZ};
        placed_.push_back(&copy);
    }
    if (lowerBudget) lowerBudget(kBudgetPerDefender * static_cast<int>(positionCharacters.size()));
}

int Spawner::indexOf(const std::string& name) const {
    for (std::size_t j = 0; j < spawiningObjectsNames.size(); ++j)
        if (spawiningObjectsNames[j] == name) return static_cast<int>(j);
    return -1;
}
