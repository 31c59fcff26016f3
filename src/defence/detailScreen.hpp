#pragma once
// The editor's unit details screen: every frame it shows the last pressed defender
// (DefenceDragOnField::characterSelect and selectedUnit): its name as a player reads it ("Buff Bill",
// "Colt", "Marlon") and its own health, attack points, walking speed and the two ranges, each range and
// the speed with its category. Kinds of the balance data (BuffBill, BlackHatGuy, MarlonSquad) show the
// balance figures; any other kind shows what the pressed unit itself fights with (its health bar, its
// navigation agent and its controller's distances). When no figures are known the labels are emptied,
// so no other unit's figures stay on the screen.

#include <optional>
#include <string>

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"

class detailScreen : public engine::Component {
public:
    engine::Handle<engine::Text> characterNameText, healthPointsText, walkingSpeedText, attackingPointsText,
        rangeShootingText, rangeWalkingText;

    // What the screen shows of one unit.
    struct Figures {
        int health = 0, attack = 0;
        float walkingSpeed = 0, rangeShooting = 0, rangeWalking = 0;
    };

    void update() override;

    // The figures of a unit named characterName whose unit object is unit (may be null): the balance
    // figures of that name, else those the unit object carries; nullopt when neither is known.
    static std::optional<Figures> figuresOf(const std::string& characterName, const engine::GameObject* unit);
    // The name a player reads: the defence table's name of the unit's kind when it has one, else
    // characterName, with a space between joined words ("BuffBill" -> "Buff Bill").
    static std::string shownName(const std::string& characterName, const engine::GameObject* unit);

    // "FAST (1.6)", "MEDIUM (1.5)", "SLOW (0.5)": above 1.5, above 0.5, the rest.
    static std::string speedText(float walkingSpeed);
    // "FAR (2)", "MEDIUM (1.2)", "NEARBY (1)": above 1.5, above 1, the rest.
    static std::string rangeText(float range);
    static std::string number(float value);  // shortest decimal that reads back as value ("1.5", "1")
};
