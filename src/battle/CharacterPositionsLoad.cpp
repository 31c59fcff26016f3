/*
 * Asks for a stored layout and, on a later timer, turns the records held by then into card copies.
 */
#include "battle/CharacterPositionsLoad.hpp"

#include "battle/SpawningDefence.hpp"
#include "battle/SpawningDefenceBackup.hpp"
#include "cloud/DatabaseHandler.hpp"

void CharacterPositionsLoad::start() {
    invoke(
        "GetPositionsDB", [this] { GetPositionsDB(); }, SpawningDefence::kRequestSeconds);
    invoke(
        "DatabaseDefence", [this] { DatabaseDefence(); }, SpawningDefence::kDecisionSeconds);
}

void CharacterPositionsLoad::GetPositionsDB() {
    requestLayout(*this, &DatabaseHandler::GetPositionsDefence);
}

// Runs once on a fixed timer and does not wait for the answer: records that arrive after it get no
// copy.
void CharacterPositionsLoad::DatabaseDefence() {
    for (const CharacterPosition& p : positionCharacters)
        placed_.emplace_back(placeCardCopy(cardTemplate, kCardPath, p, SpawningDefenceBackup::kCardHeight));
}
