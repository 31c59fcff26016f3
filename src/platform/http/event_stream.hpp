#pragma once
// Following a path of the cloud by its streaming protocol: a GET with Accept: text/event-stream whose
// answer is a never-ending list of events ("event: put" / "data: {"path": ..., "data": ...}",
// "patch" the same, "keep-alive" with data null, "cancel" when the rules stop the read,
// "auth_revoked" when the token ran out). The stream runs on a thread of its own and calls back on
// it; after a break it connects again with a growing pause (nextPause: from minPause, doubling, up to
// maxPause, back to minPause once a connection held). The first event of each connection is a put of
// the whole value at "/", so whoever applies the events misses nothing across a break.
//
// The address is asked for again at every connection, so a token renewed meanwhile is used; after
// auth_revoked the stream connects again at once. An answer that is no event stream (a 200 of another
// content type, as a proxy that does not pass streams or a cloud without them gives, or 400, 404,
// 405, 406 or 501) means streaming is not available there: the stream says so once through
// onUnavailable and stops connecting.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace http {

struct StreamEvent {
    std::string name;  // "put", "patch", "keep-alive", "cancel", "auth_revoked", ...
    std::string data;  // the data lines joined by "\n"
};

// The text/event-stream wire form, fed in pieces as they arrive: calls onEvent for every complete
// event (a blank line ends one). Lines end with \n, \r\n or \r; a line starting with ":" is a comment;
// "field: value" drops one blank after the colon; fields other than event and data are ignored. A line
// longer than kMaxLine, or an event's data beyond kMaxData, marks the input broken (broken() holds,
// nothing more is delivered until reset()): the connection is then given up.
class EventParser {
public:
    static constexpr std::size_t kMaxLine = 16u << 20;  // bytes
    static constexpr std::size_t kMaxData = 64u << 20;  // bytes

    using OnEvent = std::function<void(StreamEvent&&)>;
    explicit EventParser(OnEvent onEvent) : onEvent_(std::move(onEvent)) {}
    void feed(std::string_view bytes);
    void reset();  // forgets a half-received event and a broken state (a new connection)
    bool broken() const { return broken_; }

private:
    void line(std::string_view text);
    OnEvent onEvent_;
    std::string pending_;   // an incomplete line
    bool afterCr_ = false;  // the last byte was \r: a \n next belongs to it
    bool broken_ = false;
    std::string name_, data_;
    bool hasData_ = false;
};

class EventStream {
public:
    using OnEvent = std::function<void(StreamEvent&&)>;  // the event is the callee's to keep
    using OnBreak = std::function<void(const std::string& why)>;
    using MakeUrl = std::function<std::string()>;  // the signed address of the path: a secret

    struct Options {
        std::chrono::milliseconds minPause{100};
        std::chrono::milliseconds maxPause{5000};
        std::string userAgent = "wijk";
        std::function<void(const std::string& why)> onUnavailable;  // [opt] streaming is not available
    };

    // The pause after a break: minPause after a connection that held (an event came through it), else
    // the last pause doubled, never above maxPause.
    static std::chrono::milliseconds nextPause(std::chrono::milliseconds last, bool held,
                                               const Options& options);

    // url: made at every connection (a secret: only logUrl is ever logged).
    EventStream(MakeUrl url, std::string logUrl, OnEvent onEvent, OnBreak onBreak, Options options);
    EventStream(std::string url, std::string logUrl, OnEvent onEvent, OnBreak onBreak, Options options);
    EventStream(std::string url, std::string logUrl, OnEvent onEvent, OnBreak onBreak)
        : EventStream(std::move(url), std::move(logUrl), std::move(onEvent), std::move(onBreak), Options{}) {}
    ~EventStream();  // stop()
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

    void start();
    void stop();  // ends the connection and the thread; no callback runs after it returns
    int connections() const { return connections_.load(); }   // connections made so far
    bool unavailable() const { return unavailable_.load(); }  // the answer was no event stream

    struct Impl;  // internal: what the stream's thread shares with stop()

private:
    void loop();
    std::unique_ptr<Impl> impl_;
    std::atomic<int> connections_{0};
    std::atomic<bool> unavailable_{false};
    std::thread thread_;
};

}  // namespace http
