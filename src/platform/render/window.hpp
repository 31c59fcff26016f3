#pragma once
// The game's window: opens it, runs the game in fixed steps as real time calls for them
// (engine::FixedStepClock) and draws the latest state every display frame.

#include <filesystem>
#include <functional>
#include <optional>

namespace engine {
class Engine;
}

namespace render {

struct RunOptions {
    int width = 540, height = 960;  // window pixels at start [Limits: >= 1]; resizable afterwards
    bool offscreen = false;         // SDL's offscreen video driver (no display needed)
    std::optional<std::filesystem::path> screenshot;  // PNG written after the first frame at screenshotAt
    double screenshotAt = 0;                          // game seconds (Time::time)
    std::optional<double> seconds;                    // game seconds to run, then quit and return 0
    std::function<void(float dt)> beforeFrame;        // [opt] called before each engine step (kFixedStep)
    std::function<bool()>
        stopRequested;  // [opt] asked every frame; true ends the run as closing the window does
    // [opt] called after each drawn frame with the real time it took, from its events through its
    // steps and drawing to its present, before the pause that keeps to 60 frames a second [ms]
    std::function<void(double ms)> afterFrame;
    const char* title = "Wijk";
};

constexpr float kMaxFrameTime = 0.1f;  // seconds: a longer real frame (a stall) counts as this much

// Opens the window (letterboxed 1080 x 1920 logical screen), runs frames until the window is closed,
// `seconds` of game time have passed or stopRequested() says so (engine.quit() in each case, then
// returns 0, or 1 after a failed screenshot). Maps window input to
// engine input (window_input.hpp) and window notices to the engine: minimised -> pause(true), restored
// -> pause(false), focus lost/gained -> focus(false/true). Returns 1 with a message on stderr when the
// window, its renderer or the fonts cannot be had; a failed screenshot is reported and the game goes on,
// and the run returns 1 when it ends.
int runWindow(engine::Engine& engine, const RunOptions& options);

}  // namespace render
