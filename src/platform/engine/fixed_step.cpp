#include "platform/engine/fixed_step.hpp"

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.hpp"

namespace engine {

int wholeSteps(double seconds) {
    return std::max(1, static_cast<int>(std::lround(seconds / kFixedStep)));
}

int FixedStepClock::advance(double realDt) {
    pending_ += std::max(0.0, realDt);
    // A hair under a whole step counts as one: real frame times of 1/60 s add up a little short.
    constexpr double kSlack = 1e-6;
    int due = static_cast<int>(std::floor(pending_ / kFixedStep + kSlack));
    if (due > kMaxStepsPerFrame) {
        pending_ = 0;  // the stall beyond the bound is dropped
        return kMaxStepsPerFrame;
    }
    pending_ = std::max(0.0, pending_ - due * static_cast<double>(kFixedStep));
    return due;
}

int FixedStepClock::run(Engine& engine, double realDt, const std::function<void()>& beforeStep) {
    int due = advance(realDt);
    for (int i = 0; i < due; ++i) {
        if (beforeStep) beforeStep();
        engine.step(kFixedStep);
    }
    return due;
}

}  // namespace engine
