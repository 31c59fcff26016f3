#pragma once
// The flying reward and the counter it lands on. An item appears at its pop position, spreads out
// (upwards or in all directions), flies along a curve to its counter, adds one to the number the
// counter shows and hides again. The counter gives a short pulse on every item that lands.

#include "platform/engine/engine.hpp"
#include "platform/engine/ui_graphic.hpp"

class RoyalCollectingController;

enum class PlaySoundMode { Never, OnStart, OnArrival };
enum class ExpansionMode { Upwards, Explosive };

class CollectingCounter : public engine::Component {
public:
    engine::Handle<engine::Text> label;  // the number; the object's own Text when unset
    float pulseSeconds = 0.25f;          // length of one pulse
    float pulseScale = 1.35f;            // scale at the pulse's peak

    void awake() override;
    void update() override;
    // Re-reads the number from the label, adds one, writes it back and pulses. A label that holds no
    // whole number is left as it is.
    bool addOne();

private:
    float pulseLeft_ = 0;  // seconds of the running pulse
};

class CollectingItem : public engine::Component {
public:
    float spreadSeconds = 0.25f;  // spreading out from the pop position
    float flySeconds = 0.6f;      // the curve to the counter
    float spreadDistance = 140;   // logical pixels, at most

    // Destination, parent (the pop position; the item sits at its centre, scale one), sound and
    // spreading modes, and the controller whose sound plays.
    void initialise(CollectingCounter* destination, engine::GameObject* parent, PlaySoundMode sound,
                    ExpansionMode expansion, RoyalCollectingController* controller);
    void startFlight();
    bool isAnimating() const { return animating_; }

private:
    engine::Routine flight();
    engine::Handle<CollectingCounter> destination_;
    engine::Handle<RoyalCollectingController> controller_;
    PlaySoundMode sound_ = PlaySoundMode::Never;
    ExpansionMode expansion_ = ExpansionMode::Upwards;
    bool animating_ = false;
};
