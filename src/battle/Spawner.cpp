#include "battle/Spawner.hpp"

#include <charconv>

#include "cloud/DatabaseHandler.hpp"
#include "platform/engine/log.hpp"

std::optional<int> costOfImage(const std::string& name) {
    int v = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), v);
    // The whole name must be a number that fits an int: "12" gives 12, while "12a", an empty name
    // or an overflowing number gives nothing.
    if (ec != std::errc() || end != name.data() + name.size() || name.empty()) return std::nullopt;
    return v;
}

void Spawner::awake() {
    instance = this;
}

void Spawner::onDestroy() {
    // Clears the shared pointer only if it still names this object, so a newer spawner that has
    // registered itself is kept.
    if (instance.get() == this) instance = nullptr;
}

void Spawner::start() {
    if (engine::Scene* hub = engine::scenes().byName("4. Scenes/VODERURAV")) engine::scenes().unloadAsync(hub);
    // Without defender templates (the battle, where SpawningDefence places the defence) there is
    // nothing to place, so nothing is read either.
    bool places = false;
    for (const engine::Template& t : defenderTemplates) places = places || static_cast<bool>(t);
    if (!places) return;
    GetPositionsDB();
    invoke(
        "SpawnDefence", [this] { SpawnDefence(); }, kSpawnDelay);
}

void Spawner::GetPositionsDB() {
    engine::Handle<Spawner> self(this);
    DatabaseHandler::GetPositions([self](std::optional<RecordMap<CharacterPosition>> map) {
        // The answer may come after this spawner has been destroyed, hence the handle instead of a
        // bare this.
        if (!self) return;
        // Set on failure as well: it means a reply came, not that a layout was found.
        self->answered_ = true;
        if (!map) return;
        std::vector<CharacterPosition> arrived;
        for (const auto& [key, p] : *map) {
            CharacterPosition copy;
            copy.positionX = p.positionX;
            copy.positionZ = p.positionZ;
            copy.characterSet = p.characterSet;
            arrived.push_back(copy);
        }
        self->layoutArrived(std::move(arrived));
    });
}

void Spawner::SpawnDefence() {
    // Raised even when nothing has arrived yet, so that a later answer takes the late path.
    layoutChosen_ = true;
    if (!positionCharacters.empty()) DatabaseDefence();
}

// A stored layout that arrives after its moment (a slow network). In the editor a save writes what
// the field shows, so an empty field saved would wipe the stored defence unseen: while the player has
// placed nothing, the late layout is placed as if it had come in time. Otherwise it is only logged.
void Spawner::layoutArrived(std::vector<CharacterPosition> late) {
    if (!layoutChosen_) {
        // Adds to the positions already listed, whereas the late path below replaces them.
        positionCharacters.insert(positionCharacters.end(), late.begin(), late.end());
        return;
    }
    if (late.empty()) return;
    if (isDefenseScene && placed_.empty() && engine::findAllWithTag("SaveDefenceToFirebase").empty()) {
        engine::log::infof(
            "defence editor: the stored layout ({} defender(s)) arrived late and is placed now", late.size());
        positionCharacters = std::move(late);
        DatabaseDefence();
        return;
    }
    engine::log::warnf(
        "defence: the stored layout ({} defender(s)) arrived after it was placed at {} s; "
        "it is not placed",
        late.size(), kSpawnDelay);
}

void Spawner::DatabaseDefence() {
    for (const CharacterPosition& p : positionCharacters) {
        // Keeps the index within the three defender templates; other values are skipped.
        if (p.characterSet < 0 || p.characterSet > 2) continue;
        const engine::Template& t = defenderTemplates[p.characterSet];
        if (!t) continue;
        engine::GameObject& copy = t.instantiate();
        if (isDefenseScene && makeEditable) makeEditable(copy, p);
        copy.setParent(sceneWorld.get(), false);
        // Set after parenting, so the stored x and z are read relative to sceneWorld.
        copy.transform().localPosition = {p.positionX, kDefenceHeight, p.positionZ};
        // Remembered so that layoutArrived can tell whether this spawner has already filled the
        // field.
        placed_.push_back(&copy);
    }
    if (lowerBudget) lowerBudget(kBudgetPerDefender * static_cast<int>(positionCharacters.size()));
}

int Spawner::indexOf(const std::string& name) const {
    // With duplicate names the first index is returned.
    for (std::size_t j = 0; j < spawiningObjectsNames.size(); ++j)
        if (spawiningObjectsNames[j] == name) return static_cast<int>(j);
    return -1;
}
