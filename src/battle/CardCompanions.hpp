#pragma once
// Small companions of the card templates: the cooldown overlays that empty once after the battle has
// begun (a display only), and the red/grey availability indicators that follow the pip meter.

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"

// Empties its bar image linearly over timeAmt seconds from the moment the battle has begun.
class timerKaartje : public engine::Component {
public:
    engine::Handle<engine::Image> fillImg;  // the bar image on the same object
    float timeAmt = 9;                      // seconds
    float time = 0;                         // seconds left

    void start() override;
    void update() override;
};

class TimerKaartjeColt : public timerKaartje {
public:
    TimerKaartjeColt() { timeAmt = 4.5f; }
};

// Shows the red object while the pip meter is above the threshold, else the grey one.
class RedGreyIndicator : public engine::Component {
public:
    void update() override;

protected:
    explicit RedGreyIndicator(int threshold) : threshold_(threshold) {}
    engine::Handle<engine::GameObject>* red_ = nullptr;
    engine::Handle<engine::GameObject>* grey_ = nullptr;

private:
    int threshold_;
};

class ColtRedGrey : public RedGreyIndicator {
public:
    ColtRedGrey() : RedGreyIndicator(1) { red_ = &ColtRed, grey_ = &ColtGrey; }
    engine::Handle<engine::GameObject> ColtRed, ColtGrey;
};

class BuffRedGrey : public RedGreyIndicator {
public:
    BuffRedGrey() : RedGreyIndicator(4) { red_ = &BuffRed, grey_ = &BuffGrey; }
    engine::Handle<engine::GameObject> BuffRed, BuffGrey;
};
