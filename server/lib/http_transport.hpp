#pragma once
// The HTTP/1.1 transport of wijk-cloud, on Boost.Beast over Asio (internal to the server library).
//
// A fixed number of threads serve any number of connections. Each connection answers its requests
// one after the other, so keep-alive and pipelined requests are answered in the order they came.
// Every request has a deadline for its whole head and one for its body; a connection waiting for
// its next request is closed after the idle time. Framing is strict: one Content-Length or chunked,
// never both, no other transfer coding. The body limit holds for every body, chunked or not, and for
// the inflated size of a gzip, deflate or br body, checked while inflating. Past the connection
// limit a new connection is answered 503 and closed, past its address's limit 429.
//
// The request and answer are handed to the handler as cpp-httplib's Request and Response structs,
// used as plain data: the REST and sign-in handlers stay independent of the transport.

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace cloud::http {

struct Limits {
    std::size_t maxBodyBytes = 16u << 20;           // a body, as sent and inflated [Limits: > 0]
    std::size_t maxHeadBytes = 64u << 10;           // request line and header fields together
    std::size_t maxConnections = 10000;             // open connections; more are answered 503 and closed
    // Open connections of one client address (of one /64 for IPv6: connectionGroup), event streams
    // and WebSockets included; more are answered 429 and closed, so that one client cannot take the
    // connections every other needs [Limits: >= 1].
    std::size_t maxConnectionsPerAddress = 256;
    int backlog = 4096;                             // listen backlog (the kernel may cap it lower)
    std::chrono::milliseconds headDeadline{10000};  // from the first byte of a request to its last header
    std::chrono::milliseconds bodyDeadline{30000};  // to read one body, and to write one answer
    std::chrono::milliseconds idleTimeout{15000};   // a connection between requests
    std::size_t threads = 4;                        // serving threads, one event loop each [Limits: >= 1]
    std::size_t blockingThreads = 64;               // threads for the handlers Dispatch sends there
    // Web pages of these origins (scheme://host[:port], as a browser sends Origin) may send requests
    // and read the answers: CORS preflights (OPTIONS) are answered for them, and their answers
    // carry Access-Control-Allow-Origin. "*" allows every origin. None by default.
    std::vector<std::string> allowedOrigins;
};

// Answers one request on a serving thread: sets status, body and headers of res.
using Handler = std::function<void(const httplib::Request& req, httplib::Response& res)>;
// Called once per answer, on the serving thread, just before the answer is written; ms is the time
// since the request's head was complete. Also called for the transport's own refusals.
using AccessLog = std::function<void(const httplib::Request& req, const httplib::Response& res, double ms)>;

// Where a request's handler runs. A handler that may wait long (for a commit) must not run on the
// connection's loop: it runs on a pool of blocking threads, or, when it can answer later without
// waiting, on the loop as a LaterHandler. None: every handler runs on the loop.
enum class Run { loop, blockingPool, later };
using Dispatch = std::function<Run(const httplib::Request& req)>;

// Sends the answer of a request taken by a LaterHandler; call it exactly once, from any thread.
using Respond = std::function<void(httplib::Response res)>;
// Takes a request over on the connection's loop and answers it through respond, at once or later.
using LaterHandler = std::function<void(const httplib::Request& req, Respond respond)>;

// The body of an answer that is sent as it is made, for as long as both ends keep it open (an event
// stream). Any thread may add to it; the connection's loop sends what was added, in order, as it
// goes. A connection with such an answer has no idle deadline: it ends when the client closes it,
// when close() is called and all was sent, when a write of it stalls past the body deadline, or
// when the client reads so slowly that more than maxUnsent bytes wait (it is then cut off).
class Outbox {
public:
    // first: sent first, and not counted against maxUnsent (it may be large).
    Outbox(std::string first, std::size_t maxUnsent);
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    enum class Added { ok, ended, cutOff };
    // ended: the answer has ended (nothing added); cutOff: this would leave more than maxUnsent bytes
    // waiting, so nothing more is sent and the connection is cut (the caller may log it).
    Added add(std::string_view bytes);
    void close();  // ends the answer once what was added has been sent
    // f runs once, when the answer has ended for good (the client went away or was cut off, close()
    // and all sent, or the server stops): on a serving thread, or on the thread stopping the server.
    // Set it before the answer is handed to the transport; it must not call back into this outbox.
    void onEnd(std::function<void()> f);

    // The transport's side.
    void attach(std::function<void()> wake);  // wake() runs (from any thread) when bytes come to wait
    std::string take();                       // what waits, moved out; the next add() wakes again
    bool waiting() const;                     // something waits (or the end) that take() did not get
    void sent(std::size_t bytes);             // bytes taken earlier have been written
    bool closing() const;                     // close() was called (nothing may wait any more)
    bool cut() const;
    void ended();                             // the connection is gone: calls the onEnd function

private:
    mutable std::mutex mutex_;
    std::string waiting_;
    std::size_t maxUnsent_;
    std::size_t unsent_ = 0;      // added and not yet written, first included
    std::size_t firstUnsent_ = 0;  // of those, the first's
    bool woken_ = false;           // wake() ran and take() has not yet
    bool closing_ = false, cut_ = false, ended_ = false;
    std::function<void()> wake_, onEnd_;
};

// Makes outbox the body of res (status and headers as set; chunked over HTTP/1.1, up to the
// connection's close over HTTP/1.0).
void answerWith(httplib::Response& res, std::shared_ptr<Outbox> outbox);

// The group whose open connections count together under Limits::maxConnectionsPerAddress: an IPv4
// address itself (also one mapped into IPv6), an IPv6 address's /64 (what one client is usually
// given, so that it cannot take a new address per connection).
std::string connectionGroup(const std::string& address);

// The JSON error answer every refusal uses: {"error": message}.
void setError(httplib::Response& res, int status, std::string_view message);

// See http_upgrade.hpp.
class Upgraded;
struct Upgrade;
using UpgradeHandler = std::function<std::shared_ptr<Upgraded>(Upgrade upgrade)>;
// What a request may do, decided from its head before its body is read (see Transport::setAdmit).
struct Admission {
    int status = 0;           // not 0: the request is refused with this status and message, unread,
    std::string message;      // ... and its connection closed
    std::string retryAfter;   // ... with this Retry-After header when not empty
    std::size_t maxBodyBytes = 0;  // the largest body it may have, as sent and inflated; 0: Limits'
    std::string tooLarge;          // ... the 413's message when it is lower than Limits'
    std::shared_ptr<void> hold;    // kept until its answer is ready (what counts it while in flight)
};
// What an admission sees of a request's head.
struct Head {
    std::string_view method, target;  // target: path and query, as sent
    std::string_view authorization;   // the Authorization field's value; "" without one
    const std::string& remote;        // the client's address
};
using Admit = std::function<Admission(const Head& head)>;

class Transport {
public:
    Transport(Limits limits, Handler handler, AccessLog log, Dispatch dispatch = {}, LaterHandler later = {});
    ~Transport();  // stop()
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // Binds host:port (0: any free port), listens and starts the serving threads; returns the port.
    // Throws std::runtime_error when the address cannot be bound.
    int start(const std::string& host, int port);
    // Before start(): a GET on path (decoded, without the query) that asks for a WebSocket
    // (Upgrade: websocket) is handed over to handler with its connection, which it owns from then
    // on; it still counts as an open connection. Other requests on path go to the handler as usual.
    void upgrade(std::string path, UpgradeHandler handler);
    // Before start(): every request's head is shown to admit before its body is read; a body larger
    // than the admission's limit is answered 413 (a compressed one when it inflates past it).
    void setAdmit(Admit admit);
    // Stops accepting and lets the connections finish what they have begun: each answers the request
    // it is reading or handling (with Connection: close), idle connections are closed and pushed
    // answers end. Returns once every connection has gone, or after limit (false then). stop()
    // still has to follow.
    bool drain(std::chrono::milliseconds limit);
    // Stops accepting, waits for the handlers that are running and for the answers LaterHandlers
    // still owe, closes every connection. Idempotent.
    void stop();

    struct Impl;  // the listener and its connections (internal)

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace cloud::http
