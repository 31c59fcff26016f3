/*
 * Counts requests and durations in relaxed atomics and turns them into Prometheus text on demand.
 * Metrics::request() feeds a counter per method and status and a latency histogram per method.
 * Rendering takes no lock, so a page may mix values from slightly different moments.
 * Health::check() works apart from this: it tries a real store write and keeps the outcome for a
 * second under a mutex.
 */
#include "metrics.hpp"

#include <spdlog/fmt/fmt.h>

#include <algorithm>
#include <chrono>

#include "service.hpp"
#include "store.hpp"

namespace cloud {

// lower_bound finds the first bound not below the value, so a value equal to a bound falls in that
// bound's bucket, as "le" demands. For example 0.003 goes to index 3 (0.005). Anything above 10
// has no bucket and shows only in count_, which render() prints as +Inf.
void Histogram::add(double seconds) {
    // A negative duration becomes 0, since it could not be converted to the unsigned sum.
    seconds = std::max(seconds, 0.0);
    auto bucket = std::lower_bound(kBounds.begin(), kBounds.end(), seconds) - kBounds.begin();
    if (static_cast<std::size_t>(bucket) < kBounds.size())
        buckets_[static_cast<std::size_t>(bucket)].fetch_add(1, std::memory_order_relaxed);
    count_.fetch_add(1, std::memory_order_relaxed);
    sumMicros_.fetch_add(static_cast<std::uint64_t>(seconds * 1e6), std::memory_order_relaxed);
}

// Prometheus wants cumulative buckets while add() raises just one, so the running sum is made
// here: stored counts 2, 0, 3 are printed as 2, 2, 5.
void Histogram::render(std::string& out, std::string_view name, std::string_view labels) const {
    const std::string sep = labels.empty() ? "" : ",";
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < kBounds.size(); ++i) {
        cumulative += buckets_[i].load(std::memory_order_relaxed);
        out += fmt::format("{}_bucket{{{}{}le=\"{}\"}} {}\n", name, labels, sep, kBounds[i], cumulative);
    }
    // Read once, so that the +Inf bucket and the _count line agree.
    const std::uint64_t n = count_.load(std::memory_order_relaxed);
    out += fmt::format("{}_bucket{{{}{}le=\"+Inf\"}} {}\n", name, labels, sep, n);
    const std::string braces = labels.empty() ? "" : "{" + std::string(labels) + "}";
    out += fmt::format("{}_sum{} {}\n", name, braces, sumMicros_.load(std::memory_order_relaxed) / 1e6);
    out += fmt::format("{}_count{} {}\n", name, braces, n);
}

// The search leaves out the last entry, and a miss returns that entry's position. Unknown methods
// therefore share "other" and cannot add series of their own.
std::size_t Metrics::methodIndex(std::string_view method) {
    auto it = std::find(kMethods.begin(), kMethods.end() - 1, method);
    return static_cast<std::size_t>(it - kMethods.begin());
}

void Metrics::request(std::string_view method, int status, double seconds) {
    const std::size_t m = methodIndex(method);
    // The clamp keeps the index within the 600 columns, whatever status is passed in.
    requests_[m][static_cast<std::size_t>(std::clamp(status, 0, 599))].fetch_add(1, std::memory_order_relaxed);
    latency_[m].add(seconds);
}

std::string Metrics::render(const Gauges& g) const {
    std::string out;
    out += "# HELP wijk_cloud_requests_total Requests answered, by method and status.\n"
           "# TYPE wijk_cloud_requests_total counter\n";
    // Zero counters are left out; otherwise each page would carry 8 * 600 = 4800 lines here.
    for (std::size_t m = 0; m < kMethods.size(); ++m)
        for (std::size_t status = 0; status < 600; ++status)
            if (auto n = requests_[m][status].load(std::memory_order_relaxed))
                out += fmt::format("wijk_cloud_requests_total{{method=\"{}\",status=\"{}\"}} {}\n", kMethods[m],
                                   status, n);
    out += "# HELP wijk_cloud_request_seconds Time from a request's head to its answer, by method.\n"
           "# TYPE wijk_cloud_request_seconds histogram\n";
    for (std::size_t m = 0; m < kMethods.size(); ++m)
        if (latency_[m].count() > 0)
            latency_[m].render(out, "wijk_cloud_request_seconds", fmt::format("method=\"{}\"", kMethods[m]));
    out += "# HELP wijk_cloud_commit_seconds Time of each group commit of the store's writer.\n"
           "# TYPE wijk_cloud_commit_seconds histogram\n";
    commits_.render(out, "wijk_cloud_commit_seconds", "");
    out += "# HELP wijk_cloud_fsync_seconds Time of each fsync of the store's write-ahead log.\n"
           "# TYPE wijk_cloud_fsync_seconds histogram\n";
    syncs_.render(out, "wijk_cloud_fsync_seconds", "");
    auto gauge = [&out](std::string_view name, std::string_view help, std::uint64_t value) {
        out += fmt::format("# HELP {0} {1}\n# TYPE {0} gauge\n{0} {2}\n", name, help, value);
    };
    gauge("wijk_cloud_open_streams", "Event streams open now.", g.openStreams);
    gauge("wijk_cloud_writer_queue", "Writes queued for the store's writer and not yet committed.", g.waitingWrites);
    gauge("wijk_cloud_database_bytes", "Size of the store's file and its write-ahead log.", g.databaseBytes);
    gauge("wijk_cloud_log_bytes", "Size of the log files written (0 while the logs go to standard error).",
          g.logBytes);
    return out;
}

Health::State Health::check(Store& store) {
    std::lock_guard lock(mutex_);  // one probe at a time; the others take its result
    const auto now = std::chrono::steady_clock::now();
    // known_ is needed because checked_ starts at the clock's epoch, which alone doesn't tell that
    // no probe has run yet.
    if (known_ && now - checked_ < std::chrono::seconds(1)) return last_;
    State state;
    try {
        const std::int64_t ms = nowMillis();
        store.write([ms](Store::Batch& batch) { batch.markAlive(ms); });
        state.writable = true;
    } catch (const std::exception& e) {
        state.why = std::string("the store cannot be written: ") + e.what();
    }
    // The time is taken after the write, so callers that waited on the mutex during a slow probe
    // still find its result fresh. A failure is kept the same way as a success.
    checked_ = std::chrono::steady_clock::now();
    known_ = true;
    last_ = state;
    return state;
}

}  // namespace cloud
