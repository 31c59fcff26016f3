/*
 * Limits callers in two ways: by rate, with token balances topped up from elapsed time whenever an
 * address is looked up, so no timer runs, and by how much is open at once, with counts that a
 * hold's deleter lowers again. Each class guards its map with a single mutex.
 */
#include "rate_limit.hpp"

#include <algorithm>

namespace cloud {

namespace {

constexpr std::size_t kForgetAt = 4096;  // buckets kept before the full ones are swept out

}  // namespace

RateLimit::Bucket& RateLimit::bucket(const std::string& address, Clock::time_point now) {
    auto [it, fresh] = buckets_.try_emplace(address, Bucket{burst_, now});
    Bucket& b = it->second;
    if (!fresh) {
        double seconds = std::chrono::duration<double>(now - b.at).count();
        // With burst 10 and 2 per second, 3 tokens become 6 after 1.5 s, and stop at 10 after 5 s.
        b.tokens = std::min(burst_, b.tokens + std::max(0.0, seconds) * perSecond_);
        // Never moves back: a caller whose now is older than the last refill would otherwise have
        // the same interval credited twice.
        b.at = std::max(b.at, now);
    }
    return b;
}

void RateLimit::forgetFull(Clock::time_point now) {
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        double seconds = std::chrono::duration<double>(now - it->second.at).count();
        // Dropping a full bucket loses nothing, since bucket() starts an unknown address at burst_
        // anyway.
        bool full = it->second.tokens + std::max(0.0, seconds) * perSecond_ >= burst_;
        it = full ? buckets_.erase(it) : std::next(it);
    }
}

bool RateLimit::take(const std::string& address, Clock::time_point now) {
    if (burst_ <= 0) return true;
    std::lock_guard lock(mutex_);
    // Swept before the lookup, because the sweep may erase this address's own bucket and leave b
    // dangling.
    if (buckets_.size() >= kForgetAt) forgetFull(now);
    Bucket& b = bucket(address, now);
    // A refused call costs nothing, so a fraction such as 0.9 keeps growing towards a whole token.
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
}

// Spends no token, but an unknown address gets a full bucket by being asked about.
double RateLimit::secondsUntilNext(const std::string& address, Clock::time_point now) {
    if (burst_ <= 0) return 0;
    std::lock_guard lock(mutex_);
    Bucket& b = bucket(address, now);
    if (b.tokens >= 1 || perSecond_ <= 0) return b.tokens >= 1 ? 0 : 3600;
    // With 0.25 tokens and 0.5 per second, the wait is 0.75 / 0.5 = 1.5 s.
    return (1 - b.tokens) / perSecond_;
}

struct InFlightLimit::Counts {
    std::mutex mutex;
    std::unordered_map<std::string, std::size_t> open;  // only keys with something in flight
};

namespace {

struct Hold {
    std::string key;
};

}  // namespace

InFlightLimit::InFlightLimit(std::size_t limit) : limit_(limit), counts_(std::make_shared<Counts>()) {}

std::shared_ptr<void> InFlightLimit::take(const std::string& key) {
    {
        std::lock_guard lock(counts_->mutex);
        std::size_t& open = counts_->open[key];
        // A refusal leaves no zero entry behind: open can reach a limit above 0 only if the key
        // was already there.
        if (limit_ > 0 && open >= limit_) return nullptr;
        ++open;
    }
    auto counts = counts_;
    // The counts live as long as the last hold.
    return std::shared_ptr<Hold>(new Hold{key}, [counts](Hold* hold) {
        {
            std::lock_guard lock(counts->mutex);
            auto it = counts->open.find(hold->key);
            if (it != counts->open.end() && --it->second == 0) counts->open.erase(it);
        }
        delete hold;
    });
}

std::size_t InFlightLimit::inFlight(const std::string& key) const {
    std::lock_guard lock(counts_->mutex);
    auto it = counts_->open.find(key);
    return it == counts_->open.end() ? 0 : it->second;
}

}  // namespace cloud
