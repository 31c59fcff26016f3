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
    engine::Handle<CharacterPositionsLoad> self(this);
    DatabaseHandler::GetPositionsDefence([self](std::optional<RecordMap<CharacterPosition>> map) {
        if (self) appendLayout(self->positionCharacters, map);
    });
}

void CharacterPositionsLoad::DatabaseDefence() {
    for (const CharacterPosition& p : positionCharacters)
        placed_.emplace_back(placeCardCopy(cardTemplate, kCardPath, p, SpawningDefenceBackup::kCardHeight));
}
