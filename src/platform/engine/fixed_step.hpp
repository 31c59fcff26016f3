#pragma once
// The fixed simulation step: the game advances in whole steps of kFixedStep seconds of game time
// (before the time scale), whatever the display does, so a battle played in the window and the same
// inputs played again headless take the same steps.
//
// FixedStepClock is the window's catching-up loop: real frame time accumulates, and each display frame
// runs as many whole steps as it calls for, at most kMaxStepsPerFrame (a longer stall is dropped, so
// the game slows down instead of running ever longer frames to catch up).

#include <functional>

namespace engine {

class Engine;

inline constexpr float kFixedStep = 1.0f / 60;  // seconds of game time per step, before the time scale
inline constexpr int kMaxStepsPerFrame = 8;     // steps one display frame runs at most

// Whole steps of kFixedStep in seconds of game time: rounded to the nearest, at least one.
int wholeSteps(double seconds);

class FixedStepClock {
public:
    // Adds realDt (seconds, >= 0) and returns the whole steps due now [0, kMaxStepsPerFrame]; what is
    // left below one step waits for the next frame.
    int advance(double realDt);
    double pending() const { return pending_; }  // seconds accumulated, below one step after advance

    // advance(realDt), then for each step due: beforeStep() [opt], then engine.step(kFixedStep).
    // Returns the steps run.
    int run(Engine& engine, double realDt, const std::function<void()>& beforeStep = {});

private:
    double pending_ = 0;
};

}  // namespace engine
