#pragma once
// Routines: behaviour that runs over several frames, written as a C++20 coroutine.
//
//   Routine Loader::load() {
//       co_await seconds(2.0f);          // scaled game seconds
//       co_await until([&] { return ready; });
//       co_await nextFrame();
//   }
//   startRoutine(load());                // from a component; the routine dies with the component
//
// A routine runs at once up to its first wait. Waits are checked in the routines step of each frame,
// starting with the frame after the wait began; a routine whose component is on a hidden object
// is paused, not stopped.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>

namespace engine {

struct RoutineWait {
    enum class Kind { None, NextFrame, Seconds, Until };
    Kind kind = Kind::None;
    float remaining = 0;              // seconds of scaled time left (Seconds)
    std::function<bool()> condition;  // resumes once it returns true (Until)
    std::uint64_t sinceFrame = 0;     // frame in which the wait began
};

class Routine {
public:
    struct promise_type {
        RoutineWait wait;
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();  // logs the error; the routine ends
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = {}; }
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    bool done() const { return !handle_ || handle_.done(); }
    // Resumes the routine when its wait is over; dt is this frame's scaled frame time. Returns done().
    bool advance(float dt, std::uint64_t frame);

private:
    Handle handle_{};
};

std::uint64_t currentFrame();  // frame counter the waits are stamped with (defined by the engine)

struct WaitAwaiter {
    RoutineWait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) {
        wait.sinceFrame = currentFrame();
        h.promise().wait = std::move(wait);
    }
    void await_resume() const noexcept {}
};

inline WaitAwaiter nextFrame() {
    WaitAwaiter a;
    a.wait.kind = RoutineWait::Kind::NextFrame;
    return a;
}
inline WaitAwaiter seconds(float s) {  // scaled seconds
    WaitAwaiter a;
    a.wait.kind = RoutineWait::Kind::Seconds;
    a.wait.remaining = s;
    return a;
}
inline WaitAwaiter until(std::function<bool()> condition) {
    WaitAwaiter a;
    a.wait.kind = RoutineWait::Kind::Until;
    a.wait.condition = std::move(condition);
    return a;
}

}  // namespace engine
