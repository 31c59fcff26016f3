/*
 * Owns a coroutine's frame and carries it forward one wait at a time. Each co_await leaves its
 * wait in the promise; advance() looks at that wait and resumes the coroutine when it is over. A
 * Routine without a handle, such as one moved from, counts as done.
 */
#include "platform/engine/routine.hpp"

#include <spdlog/spdlog.h>

namespace engine {

void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        spdlog::error("routine ended by an exception: {}", e.what());
    } catch (...) {
        spdlog::error("routine ended by an unknown exception");
    }
}

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (handle_) handle_.destroy();
        handle_ = o.handle_;
        o.handle_ = {};
    }
    return *this;
}

Routine::~Routine() {
    if (handle_) handle_.destroy();
}

bool Routine::advance(float dt, std::uint64_t frame) {
    if (done()) return true;
    RoutineWait& w = handle_.promise().wait;
    if (frame <= w.sinceFrame) return false;  // a wait begun this frame is first looked at next frame
    bool ready = false;
    switch (w.kind) {
        case RoutineWait::Kind::None:
        case RoutineWait::Kind::NextFrame:
            ready = true;
            break;
        case RoutineWait::Kind::Seconds:
            w.remaining -= dt;
            ready = w.remaining <= 1e-6f;
            break;
        case RoutineWait::Kind::Until:
            ready = !w.condition || w.condition();
            break;
    }
    if (ready) {
        // Cleared before resuming, because the coroutine stores its next wait in this same place
        // while it runs; clearing it afterwards would wipe that wait.
        w = RoutineWait{};
        handle_.resume();
    }
    return done();
}

}  // namespace engine
