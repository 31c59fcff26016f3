#pragma once
// Keeps the ID token fresh while the game runs: an ID token lasts an hour, and a request with an
// expired one is refused, so a new one is asked for a while before that.

#include <atomic>
#include <chrono>
#include <memory>

#include "platform/auth/sign_in.hpp"

namespace auth {

class TokenKeeper {
public:
    // margin: how long before expiry a new token is asked for; retry: wait after a failed refresh, and
    // the least time between two asks (a service may give tokens that live shorter than margin).
    explicit TokenKeeper(SignIn& signIn, std::chrono::seconds margin = std::chrono::minutes(5),
                         std::chrono::seconds retry = std::chrono::seconds(30));

    void poll();                          // main thread, once a frame: refreshes when it is time
    std::size_t refreshesAsked() const { return asked_; }
    bool refreshing() const { return busy_->load(std::memory_order_acquire); }

private:
    using Clock = std::chrono::steady_clock;
    SignIn& signIn_;
    std::chrono::seconds margin_, retry_;
    std::shared_ptr<std::atomic<bool>> busy_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> failed_ = std::make_shared<std::atomic<bool>>(false);
    Clock::time_point notBefore_{};
    std::size_t asked_ = 0;
};

} // namespace auth
