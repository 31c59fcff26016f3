#pragma once
// Test helper: the game's frame loop reduced to what the HTTP client needs, as the headless loop runs
// it: before each frame wait (bounded) for answers, then deliver them at the frame's game time.

#include <chrono>
#include <functional>

#include "platform/http/client.hpp"

namespace testhttp {

struct FrameLoop {
    http::Client& client;
    double now = 0;          // game time [seconds]
    double dt = 1.0 / 60.0;  // frame time [seconds]

    // Runs frames until done() holds or maxFrames have run; true when done() holds.
    bool runUntil(const std::function<bool()>& done, int maxFrames = 300) {
        for (int i = 0; i < maxFrames && !done(); ++i) frame();
        return done();
    }

    // Runs frames until no request is in flight and every answer is delivered.
    bool settle(int maxFrames = 300) {
        return runUntil([this] { return client.inFlight() == 0 && client.readyCount() == 0; }, maxFrames);
    }

    void frame() {
        client.waitForAnswers(std::chrono::milliseconds(200));
        client.deliver(now);
        now += dt;
    }
};

}  // namespace testhttp
