#pragma once
// One path of the cloud followed by its event stream for the hub (http::EventStream): the events
// come in on the stream's thread and are applied on the main thread by pump(), once a frame, to a
// copy of the path's value. The stream is signed with the player's current token at every connection
// and connects again after a break with a growing pause; the first event of every connection holds
// the whole value, so the copy is whole again after each break. Where the cloud (or a proxy on the
// way) answers with no event stream, unavailable() holds and the copy keeps what it had: the hub then
// shows what it read once, as it does without streams.
//
// Paths are below the database's base address (GlobalVariablesState::firebaseLinkToBeUsed), without
// ".json": "<uid>/ownedProperties", "allOwnedProperties/ <ID>", "allUsers/<uid>".

#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "cloud/record_json.hpp"
#include "platform/http/event_stream.hpp"

namespace world {

// Applies one event of the streaming protocol (put or patch, data {"path": ..., "data": ...} with the
// path relative to the followed one) to value. A null put removes, and a node left empty goes with it.
// False for an event that cannot be read (not JSON, no path, a patch whose data is no object); value
// is then unchanged.
bool applyEvent(records::Json& value, std::string_view name, std::string_view data);

class LivePath {
public:
    // Starts following at once. query [opt]: name=value pairs joined by "&", each already
    // encodeComponent()ed (orderBy, startAt, limitToFirst), for a window of a collection.
    explicit LivePath(std::string path, std::string query = "");
    ~LivePath();  // stops the stream (at once: no wait for the cloud)
    LivePath(const LivePath&) = delete;
    LivePath& operator=(const LivePath&) = delete;

    // Main thread: applies the events that are due at gameTime (those that came in at least the HTTP
    // client's latency ago, as its answers are); true when the value changed. [seconds]
    bool pump(double gameTime);
    const records::Json& value() const { return value_; }
    bool live() const { return live_; }  // a first event came: value() is the cloud's
    bool unavailable() const;            // the cloud does not stream this path
    const std::string& path() const { return path_; }
    int connections() const;  // made so far (1 while the first holds)

    struct Shared;  // internal: what the stream's thread hands over

private:
    std::string path_;
    records::Json value_;
    bool live_ = false;
    std::deque<std::pair<double, http::StreamEvent>> held_;  // came in at that game time, not due yet
    std::shared_ptr<Shared> shared_;
};

}  // namespace world
