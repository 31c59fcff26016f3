#pragma once
// A unit's floating health bar: it holds the unit's health and its damage per hit, shows the health
// as a fill (red at 30 % or less, orange at 60 % or less, else green), floats above the unit facing the
// camera, and removes the whole unit (its container) in the frame its health reaches 0.

#include <string>

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"

class HealthBar : public engine::Component {
public:
    std::string orangeBar = "orangeBar", redBar = "redBar", greenBar = "greenBar";  // the three looks
    engine::Handle<engine::GameObject> Parent;  // the unit the bar floats above
    float Height = 1;                           // above Parent
    float health = 100;                         // current
    float health2 = 100;                        // full, set at start-up
    float deductionRate = 10;                   // damage this unit deals per hit
    engine::Handle<engine::GameObject> cam;     // the main camera's object, faced by the bar
    std::string characterName;
    engine::Handle<engine::Image> img;  // the bar image on child 0

    void start() override;
    void update() override;
    void HealthDeduction(float healthDeductVal);

private:
    void startUp();
    bool started_ = false;
};

// Turns its object to face the main camera, after every per-frame step.
class barFollow : public engine::Component {
public:
    void lateUpdate() override;
};
