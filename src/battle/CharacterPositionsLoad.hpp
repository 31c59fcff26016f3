#pragma once
// The player's own stored layout as card copies, stored records only: 1 s after start the layout of
// the building being edited is asked for, at 3 s every record that has arrived becomes a card copy
// whose child at "Cards/BUFFBILL/BuffBill1/GameObject/Test" carries its kind and position and stands at
// local (positionX, -5.77, positionZ). With nothing stored, nothing is placed.

#include <vector>

#include "cloud/records.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/template.hpp"

class CharacterPositionsLoad : public engine::Component {
public:
    static constexpr const char* kCardPath = "Cards/BUFFBILL/BuffBill1/GameObject/Test";

    std::vector<CharacterPosition> positionCharacters;
    engine::Template cardTemplate;

    void start() override;
    void GetPositionsDB();
    void DatabaseDefence();

    const std::vector<engine::Handle<engine::GameObject>>& placed() const { return placed_; }

private:
    std::vector<engine::Handle<engine::GameObject>> placed_;
};
