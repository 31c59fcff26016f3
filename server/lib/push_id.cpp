#include "push_id.hpp"

#include <chrono>

namespace cloud {

namespace {
constexpr char kAlphabet[] = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
}

PushIds::PushIds() : random_(std::random_device{}()) {}

std::string PushIds::next() {
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return nextAt(now.count());
}

std::string PushIds::nextAt(std::int64_t nowMs) {
    std::lock_guard lock(mutex_);
    bool fresh = nowMs > lastMs_;
    if (!fresh) {
        // Same millisecond (or the clock went back): count on from the previous id.
        int i = 11;
        while (i >= 0 && lastRandom_[i] == 63) lastRandom_[i--] = 0;
        if (i >= 0) {
            ++lastRandom_[i];
        } else {
            fresh = true;  // all 12 digits wrapped: move on to the next millisecond
            nowMs = lastMs_ + 1;
        }
    }
    if (fresh) {
        lastMs_ = nowMs;
        std::uniform_int_distribution<int> digit(0, 63);
        for (int& d : lastRandom_) d = digit(random_);
    }
    std::string id(20, '-');
    std::int64_t t = lastMs_;
    for (int i = 7; i >= 0; --i) {
        id[i] = kAlphabet[t % 64];
        t /= 64;
    }
    for (int i = 0; i < 12; ++i) id[8 + i] = kAlphabet[lastRandom_[i]];
    return id;
}

}  // namespace cloud
