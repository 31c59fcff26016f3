#pragma once
// The open event streams of the realtime database (GET with Accept: text/event-stream) and what
// every commit tells them, in the hosted service's event form:
//
//   event: put                                  event: patch
//   data: {"path":"/a","data":{"b":1}}          data: {"path":"/","data":{"a/b":1,"c":null}}
//
// A stream's first event puts the whole value at its path ("/"). Then each write that touches the
// path, something below it or above it brings one event, in commit order: a put for a value that
// was replaced (path relative to the stream's, "/" for the stream's own path; a write above the
// stream's path is told as a put of what it left there), a patch for a multi-path update whose
// paths lie below the stream's path (its data maps the paths below the event's path to their new
// values). Every keepAlive an "event: keep-alive" with "data: null" goes to every stream.
//
// Consistency: a stream's first event shows the state of a commit, and the events after it are
// those of every later commit, none of an earlier one, so no event is lost and none shows an older
// state than one already shown. A write answered before the stream was opened is in its first event.
// Thread-safe.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http_transport.hpp"
#include "store.hpp"
#include "tree.hpp"

namespace cloud {

class Streams {
public:
    struct Options {
        std::chrono::milliseconds keepAlive{30000};
        std::size_t maxUnsentBytes = 4u << 20;  // a reader further behind is cut off
    };
    explicit Streams(Options options);
    ~Streams();  // the keep-alive thread stops; open streams end with their connections
    Streams(const Streams&) = delete;
    Streams& operator=(const Streams&) = delete;

    // A new stream of path in store: its outbox, holding the first event already, registered so
    // that it gets the events of every later commit. Throws what reading the store throws.
    std::shared_ptr<http::Outbox> open(Store& store, const tree::Path& path);

    // Store::Options::landed: the writes of one commit, in order (their notes are TreeDb::Prepared).
    void landed(const std::vector<const WriteNote*>& notes);

    std::size_t count() const;  // streams open now

private:
    struct Stream;
    void keepAliveLoop();
    void remove(const std::string& key, const Stream* stream);
    // Queues text on the stream; false once it has ended (it is then dropped by the caller).
    bool send(Stream& stream, const std::string& text);

    Options options_;
    mutable std::mutex mutex_;
    // By the storage key of their path: the streams a write concerns are those at the keys above
    // its path (one lookup each) and those in the key range below it.
    std::map<std::string, std::vector<std::shared_ptr<Stream>>> byKey_;
    std::size_t count_ = 0;
    bool stopping_ = false;
    std::condition_variable wake_;
    std::thread keepAlive_;  // last: starts once the rest is set up
};

}  // namespace cloud
