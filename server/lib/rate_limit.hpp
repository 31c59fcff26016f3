#pragma once
// A token bucket per client address: a burst of `burst` calls, then `perSecond` more each second.
// Buckets of addresses that have been quiet long enough to be full again are forgotten, so the
// table stays small whatever addresses come. Thread-safe.

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace cloud {

class RateLimit {
public:
    using Clock = std::chrono::steady_clock;

    RateLimit(double burst, double perSecond) : burst_(burst), perSecond_(perSecond) {}  // burst 0: no limit

    // Takes one call for address at now; false when its bucket is empty.
    bool take(const std::string& address, Clock::time_point now = Clock::now());
    double secondsUntilNext(const std::string& address, Clock::time_point now = Clock::now());

private:
    struct Bucket {
        double tokens;
        Clock::time_point at;
    };
    Bucket& bucket(const std::string& address, Clock::time_point now);  // refilled to now; lock held
    void forgetFull(Clock::time_point now);                             // lock held

    double burst_;
    double perSecond_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

// At most `limit` things at once per key (the writes in flight of one user). take() gives a hold that
// counts one for its key until it is dropped, from any thread; holds may outlive this object.
class InFlightLimit {
public:
    explicit InFlightLimit(std::size_t limit);  // limit 0: no limit
    // A hold for key; nullptr when key already has its limit in flight.
    std::shared_ptr<void> take(const std::string& key);
    std::size_t inFlight(const std::string& key) const;

private:
    struct Counts;
    std::size_t limit_;
    std::shared_ptr<Counts> counts_;
};

}  // namespace cloud
