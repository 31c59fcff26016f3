#pragma once
// The player's own stored layout (or the default one) laid out as card copies: 1 s after start the
// layout of the building being edited is asked for, at 3 s every record of the stored layout, or of the
// default one when none has arrived, becomes a copy of the card template whose child at
// "BUFFBILL/BuffBill1/Kaart" carries the record's kind and position (CharacterSetAttack) and stands at
// local (positionX, -5.77, positionZ). Unknown kinds are placed too; nothing is counted.

#include <string_view>
#include <vector>

#include "cloud/records.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/template.hpp"

class SpawningDefenceBackup : public engine::Component {
public:
    static constexpr float kCardHeight = -5.77f;  // local y of the card child
    static constexpr const char* kCardPath = "BUFFBILL/BuffBill1/Kaart";

    std::vector<CharacterPosition> positionCharacters;
    std::vector<CharacterPosition> positionsDefaultDefense;
    engine::Template cardTemplate;

    void start() override;
    void GetPositionsDB();
    void SpawnDefence();
    void DatabaseDefence();
    void DefaultDefence();

    const std::vector<engine::Handle<engine::GameObject>>& placed() const { return placed_; }

private:
    std::vector<engine::Handle<engine::GameObject>> placed_;
};

// A copy of card whose child at path takes the record's kind and position; the copy, or nullptr when
// the template is unset. A copy without that child (or without its CharacterSetAttack) is kept as it is.
engine::GameObject* placeCardCopy(const engine::Template& card, std::string_view path,
                                  const CharacterPosition& record, float height);
