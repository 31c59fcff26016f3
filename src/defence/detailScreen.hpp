#pragma once
// The editor's unit details screen: every frame it shows the kind of the last pressed defender
// (DefenceDragOnField::characterSelect) and, for BuffBill, BlackHatGuy and MarlonSquad, that kind's
// health, attack points, walking speed and the two ranges, each range and the speed with its category.

#include <string>

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"

class detailScreen : public engine::Component {
public:
    engine::Handle<engine::Text> characterNameText, healthPointsText, walkingSpeedText, attackingPointsText,
        rangeShootingText, rangeWalkingText;

    void update() override;

    // "FAST (1.6)", "MEDIUM (1.5)", "SLOW (0.5)": above 1.5, above 0.5, the rest.
    static std::string speedText(float walkingSpeed);
    // "FAR (2)", "MEDIUM (1.2)", "NEARBY (1)": above 1.5, above 1, the rest.
    static std::string rangeText(float range);
    static std::string number(float value);  // shortest decimal that reads back as value ("1.5", "1")
};
