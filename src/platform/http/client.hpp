#pragma once
// JSON HTTP client. One worker thread drives all transfers over one connection pool (keep-alive,
// TLS for https:// with the system's CA store). Answers are handed to the game's main thread: the
// worker puts them in a ready list and deliver(), called once a frame, runs the callbacks that are
// due, in arrival order. A request whose answer never comes never calls back; the game sets no
// time-outs of its own (the transport's limits are in ClientOptions).
//
// A 2xx answer is a success (onDone); any other status is a failure (onFail) with the text
// "HTTP <status>: <error member of the JSON body>" or "HTTP <status>"; a transport error is a
// failure with the transport's text. Log lines show addresses without their query string, so
// neither the ID token (auth=) nor an API key (key=) is ever logged.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace http {

enum class Method { Get, Put, Delete, Patch, Post };

std::string_view methodName(Method method);  // "GET", "PUT", ...

struct Response {
    long status = 0;   // HTTP status code
    std::string body;  // answer text as received
    std::string etag;  // the answer's ETag header, when it has one (a value's version)
};

// The value of an ETag header line as the transport hands it ("ETag: <value>\r\n", any case,
// blanks around the value dropped); none for any other line.
std::optional<std::string_view> etagOf(std::string_view headerLine);

using DoneCallback = std::function<void(const Response& response)>;
using FailCallback = std::function<void(const std::string& error)>;
// Runs on the worker thread with the answer of a success, as soon as it is in; the step it returns
// runs in place of a DoneCallback where the request's callbacks run (the main thread for the game's
// requests), in arrival order like every other answer. For decoding large answers off the frame.
using DecodeStep = std::function<std::function<void()>(const Response& response)>;

// Where the callbacks of a request run.
enum class Delivery {
    MainThread,  // queued for deliver() on the main thread (the game's requests)
    Worker,      // on the worker thread as soon as the answer is in, ignoring latency (sign-in)
};

struct Request {
    Method method = Method::Get;
    std::string url;          // as the game builds it, no query; encodeUrl() is applied before sending
    std::string body{};         // sent with Put, Patch and Post
    std::string contentType{};  // of the body; "application/json" when empty
    Delivery delivery = Delivery::MainThread;
    std::string query{};  // name=value pairs joined by "&", each already encodeComponent()ed [opt]
    std::vector<std::string> headers{};  // extra "Name: value" lines ("if-match: ...") [opt]
};

struct ClientOptions {
    long connectTimeoutMs = 10'000;          // transport limit for making a connection
    long transferTimeoutMs = 60'000;         // transport limit for a whole request [0: none]
    long maxHostConnections = 6;             // parallel connections per host; more requests queue
    std::size_t maxAnswerBytes = 64u << 20;  // a longer answer fails ("answer too large")
};

class Client {
public:
    explicit Client(ClientOptions options = {});  // starts the worker thread
    ~Client();  // stops the worker; answers not yet delivered are dropped without callback
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Queues a request; returns at once. Thread-safe. Callbacks may be empty.
    void send(Request request, DoneCallback onDone, FailCallback onFail);
    // The same, with a success's answer handed to decode on the worker first (see DecodeStep). A
    // decode that throws is logged as an error and calls nothing.
    void sendDecoded(Request request, DecodeStep decode, FailCallback onFail);
    void get(std::string url, DoneCallback onDone, FailCallback onFail);
    void put(std::string url, std::string json, DoneCallback onDone, FailCallback onFail);
    void del(std::string url, DoneCallback onDone, FailCallback onFail);
    void patch(std::string url, std::string json, DoneCallback onDone, FailCallback onFail);
    void post(std::string url, std::string body, std::string contentType, DoneCallback onDone,
              FailCallback onFail);

    // Main thread, once a frame: runs the callbacks of the answers that are due, in arrival order;
    // returns how many ran. An answer is due once gameTimeNow >= its arrival time + latency, where
    // its arrival time is the gameTimeNow of the first deliver() that saw it ready. [seconds]
    std::size_t deliver(double gameTimeNow);

    // Waits until no request is in flight (every answer is ready or its callback has run) or until
    // bound has passed; true when none is in flight. For the headless loop.
    bool waitForAnswers(std::chrono::milliseconds bound);

    void setLatency(double seconds);       // extra game time before an answer is due [>= 0]
    double latency() const;                // as set [seconds]
    void setAuthToken(std::string token);  // ID token sent as auth=<token>; empty: none. Thread-safe
    std::string authToken() const;         // the token set last ("" when none). Thread-safe
    // Called with each request as it is queued (its method and its address as log lines show it), on
    // the sending thread; empty: none. For a bot that checks what the game asks. Thread-safe
    using Observer = std::function<void(Method method, const std::string& logUrl)>;
    void setObserver(Observer observer);
    std::size_t inFlight() const;          // requests whose answer is not ready yet
    std::size_t readyCount() const;        // answers waiting for deliver()

    struct Impl;  // internal: the worker and its lists

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace http
