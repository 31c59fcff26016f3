#pragma once
// Where a WebSocket listen's events go (internal to the server library): each is told in the
// client library's words, as a data push ("d" for a put, "m" for a merge) at its path from the
// root, with the listen's tag when it has a query. The events that subscribing itself brings are
// kept back, to be sent before the listen's answer; later ones go to push() as they come (on the
// streams' thread), and the subscription's end to ended().

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "streams.hpp"
#include "tree.hpp"

namespace cloud::ws {

class ListenSink : public StreamSink {
public:
    using Push = std::function<Taken(std::string message)>;
    using Ended = std::function<void(const ListenSink* sink, StreamEnd reason)>;
    // tag: JSON, "" for a listen without a query.
    ListenSink(tree::Path path, std::string tag, Push push, Ended ended)
        : path_(std::move(path)), tag_(std::move(tag)), push_(std::move(push)), ended_(std::move(ended)) {}

    Taken event(const StreamEvent& e) override;
    void end(StreamEnd reason) override { ended_(this, reason); }

    // The events subscribing brought, in order; from now on events go to push().
    std::vector<std::string> takeFirst();

private:
    tree::Path path_;
    std::string tag_;
    Push push_;
    Ended ended_;
    std::mutex mutex_;
    bool first_ = true;
    std::vector<std::string> firstEvents_;
};

}  // namespace cloud::ws
