#include "platform/auth/token_keeper.hpp"

#include "platform/engine/log.hpp"

namespace auth {

TokenKeeper::TokenKeeper(SignIn& signIn, std::chrono::seconds margin, std::chrono::seconds retry)
    : signIn_(signIn), margin_(margin), retry_(retry) {}

void TokenKeeper::poll() {
    if (busy_->load(std::memory_order_acquire)) return;
    if (failed_->exchange(false)) notBefore_ = Clock::now() + retry_; // the last try failed: wait a while
    if (Clock::now() < notBefore_ || !signIn_.idTokenExpiresWithin(margin_)) return;
    busy_->store(true, std::memory_order_release);
    ++asked_;
    // Asks are spaced by the retry wait even when they succeed: a token whose whole lifetime is within
    // the margin counts as expiring again as soon as it arrives, and would be asked for every frame.
    notBefore_ = Clock::now() + retry_;
    auto busy = busy_;
    auto failed = failed_;
    signIn_.RefreshIdTokenAsync().ContinueWith([busy, failed](const SignInResult& r) {
        if (!r.IsCanceled() && r.IsFaulted()) {
            engine::log::warn("sign-in: could not get a fresh ID token: " + r.error);
            failed->store(true);
        }
        busy->store(false, std::memory_order_release);
    });
}

} // namespace auth
