/*
 * Checks how uneven display frame times become whole engine steps of kFixedStep. The clock adds
 * each real time to the time left over, gives out the whole steps and carries the rest to the next
 * call, so the order of the times in a test matters. wholeSteps keeps no remainder and rounds a
 * single time by itself.
 */
#include "platform/engine/fixed_step.hpp"

#include <gtest/gtest.h>

#include "platform/engine/engine.hpp"

using engine::FixedStepClock;
using engine::kFixedStep;

TEST(FixedStep, should_run_whole_steps_as_real_time_calls_for_them_keeping_the_remainder) {
    struct Case {
        double real;  // seconds since the last display frame
        int steps;    // whole steps due
    } cases[] = {{0.004, 0},    {0.004, 0},
                 {0.01, 1},      // 18 ms so far: one step, 1.33 ms left
                 {1.0 / 60, 1},  // the remainder waits
                 {0.05, 3},     {0.0, 0},
                 {1.0 / 30, 2}, {0.5, engine::kMaxStepsPerFrame},  // a stall: bounded, and the rest dropped
                 {0.01, 0}};
    FixedStepClock clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.real);
        EXPECT_EQ(clock.advance(c.real), c.steps);
        EXPECT_LT(clock.pending(), kFixedStep);
    }
}

TEST(FixedStep, should_step_the_engine_by_the_fixed_step_only) {
    engine::Engine e;
    engine::Time::timeScale = 1;
    double start = engine::Time::time;
    FixedStepClock clock;
    int ran = 0, before = 0;
    // Steps per entry: 0, 2, 1, 0, 3, 1 and 5, with about 7.7 ms left at the end.
    for (double real : {0.007, 0.031, 0.016, 0.002, 0.045, 0.0167, 0.09}) {
        int due = clock.run(e, real, [&] { ++before; });
        if (due > 0) {
            EXPECT_FLOAT_EQ(engine::Time::deltaTime, kFixedStep);
        }
        ran += due;
    }
    EXPECT_EQ(before, ran);
    EXPECT_NEAR(engine::Time::time - start, ran * static_cast<double>(kFixedStep), 1e-9);
    EXPECT_EQ(ran, 12);  // 0.2077 s of real time
}

TEST(FixedStep, should_round_a_headless_frame_time_to_whole_steps_at_least_one) {
    // 0.024 s is 1.44 steps and rounds down, 0.026 s is 1.56 and rounds up; 0.0001 s would round
    // to 0 but is raised to 1.
    EXPECT_EQ(engine::wholeSteps(1.0 / 60), 1);
    EXPECT_EQ(engine::wholeSteps(0.0001), 1);
    EXPECT_EQ(engine::wholeSteps(0.05), 3);
    EXPECT_EQ(engine::wholeSteps(0.024), 1);
    EXPECT_EQ(engine::wholeSteps(0.026), 2);
    EXPECT_EQ(engine::wholeSteps(1.0), 60);
}
