#pragma once
// wijk-cloud's own figures for /metrics, in the Prometheus text format: requests by method and
// status, their latency, the store's commit and fsync times (counted as they happen, lock-free),
// and gauges read when the page is asked for. And the health check behind /healthz.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace cloud {

class Store;

// A histogram of durations in seconds with fixed bucket bounds.
class Histogram {
public:
    static constexpr std::array<double, 14> kBounds{0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                    0.1,    0.25,  0.5,    1,     2.5,   5,     10};
    void add(double seconds);
    // The lines of one series: name_bucket{labels,le=...}, name_sum{labels}, name_count{labels};
    // labels is "" or 'key="value"' pairs without braces.
    void render(std::string& out, std::string_view name, std::string_view labels) const;
    std::uint64_t count() const { return count_.load(std::memory_order_relaxed); }

private:
    std::array<std::atomic<std::uint64_t>, kBounds.size()> buckets_{};  // each counts its own range only
    std::atomic<std::uint64_t> count_{0};
    std::atomic<std::uint64_t> sumMicros_{0};
};

class Metrics {
public:
    // One answered request (the transport's refusals too).
    void request(std::string_view method, int status, double seconds);
    void commit(double seconds) { commits_.add(seconds); }
    void sync(double seconds) { syncs_.add(seconds); }

    struct Gauges {
        std::size_t openStreams = 0;
        std::size_t waitingWrites = 0;
        std::uint64_t databaseBytes = 0;  // the store's file and its write-ahead log
        std::uint64_t logBytes = 0;       // the log files (none when the logs go to standard error)
    };
    std::string render(const Gauges& gauges) const;

private:
    static constexpr std::array<std::string_view, 8> kMethods{"GET",   "HEAD",   "PUT",     "POST",
                                                              "PATCH", "DELETE", "OPTIONS", "other"};
    static std::size_t methodIndex(std::string_view method);
    std::array<std::array<std::atomic<std::uint64_t>, 600>, kMethods.size()> requests_{};
    std::array<Histogram, kMethods.size()> latency_;
    Histogram commits_, syncs_;
};

// Whether the store can be written now: a real write of the store's "alive" row through the
// writer (as any write: its commit and, when durable, its fsync). Checked at most once a second,
// however often it is asked, so asking cannot load the writer.
class Health {
public:
    struct State {
        bool writable = false;
        std::string why;  // when not writable
    };
    State check(Store& store);

private:
    std::mutex mutex_;
    std::chrono::steady_clock::time_point checked_{};
    State last_;
    bool known_ = false;
};

}  // namespace cloud
