/*
 * Queues raw pointer, key, text and touch events and checks what the input state shows frame by
 * frame. Queuing changes nothing visible: a step of the engine takes a snapshot, and the getters
 * read that snapshot until the next step. A snapshot stops at a second change to the same button
 * or touch, or at an explicit frame break, and leaves the rest queued. Short presses therefore
 * stay visible for a whole frame, and tests can lay out several frames in advance.
 */
#include "platform/engine/input.hpp"

#include <gtest/gtest.h>

#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"

using namespace engine;

namespace {

struct InputTest : ::testing::Test {
    Engine engine;  // installs the input snapshot and starts it clean
    void frame() { engine.step(1.0f / 60); }
};

// Holds the three states of one button, so that a whole frame is compared at once and a wrong mix
// such as down without held shows up.
struct Buttons {
    bool down, held, up;
    bool operator==(const Buttons&) const = default;
};
Buttons primary() {
    return {Input::getMouseButtonDown(0), Input::getMouseButton(0), Input::getMouseButtonUp(0)};
}

}  // namespace

TEST_F(InputTest, should_show_a_press_and_release_queued_together_in_two_frames) {
    Input::queuePointerMove({100, 200});
    Input::queueButton(0, true);
    Input::queuePointerMove({150, 260});  // still the press frame
    // The button already changed in this frame, so the release and the press after it each wait
    // for a frame of their own.
    Input::queueButton(0, false);
    Input::queueButton(0, true);
    EXPECT_EQ(primary(), (Buttons{false, false, false})) << "nothing changes before the snapshot";

    frame();
    EXPECT_EQ(primary(), (Buttons{true, true, false}));
    EXPECT_EQ(Input::mousePosition(), (Vector2{150, 260}));
    frame();
    EXPECT_EQ(primary(), (Buttons{false, false, true}));
    // No move was left for this frame, so the delta falls back to zero while the position would
    // stay.
    EXPECT_EQ(Input::mouseDelta(), (Vector2{0, 0}));
    frame();
    EXPECT_EQ(primary(), (Buttons{true, true, false}));
    frame();
    // With the queue empty the button stays held, but down lasts only for the frame of the press.
    EXPECT_EQ(primary(), (Buttons{false, true, false}));
    EXPECT_FALSE(Input::getMouseButton(1));
    EXPECT_FALSE(Input::getMouseButton(7)) << "an unknown button is never held";
    EXPECT_EQ(Input::pendingCount(), 0u);
}

TEST_F(InputTest, should_keep_wheel_text_and_keys_for_one_frame) {
    Input::queueScroll(Input::kWheelNotch);
    Input::queueScroll(Input::kWheelNotch);
    Input::queueText("ab");
    Input::queueKey(KeyCode::Backspace, true);
    // Nothing about the text after it would force a new frame; the break alone holds "c" back.
    Input::queueFrameBreak();
    Input::queueText("c");
    frame();
    // Two notches in one frame add up, at 0.1 each.
    EXPECT_FLOAT_EQ(Input::getAxis("Mouse ScrollWheel"), 0.2f);
    EXPECT_EQ(Input::inputString(), "ab");
    EXPECT_TRUE(Input::getKeyDown(KeyCode::Backspace));
    frame();
    EXPECT_EQ(Input::getAxis("Mouse ScrollWheel"), 0);
    EXPECT_EQ(Input::inputString(), "c") << "after the frame break";
    EXPECT_FALSE(Input::getKeyDown(KeyCode::Backspace));
    // No release was queued, so the key stays held after its down state has passed.
    EXPECT_TRUE(Input::getKey(KeyCode::Backspace));
    Input::queueKey(KeyCode::RightArrow, true);
    frame();
    EXPECT_EQ(Input::getAxis("Horizontal"), 1);
}

TEST_F(InputTest, should_log_an_unknown_axis_once_and_read_it_as_zero) {
    // Must be alive before the first read, as that is the one that logs.
    log::Capture capture;
    EXPECT_EQ(Input::getAxis("Jump"), 0);
    EXPECT_EQ(Input::getAxis("Jump"), 0);
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Jump"), std::string::npos);
}

TEST_F(InputTest, should_step_touches_through_their_phases_with_the_first_acting_as_the_pointer) {
    struct Expect {
        int count;
        TouchPhase phase;  // of the first touch
        Vector2 position, delta;
        Buttons pointer;
    };
    Input::queueTouch(1, TouchPhase::Began, {10, 10});
    Input::queueFrameBreak();
    Input::queueTouch(1, TouchPhase::Moved, {30, 50});
    Input::queueTouch(2, TouchPhase::Began, {500, 500});  // a second finger is a touch, not the pointer
    Input::queueFrameBreak();
    // Two breaks in a row leave a frame without events, in which the resting fingers turn
    // Stationary with a zero delta.
    Input::queueFrameBreak();
    Input::queueTouch(1, TouchPhase::Ended, {40, 50});
    Input::queueTouch(1, TouchPhase::Began, {0, 0});  // the same finger again: next frame
    const Expect steps[] = {
        {1, TouchPhase::Began, {10, 10}, {0, 0}, {true, true, false}},
        {2, TouchPhase::Moved, {30, 50}, {20, 40}, {false, true, false}},
        {2, TouchPhase::Stationary, {30, 50}, {0, 0}, {false, true, false}},
        {2, TouchPhase::Ended, {40, 50}, {10, 0}, {false, false, true}},
        // Finger 2 is first now; the new touch of finger 1 takes the pointer, as the one that began.
        {2, TouchPhase::Stationary, {500, 500}, {0, 0}, {true, true, false}},
    };
    // The ended touch still counts in its last frame, so the count stays at 2 there. Its delta
    // runs from (30, 50) to (40, 50), which gives (10, 0).
    for (const auto& s : steps) {
        frame();
        ASSERT_EQ(Input::touchCount(), s.count) << Time::frameCount;
        Touch t = Input::getTouch(0);
        EXPECT_EQ(t.phase, s.phase) << Time::frameCount;
        EXPECT_EQ(t.position, s.position) << Time::frameCount;
        EXPECT_EQ(t.deltaPosition, s.delta) << Time::frameCount;
        EXPECT_EQ(primary(), s.pointer) << Time::frameCount;
    }
    // Finger 1 comes back at the end of the list, behind finger 2, so an index does not identify a
    // finger from one frame to the next.
    EXPECT_EQ(Input::getTouch(1).fingerId, 1);
    EXPECT_EQ(Input::getTouch(1).phase, TouchPhase::Began) << "the finger's new touch";
    EXPECT_EQ(Input::getTouch(5).fingerId, 0) << "out of range gives a default touch";
}
