#pragma once
// Subscriptions to paths of the realtime database, and what every commit tells them.
//
// A subscription follows one path (optionally through a query) and tells its sink, as structured
// events, what changes there: first a put of the whole value at the path, then one event per commit
// that touches the path, something below it or above it, in commit order:
//   - put: the value now at `path` (relative to the subscription's path; empty for the path
//     itself). A write above the subscription's path is told as a put of what it left there.
//   - patch: a multi-path update below the path; `data` is an object whose members name paths
//     below the event's `path` ("a/b") and give their new values (null: removed).
// A subscription through a query (or shallow) shows the query's answer: its first put is that
// answer, and each later event keeps it so, children entering the window being put, those leaving
// it put as null, a value that is no longer an object put whole.
//
// Consistency: a subscription's first event shows the state of a commit, and the events after it
// are those of every later commit, none of an earlier one: no event is lost and none shows an older
// state than one already shown. A write answered before subscribe() began is in its first event.
//
// Fan-out: the store's writer only queues what each commit changed (landed()); a thread of
// Streams' own finds the subscriptions it concerns by path (the subscriptions at the keys above
// each written path, one lookup each, and those in the key range below it: never the others) and
// tells their sinks. A sink that cannot keep up answers `full` and is cut off (a warning in the log
// says so). Every keepAlive each sink's idle() is called.
//
// The rules: a subscription made with a judge is judged again whenever a commit touches what its
// last verdict read (and on rulesChanged()); once the read is refused, its sink is told
// end(cancelled) and nothing more. A subscription whose token expires is told end(authRevoked).
//
// The event stream answer of GET with Accept: text/event-stream (openEventStream) is one such sink:
//
//   event: put                                  event: patch
//   data: {"path":"/a","data":{"b":1}}          data: {"path":"/","data":{"a/b":1,"c":null}}
//
// with "event: keep-alive" / "data: null" as its idle(), "event: cancel" / "data: null" and
// "event: auth_revoked" / "data: \"credential is no longer valid\"" as its ends.
//
// Thread-safe.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http_transport.hpp"
#include "query.hpp"
#include "rules.hpp"
#include "store.hpp"
#include "tree.hpp"
#include "tree_db.hpp"

namespace cloud {

// One change told to a subscription.
struct StreamEvent {
    enum class Kind { put, patch };
    Kind kind = Kind::put;
    tree::Path path;   // relative to the subscription's path; empty: the path itself
    std::string data;  // JSON text (see above)
    // Unique to this event among those one Streams makes, and the same for every subscription told
    // of it (0 for none): a sink may keep what it renders from an event by its serial.
    std::uint64_t serial = 0;
};

// Why a subscription ended (StreamSink::end).
enum class StreamEnd {
    cancelled,    // the rules no longer let the subscriber read the path
    authRevoked,  // the subscriber's token expired; it may subscribe again with a fresh one
    cutOff,       // the sink answered full: it fell too far behind
    closed,       // the server stops
};

// Where a subscription's events go. Its calls come one at a time (never two at once), from
// subscribe()'s thread for the first event and from Streams' own threads after it. They must not
// wait for a write to the store (the writer may be waiting for Streams' thread).
class StreamSink {
public:
    enum class Taken {
        ok,
        full,  // it cannot hold more: the subscription ends with end(cutOff)
        gone,  // the subscriber went away: nothing more is called
    };
    virtual ~StreamSink() = default;
    virtual Taken event(const StreamEvent& event) = 0;
    virtual Taken idle() { return Taken::ok; }  // every Options::keepAlive
    virtual void end(StreamEnd reason) = 0;     // the last call; not after gone or Subscription's end
};

// What a subscription follows, and on whose behalf.
struct Watch {
    tree::Path path;
    std::optional<query::Query> query;  // the children it picks, as TreeDb::query answers
    bool shallow = false;               // without a query: the value as a shallow read answers it
    // The rules' verdict on the subscriber's read of path, judged on the tree as it is now; unset
    // when no rules apply (no rules document, or the admin credential). A verdict that refuses the
    // read makes subscribe() throw ReadRefused.
    std::function<rules::Verdict()> judge;
    // When the subscriber's token expires (seconds since 1970); unset: never.
    std::optional<std::int64_t> expiresAt;
};

// subscribe()'s refusal when the rules do not let the subscriber read the path.
struct ReadRefused : std::runtime_error {
    ReadRefused() : std::runtime_error("the rules refuse the read") {}
};

class Streams {
    struct Core;
    struct Sub;
    struct Group;

public:
    struct Options {
        std::chrono::milliseconds keepAlive{30000};
        std::size_t maxUnsentBytes = 4u << 20;  // an event stream's reader further behind is cut off
    };
    explicit Streams(Options options);
    ~Streams();  // stop()
    Streams(const Streams&) = delete;
    Streams& operator=(const Streams&) = delete;

    // Ends every subscription (end(closed)) and stops Streams' threads; later commits are not told.
    // Call it before the store and the tree go. Idempotent.
    void stop();

    // Ends its subscription when it goes (or on cancel()): once that has returned, its sink is
    // called no more, but for a call already under way on another thread. It may go from within a
    // call to its own sink. It may outlive Streams.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&&) noexcept = default;
        Subscription& operator=(Subscription&& other) noexcept;
        ~Subscription() { cancel(); }
        void cancel();
        explicit operator bool() const { return sub_ != nullptr; }

    private:
        friend class Streams;
        std::weak_ptr<Core> core_;
        std::shared_ptr<Sub> sub_;
    };

    // Subscribes sink to watch.path in store (and tree, which answers its queries). Returns once the
    // first event has gone to the sink (on this thread). Throws ReadRefused when watch.judge refuses
    // the read, and what reading the store throws.
    Subscription subscribe(Store& store, TreeDb& tree, Watch watch, std::shared_ptr<StreamSink> sink);

    // An event stream answer of watch, its first event in it already, open until its client goes
    // (the transport's outbox, see answerWith). Throws as subscribe() does.
    std::shared_ptr<http::Outbox> openEventStream(Store& store, TreeDb& tree, Watch watch);

    // Store::Options::landed: the writes of one commit, in order (their notes are TreeDb::Prepared).
    // Only queued here: the sinks hear of them on Streams' own thread. Should that thread fall
    // 100,000 writes behind, this waits for it (the writes slow down; no event is dropped).
    void landed(const std::vector<std::shared_ptr<const WriteNote>>& notes);

    // Runs f on Streams' thread once every commit landed() before this call has been told to the
    // sinks (at once, on this thread, after stop()): so an answer sent by f comes after the events.
    // Like a sink, f must not wait for a write to the store.
    void afterTold(std::function<void()> f);

    // The rules document changed: every subscription with a judge is judged again.
    void rulesChanged();

    std::size_t count() const;  // subscriptions open now

private:
    std::shared_ptr<Core> core_;
};

}  // namespace cloud
