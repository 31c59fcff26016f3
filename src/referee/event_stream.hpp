#pragma once
// Watching a path of the cloud by its streaming protocol: a GET with Accept: text/event-stream whose
// answer is a never-ending list of events ("event: put" / "data: {"path": ..., "data": ...}",
// "patch" the same, "keep-alive" with data null). The stream runs on a thread of its own and calls
// back on it; after a break it connects again with a growing pause (from minPause, doubling, up to
// maxPause, back to minPause once a connection held). The first event of each connection is a put of
// the whole value at "/", so whoever applies the events misses nothing across a break.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace referee {

struct StreamEvent {
    std::string name;  // "put", "patch", "keep-alive", "cancel", "auth_revoked", ...
    std::string data;  // the data lines joined by "\n"
};

// The text/event-stream wire form, fed in pieces as they arrive: calls onEvent for every complete
// event (a blank line ends one). Lines end with \n, \r\n or \r; a line starting with ":" is a comment;
// "field: value" drops one blank after the colon; fields other than event and data are ignored.
class EventParser {
public:
    using OnEvent = std::function<void(StreamEvent&&)>;
    explicit EventParser(OnEvent onEvent) : onEvent_(std::move(onEvent)) {}
    void feed(std::string_view bytes);
    void reset();  // forgets a half-received event (a new connection)

private:
    void line(std::string_view text);
    OnEvent onEvent_;
    std::string pending_;  // an incomplete line
    bool afterCr_ = false;  // the last byte was \r: a \n next belongs to it
    std::string name_, data_;
    bool hasData_ = false;
};

class EventStream {
public:
    using OnEvent = std::function<void(const StreamEvent&)>;
    using OnBreak = std::function<void(const std::string& why)>;

    struct Options {
        std::chrono::milliseconds minPause{100};
        std::chrono::milliseconds maxPause{5000};
    };

    // url: the signed address of the path (a secret: only logUrl is ever logged).
    EventStream(std::string url, std::string logUrl, OnEvent onEvent, OnBreak onBreak, Options options);
    EventStream(std::string url, std::string logUrl, OnEvent onEvent, OnBreak onBreak)
        : EventStream(std::move(url), std::move(logUrl), std::move(onEvent), std::move(onBreak), Options{}) {}
    ~EventStream();  // stop()
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

    void start();
    void stop();  // ends the connection and the thread; no callback runs after it returns
    int connections() const { return connections_.load(); }  // connections made so far

    struct Impl;  // internal: what the stream's thread shares with stop()

private:
    void loop();
    std::unique_ptr<Impl> impl_;
    std::atomic<int> connections_{0};
    std::thread thread_;
};

}  // namespace referee
