#pragma once
// The three-segment bars of the older set-up with the stationary leader: three images, one per health
// band (from half up, from 0.2 to half, up to 0.19), each easing towards the health left.

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"

class SegmentBar : public engine::Component {
public:
    static constexpr int kStartHealth[3] = {340, 1861, 51};  // by unit set 0, 1, 2

    int Health_Attacker = 100;         // current health
    float Health_AttackerStart = 100;  // full health
    float lerpSpeed = 4;
    engine::Handle<engine::Image> healthBar, healthBar2, healthBar3;
    engine::Handle<engine::GameObject> healthBarTotal;  // shown once the bar has dropped to 0.99

    void start() override;
    void update() override;

protected:
    virtual int typeIndex() const = 0;  // -1 when the object has none
};

// Reads the unit set from the object's CharacterSet.
class HealthATTACK : public SegmentBar {
protected:
    int typeIndex() const override;
};

// Read the unit set from the object's CharacterSetAttack.
class HealthATTACK2 : public SegmentBar {
protected:
    int typeIndex() const override;
};
class HealthDEF : public HealthATTACK2 {};
