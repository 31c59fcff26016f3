/*
 * Builds each event's message text and queues it until takeFirst() is called, after which messages
 * go straight to push_.
 */
#include "ws_listen.hpp"

#include <nlohmann/json.hpp>

#include "ws_protocol.hpp"

namespace cloud::ws {

StreamSink::Taken ListenSink::event(const StreamEvent& e) {
    tree::Path at = path_;
    at.insert(at.end(), e.path.begin(), e.path.end());
    std::string message = R"({"t":"d","d":{"a":")";
    message += e.kind == StreamEvent::Kind::put ? "d" : "m";
    // Only the path is escaped here; e.data and tag_ go in raw, so both must already be JSON text.
    message += R"(","b":{"p":)" + nlohmann::json(wirePath(at)).dump() + R"(,"d":)" + e.data;
    if (!tag_.empty()) message += R"(,"t":)" + tag_;
    message += "}}}";
    std::lock_guard lock(mutex_);
    if (first_) {
        firstEvents_.push_back(std::move(message));
        return Taken::ok;
    }
    return push_(std::move(message));
}

std::vector<std::string> ListenSink::takeFirst() {
    std::lock_guard lock(mutex_);
    // Cleared under the lock event() takes, so an event is either in this batch or pushed, never
    // both.
    first_ = false;
    return std::move(firstEvents_);
}

}  // namespace cloud::ws
