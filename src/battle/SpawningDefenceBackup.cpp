/*
 * Turns layout records into card copies, using the request and the timed decision shared with
 * SpawningDefence. start schedules both steps, the answer fills positionCharacters, and the
 * decision sends either that list or the default one through placeCardCopy. After one decision
 * placed_ runs parallel to the chosen list, since a null result is added too.
 */
#include "battle/SpawningDefenceBackup.hpp"

#include "battle/CharacterSet.hpp"
#include "battle/SpawningDefence.hpp"
#include "cloud/DatabaseHandler.hpp"
#include "platform/engine/log.hpp"

engine::GameObject* placeCardCopy(const engine::Template& card, std::string_view path,
                                  const CharacterPosition& record, float height) {
    if (!card) {
        engine::log::error("defence: no card template to lay the layout out with");
        return nullptr;
    }
    engine::GameObject& copy = card.instantiate();
    engine::GameObject* child = copy.find(path);
    // The copy already exists here, so it is still returned for placed_ to keep track of.
    if (!child) {
        engine::log::errorf("defence: the card copy has no {}", path);
        return &copy;
    }
    if (auto* set = child->getComponent<CharacterSetAttack>()) {
        set->Character = static_cast<float>(record.characterSet);
        set->positionX = record.positionX;
        set->positionZ = record.positionZ;
    }
    // Only the child is moved; the copy's root stays where the template puts it, so the
    // coordinates count from the child's parent.
    child->transform().localPosition = {record.positionX, height, record.positionZ};
    return &copy;
}

void SpawningDefenceBackup::start() {
    invoke(
        "GetPositionsDB", [this] { GetPositionsDB(); }, SpawningDefence::kRequestSeconds);
    invoke(
        "SpawnDefence", [this] { SpawnDefence(); }, SpawningDefence::kDecisionSeconds);
}

void SpawningDefenceBackup::GetPositionsDB() {
    requestLayout(*this, &DatabaseHandler::GetPositionsDefence, "SpawnDefence");
}

void SpawningDefenceBackup::SpawnDefence() {
    decideLayout(
        !positionCharacters.empty(), [this] { DatabaseDefence(); }, [this] { DefaultDefence(); });
}

void SpawningDefenceBackup::DatabaseDefence() {
    for (const CharacterPosition& p : positionCharacters)
        placed_.emplace_back(placeCardCopy(cardTemplate, kCardPath, p, kCardHeight));
}

void SpawningDefenceBackup::DefaultDefence() {
    for (const CharacterPosition& p : positionsDefaultDefense)
        placed_.emplace_back(placeCardCopy(cardTemplate, kCardPath, p, kCardHeight));
}
