#include "http_transport.hpp"

#include <spdlog/spdlog.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_map>
#include <utility>
#include <stdexcept>
#include <thread>
#include <vector>

#include "http_upgrade.hpp"
#include "inflate.hpp"

namespace cloud::http {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kReadBufferBytes = 1u << 20;            // unparsed input held per connection
constexpr std::size_t kFirstRead = 2048;                      // read room while a connection waits
constexpr std::size_t kKeptPieceBytes = 4096;                 // a pushed answer's write room kept between writes
constexpr std::size_t kDrainBytes = 1u << 20;                 // read and dropped after a last answer
constexpr auto kDrainTime = std::chrono::milliseconds(1000);  // ... for at most this long
// After refusing a body (too large) the client may still be sending it whole before it reads: so
// much of it is read and dropped, for so long, before closing, so that it gets to read the refusal
// (closing with its bytes unread would reset the connection and lose the answer).
constexpr std::size_t kLingerBytes = 64u << 20;
constexpr auto kLingerTime = std::chrono::milliseconds(5000);
constexpr const char* kAllowedMethods = "GET, HEAD, PUT, POST, PATCH, DELETE, OPTIONS";
// Request headers a cross-origin page may send (what the REST protocol uses).
constexpr const char* kCorsHeaders = "Accept, Authorization, Content-Encoding, Content-Type, If-Match, X-Firebase-ETag";
constexpr auto kAcceptPause = std::chrono::milliseconds(50);  // after accept fails (no descriptors left)
// How often a loop looks for connections past their deadline: a deadline holds to within this.
constexpr auto kSweepEvery = std::chrono::milliseconds(100);

// A refusal written before any request is read: status line, JSON error, then the connection closes.
std::string refusalText(int status, std::string_view message, std::string_view extraHeaders = "") {
    const std::string body = nlohmann::json{{"error", message}}.dump();
    const auto reason = bhttp::obsolete_reason(static_cast<bhttp::status>(status));
    return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason.data(), reason.size()) +
           "\r\nContent-Type: application/json; charset=utf-8\r\n" + std::string(extraHeaders) +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view view(beast::string_view s) {
    return {s.data(), s.size()};
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

class Session;

// One serving thread's event loop and the connections on it. A connection keeps its deadline as a
// plain time, and one timer per loop looks over them now and then: arming a timer per request
// would make the loop reprogram its kernel timer on almost every request.
struct Loop {
    net::io_context io{1};
    std::vector<std::weak_ptr<Session>> sessions;  // this loop's thread only
    net::steady_timer sweep{io};
    bool sweeping = false;  // the sweep timer is armed
    // Pushed answers that have bytes waiting, gathered from any thread: one post takes them all, so
    // an event told to many streams at once wakes each loop once, not once per stream.
    std::mutex readyMutex;
    std::vector<std::weak_ptr<Session>> ready;
    bool readyPosted = false;
};

void pushReady(Loop& loop);  // on the loop's thread: writes what waits for each ready pushed answer

}  // namespace

void setError(httplib::Response& res, int status, std::string_view message) {
    res.status = status;
    res.set_content(nlohmann::json{{"error", message}}.dump(), "application/json; charset=utf-8");
}

Outbox::Outbox(std::string first, std::size_t maxUnsent)
    : waiting_(std::move(first)), maxUnsent_(maxUnsent), unsent_(waiting_.size()), firstUnsent_(waiting_.size()) {}

Outbox::Added Outbox::add(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    if (closing_ || ended_) return Added::ended;
    if (unsent_ - firstUnsent_ + bytes.size() > maxUnsent_) {
        cut_ = closing_ = true;
        waiting_.clear();
        if (wake_) wake_();  // even while a write of it stalls: the connection is cut at once
        return Added::cutOff;
    }
    waiting_.append(bytes);
    unsent_ += bytes.size();
    if (!woken_ && wake_) {
        woken_ = true;
        wake_();
    }
    return Added::ok;
}

void Outbox::close() {
    std::lock_guard lock(mutex_);
    if (closing_) return;
    closing_ = true;
    if (!woken_ && wake_) {
        woken_ = true;
        wake_();
    }
}

void Outbox::onEnd(std::function<void()> f) {
    std::lock_guard lock(mutex_);
    onEnd_ = std::move(f);
}

void Outbox::attach(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
    woken_ = false;
}

std::string Outbox::take() {
    std::lock_guard lock(mutex_);
    woken_ = false;
    return std::move(waiting_);
}

bool Outbox::waiting() const {
    std::lock_guard lock(mutex_);
    return !waiting_.empty() || closing_;
}

void Outbox::sent(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    unsent_ -= std::min(bytes, unsent_);
    firstUnsent_ -= std::min(bytes, firstUnsent_);
}

bool Outbox::closing() const {
    std::lock_guard lock(mutex_);
    return closing_;
}

bool Outbox::cut() const {
    std::lock_guard lock(mutex_);
    return cut_;
}

void Outbox::ended() {
    std::function<void()> onEnd;
    {
        std::lock_guard lock(mutex_);
        if (ended_) return;
        ended_ = closing_ = true;
        wake_ = nullptr;  // the connection's loop may be gone: nothing is posted to it any more
        waiting_.clear();
        onEnd = std::move(onEnd_);
    }
    if (onEnd) onEnd();
}

namespace {

// What answerWith() puts in a response's content provider, for the transport to find: never called.
struct Pushed {
    std::shared_ptr<Outbox> outbox;
    bool operator()(std::size_t, std::size_t, httplib::DataSink&) const { return false; }
};

}  // namespace

void answerWith(httplib::Response& res, std::shared_ptr<Outbox> outbox) {
    res.content_provider_ = Pushed{std::move(outbox)};
    res.is_chunked_content_provider_ = true;
}

struct Transport::Impl {
    Limits limits;
    Handler handler;
    AccessLog log;
    std::atomic<std::size_t> connections{0};  // before ios: the connections they hold count down here
    // Open connections per client address (only addresses with one open), for the per-address cap.
    std::mutex addressesMutex;
    std::unordered_map<std::string, std::size_t> perAddress;
    std::atomic<bool> stopping{false};
    std::atomic<bool> draining{false};  // drain(): no new request is read on an idle connection
    std::mutex goneMutex;               // connections counting down, for drain()
    std::condition_variable gone;
    // One event loop per serving thread, each connection on one of them: no lock is shared between
    // threads on the way of a request (one loop run by many threads contends on its queue's mutex).
    std::vector<std::unique_ptr<Loop>> ios;
    std::size_t nextLoop = 0;  // the loop the next connection goes to (accepting loop only)
    std::optional<tcp::acceptor> acceptor;
    std::optional<net::steady_timer> acceptPause;
    std::vector<net::executor_work_guard<net::io_context::executor_type>>
        keepRunning;  // loops without connections
    std::vector<std::thread> threads;
    Dispatch dispatch;
    LaterHandler later;
    Admit admit;
    std::unique_ptr<net::thread_pool> blocking;  // for the handlers dispatch sends there
    // Answers LaterHandlers still owe: stop() waits for them while the loops they go to exist.
    std::mutex owedMutex;
    std::condition_variable owedPaid;
    std::size_t owed = 0;
    std::vector<std::pair<std::string, UpgradeHandler>> upgrades;  // by path; set before start()

    const UpgradeHandler* upgradeFor(const httplib::Request& req) const {
        for (const auto& [path, handler] : upgrades)
            if (path == req.path) return &handler;
        return nullptr;
    }

    Impl(Limits l, Handler h, AccessLog a, Dispatch d, LaterHandler lh)
        : limits(l),
          handler(std::move(h)),
          log(std::move(a)),
          ios(std::max<std::size_t>(l.threads, 1)),
          dispatch(std::move(d)),
          later(std::move(lh)),
          blocking(l.blockingThreads > 0 && dispatch ? std::make_unique<net::thread_pool>(l.blockingThreads)
                                                     : nullptr) {
        for (auto& io : ios) io = std::make_unique<Loop>();
    }

    void accept();
    // Counts a new connection of address; false (nothing counted) when the address is at its cap.
    bool takeAddress(const std::string& address);
    void releaseAddress(const std::string& address);
    void watch(Loop& loop, std::shared_ptr<Session> session);  // on loop's thread
    void sweep(Loop& loop);
};

namespace {

// One connection: reads a request, answers it, then reads the next (pipelined ones wait in the
// buffer, so answers keep their order). Every step runs on the connection's own loop.
class Session : public std::enable_shared_from_this<Session> {
public:
    // The connection has been counted under its group's cap (takeAddress); the count goes with it.
    Session(Socket socket, std::string remote, std::string group, Transport::Impl* server, Loop* loop)
        : socket_(std::move(socket)),
          buffer_(kReadBufferBytes),
          server_(server),
          loop_(loop),
          remote_(std::move(remote)),
          group_(std::move(group)) {
        beast::error_code ec;
        socket_.set_option(tcp::no_delay(true), ec);
        socket_.non_blocking(true, ec);  // writeAnswer writes without waiting
    }
    ~Session() {
        endPush();
        server_->releaseAddress(group_);
        {
            std::lock_guard lock(server_->goneMutex);
            --server_->connections;
        }
        server_->gone.notify_all();
    }

    // drain(): an idle connection is closed, a pushed answer ends; the others finish their request.
    void drainIfIdle() {
        stopUpgraded();
        if (push_) push_->close();
        if (idle_) close();
    }

    // The pushed answer under way, if any, has ended for good (the connection is going).
    void endPush() {
        if (!push_) return;
        auto outbox = std::move(push_);
        outbox->ended();
    }

    // A connection handed over to an upgrade handler is told to stop.
    void stopUpgraded() {
        if (auto upgraded = upgraded_.lock()) upgraded->stop();
    }

    void run() {
        net::dispatch(socket_.get_executor(), [self = shared_from_this()] {
            self->server_->watch(*self->loop_, self);
            self->waitForRequest();
        });
    }

    // Called by the loop's sweep: past its deadline, the connection is closed, which ends the
    // reading or writing under way with operation_aborted (and the connection with it).
    void expireIf(Clock::time_point now) {
        if (now < deadline_) return;
        deadline_ = Clock::time_point::max();
        beast::error_code ec;
        socket_.close(ec);
    }

private:
    friend void pushReady(Loop& loop);
    const Limits& limits() const { return server_->limits; }

    // The deadline of the reading or writing that starts now; none while a handler runs.
    void expiresAfter(std::chrono::milliseconds d) { deadline_ = Clock::now() + d; }
    void noDeadline() { deadline_ = Clock::time_point::max(); }

    // Between requests only the idle time applies; the head deadline starts with the first byte.
    void waitForRequest() {
        if (server_->stopping) return;
        if (buffer_.size() > 0) return readHead();
        if (server_->draining) return close();
        expiresAfter(limits().idleTimeout);
        idle_ = true;
        socket_.async_read_some(buffer_.prepare(kFirstRead),
                                [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                    self->idle_ = false;
                                    if (ec) return self->close();
                                    self->buffer_.commit(n);
                                    self->readHead();
                                });
    }

    void readHead() {
        bodyLimit_ = limits().maxBodyBytes;
        tooLarge_.clear();
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(limits().maxHeadBytes));
        parser_->body_limit(limits().maxBodyBytes);
        expiresAfter(limits().headDeadline);
        parseHead();
    }

    // What Beast's async_read_header does, but a head already in the buffer is taken at once, not
    // through a completion queued on the loop.
    void parseHead() {
        if (buffer_.size() > 0) {
            beast::error_code ec;
            buffer_.consume(parser_->put(buffer_.data(), ec));
            if (ec != bhttp::error::need_more) return onHead(ec);
        }
        const std::size_t room = beast::read_size(buffer_, 65536);
        if (room == 0 || buffer_.size() + room > buffer_.max_size()) return onHead(bhttp::error::buffer_overflow);
        socket_.async_read_some(buffer_.prepare(room), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
            self->buffer_.commit(n);
            if (ec == net::error::eof) {
                // A head cut short is a partial message; a connection closed between requests is not.
                if (!self->parser_->got_some()) return self->onHead(bhttp::error::end_of_stream);
                ec = {};
                self->parser_->put_eof(ec);
                return self->onHead(ec);
            }
            if (ec) return self->onHead(ec);
            self->parseHead();
        });
    }

    void onHead(beast::error_code ec) {
        start_ = Clock::now();
        noDeadline();
        if (ec == bhttp::error::header_limit) return refuse(431, "Request header fields too large");
        if (ec == bhttp::error::body_limit) return refuseTooLarge();
        if (ec) {
            // A client that went away or a deadline that passed gets no answer; a malformed head does.
            if (ec == bhttp::error::end_of_stream || ec == beast::error::timeout || ec == net::error::eof ||
                ec == net::error::connection_reset || ec == net::error::operation_aborted)
                return close();
            return refuse(400, "Bad request: " + ec.message());
        }
        auto& req = parser_->get();
        // One Content-Length with one value, or chunked alone; no other transfer coding.
        if (req.count(bhttp::field::content_length) > 1 ||
            req[bhttp::field::content_length].find(',') != beast::string_view::npos)
            return refuse(400, "Bad request: more than one Content-Length");
        if (req.count(bhttp::field::transfer_encoding) > 0 &&
            (req.count(bhttp::field::transfer_encoding) > 1 ||
             !iequals(trim(view(req[bhttp::field::transfer_encoding])), "chunked")))
            return refuse(400, "Bad request: the only transfer coding taken is chunked");
        if (server_->admit) {
            Admission admitted = server_->admit(
                Head{view(req.method_string()), view(req.target()), view(req[bhttp::field::authorization]), remote_});
            if (admitted.status != 0) {
                lingerBytes_ = kLingerBytes;  // the body is not read: dropped, so the client reads the refusal
                lingerTime_ = kLingerTime;
                return refuse(admitted.status, admitted.message, admitted.retryAfter);
            }
            if (admitted.maxBodyBytes > 0 && admitted.maxBodyBytes < bodyLimit_) {
                bodyLimit_ = admitted.maxBodyBytes;
                tooLarge_ = std::move(admitted.tooLarge);
            }
            hold_ = std::move(admitted.hold);
            parser_->body_limit(bodyLimit_);
        }
        if (auto length = parser_->content_length(); length && *length > bodyLimit_) return refuseTooLarge();
        if (parser_->is_done()) return answer();
        if (iequals(trim(view(req[bhttp::field::expect])), "100-continue")) {
            continue_.emplace(bhttp::status::continue_, req.version());
            expiresAfter(limits().bodyDeadline);
            return bhttp::async_write(socket_, *continue_,
                                      [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                          if (ec) return self->close();
                                          self->readBody();
                                      });
        }
        readBody();
    }

    void readBody() {
        expiresAfter(limits().bodyDeadline);
        bhttp::async_read(socket_, buffer_, *parser_,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec == bhttp::error::body_limit) return self->refuseTooLarge();
                              self->noDeadline();
                              if (ec == beast::error::timeout || ec == bhttp::error::partial_message ||
                                  ec == net::error::eof || ec == net::error::connection_reset ||
                                  ec == net::error::operation_aborted)
                                  return self->close();
                              if (ec) return self->refuse(400, "Bad request: " + ec.message());
                              self->answer();
                          });
    }

    // The request as the handlers see it.
    httplib::Request toRequest() {
        auto& in = parser_->get();
        httplib::Request r;
        r.method = std::string(in.method_string());
        r.target = std::string(in.target());
        r.version = in.version() == 10 ? "HTTP/1.0" : "HTTP/1.1";
        auto query = r.target.find('?');
        r.path = httplib::detail::decode_url(r.target.substr(0, query), false);
        if (query != std::string::npos)
            httplib::detail::parse_query_text(r.target.substr(query + 1), r.params);
        for (const auto& field : in)
            r.headers.emplace(std::string(field.name_string()), std::string(field.value()));
        r.remote_addr = remote_;
        r.body = std::move(in.body());
        return r;
    }

    void answer() {
        httplib::Request req = toRequest();
        keepAlive_ = parser_->get().keep_alive();
        if (const UpgradeHandler* upgrade = server_->upgradeFor(req);
            upgrade && beast::websocket::is_upgrade(parser_->get()))
            return handOver(*upgrade, std::move(req));
        parser_.reset();
        if (req.method == "OPTIONS") {
            httplib::Response res;
            preflight(req, res);
            return send(req, res, false);
        }
        const Run where = server_->dispatch ? server_->dispatch(req) : Run::loop;
        if (where == Run::later && server_->later)
            return answerLater(std::make_shared<httplib::Request>(std::move(req)));
        if (where != Run::loop && server_->blocking) {
            // A handler that waits (for the writer's commit) runs on the blocking pool, so many can
            // wait at once and the loop goes on serving its other connections meanwhile.
            net::post(*server_->blocking, [self = shared_from_this(),
                                           req = std::make_shared<httplib::Request>(std::move(req))] {
                auto res = std::make_shared<httplib::Response>();
                self->handle(*req, *res);
                net::post(self->socket_.get_executor(), [self, req, res] { self->send(*req, *res, false); });
            });
            return;
        }
        httplib::Response res;
        handle(req, res);
        send(req, res, req.method == "HEAD");
    }

    // The connection goes to the upgrade handler, socket and all; this session stays only to keep
    // it counted among the open connections, for as long as the handler holds it.
    void handOver(const UpgradeHandler& handler, httplib::Request req) {
        noDeadline();
        if (server_->log) {
            httplib::Response switching;
            switching.status = 101;
            server_->log(req, switching, std::chrono::duration<double, std::milli>(Clock::now() - start_).count());
        }
        Upgrade upgrade{std::move(req), parser_->release(), std::move(socket_), shared_from_this()};
        parser_.reset();
        try {
            upgraded_ = handler(std::move(upgrade));
        } catch (const std::exception& e) {
            spdlog::error("taking over an upgraded connection failed: {}", e.what());
        }
    }

    // The handler takes the request over on this loop; its answer comes back here, whichever thread
    // gives it.
    void answerLater(std::shared_ptr<httplib::Request> req) {
        httplib::Response res;
        if (!decodeBody(*req, res)) return send(*req, res, false);
        {
            std::lock_guard lock(server_->owedMutex);
            ++server_->owed;
        }
        Transport::Impl* server = server_;
        server_->later(*req, [self = shared_from_this(), req, server](httplib::Response answer) mutable {
            // The connection goes with the posted work: nothing of it is left here to be dropped on
            // this thread, perhaps after the loops are gone.
            auto res = std::make_shared<httplib::Response>(std::move(answer));
            auto executor = self->socket_.get_executor();
            net::post(executor, [self = std::move(self), req = std::move(req), res] {
                self->send(*req, *res, false);
            });
            std::lock_guard lock(server->owedMutex);
            if (--server->owed == 0) server->owedPaid.notify_all();
        });
    }

    // Inflates a compressed body in place; false, with the refusal in res, when it cannot be.
    bool decodeBody(httplib::Request& req, httplib::Response& res) {
        switch (inflateBody(req.get_header_value("Content-Encoding"), req.body, bodyLimit_)) {
            case InflateResult::ok:
                return true;
            case InflateResult::tooLarge:
                setError(res, 413, tooLargeText());
                return false;
            case InflateResult::corrupt:
                setError(res, 400, "Bad request: the body cannot be decoded by its Content-Encoding");
                return false;
            case InflateResult::unsupported:
                setError(
                    res, 415,
                    "Unsupported media type: Content-Encoding " + req.get_header_value("Content-Encoding"));
                return false;
        }
        return false;
    }

    void handle(httplib::Request& req, httplib::Response& res) {
        if (!decodeBody(req, res)) return;
        try {
            server_->handler(req, res);
        } catch (const std::exception& e) {
            // The handlers answer their own failures; anything that still escapes must not end the
            // serving thread.
            spdlog::error("{} request failed: {}", req.method, e.what());
            res = {};
            setError(res, 500, "Internal error");
        }
    }

    // The origin of a cross-origin request when it is one of the allowed; "" otherwise.
    std::string allowedOrigin(const httplib::Request& req) const {
        const auto& allowed = limits().allowedOrigins;
        if (allowed.empty() || !req.has_header("Origin")) return "";
        std::string origin = req.get_header_value("Origin");
        for (const std::string& a : allowed)
            if (a == "*" || a == origin) return origin;
        return "";
    }

    // OPTIONS: a CORS preflight is answered with what an allowed origin may send; any other
    // OPTIONS with the methods taken.
    void preflight(const httplib::Request& req, httplib::Response& res) {
        if (!req.has_header("Origin")) {
            res.status = 204;
            res.set_header("Allow", kAllowedMethods);
            return;
        }
        if (allowedOrigin(req).empty()) return setError(res, 403, "Forbidden: this origin is not allowed");
        res.status = 204;
        res.set_header("Access-Control-Allow-Methods", kAllowedMethods);
        res.set_header("Access-Control-Allow-Headers", kCorsHeaders);
        res.set_header("Access-Control-Max-Age", "600");
    }

    // Answers and closes without reading the rest of the request (what the client still sends is
    // read and dropped for a while: see drainAndClose).
    void refuse(int status, const std::string& message, const std::string& retryAfter = "") {
        httplib::Request req;
        if (parser_ && parser_->is_header_done()) {
            req.method = std::string(parser_->get().method_string());
            req.target = std::string(parser_->get().target());
            if (auto origin = parser_->get().find("Origin"); origin != parser_->get().end())
                req.headers.emplace("Origin", std::string(origin->value()));
        }
        httplib::Response res;
        setError(res, status, message);
        if (!retryAfter.empty()) res.set_header("Retry-After", retryAfter);
        keepAlive_ = false;
        parser_.reset();
        send(req, res, false);
    }

    void refuseTooLarge() {
        lingerBytes_ = kLingerBytes;
        lingerTime_ = kLingerTime;
        refuse(413, tooLargeText());
    }

    std::string tooLargeText() const {
        return tooLarge_.empty() ? "Request body too large: at most " + std::to_string(bodyLimit_) + " bytes"
                                 : tooLarge_;
    }

    void send(const httplib::Request& req, httplib::Response& res, bool head) {
        hold_.reset();  // the request is done with: it no longer counts as in flight
        if (std::string origin = allowedOrigin(req); !origin.empty()) {
            res.set_header("Access-Control-Allow-Origin", origin);
            res.set_header("Access-Control-Expose-Headers", "ETag");
            res.set_header("Vary", "Origin");
        }
        if (server_->log)
            server_->log(req, res, std::chrono::duration<double, std::milli>(Clock::now() - start_).count());
        keepAlive_ = keepAlive_ && !server_->stopping && !server_->draining;
        if (const auto* pushed = res.content_provider_.target<Pushed>(); pushed && !head)
            return startPush(req, res, pushed->outbox);
        if (res.content_provider_ && res.is_chunked_content_provider_ && !head) return startStream(res);
        // The head is written here, in the layout Beast's serializer gives (the handler's fields in
        // order, then Connection when it differs from the version's default, then Content-Length),
        // into a buffer kept from answer to answer; the body goes out beside it in the same write.
        const bool http10 = req.version == "HTTP/1.0";
        if (res.status < 100 || res.status > 999) {  // a handler that set none: an internal error
            res = {};
            setError(res, 500, "Internal error");
        }
        head_.clear();
        head_ += http10 ? "HTTP/1.0 " : "HTTP/1.1 ";
        head_ += std::to_string(res.status);
        head_ += ' ';
        const auto reason = bhttp::obsolete_reason(static_cast<bhttp::status>(res.status));
        head_.append(reason.data(), reason.size());
        head_ += "\r\n";
        for (const auto& [name, value] : res.headers)
            if (!iequals(name, "Content-Length") && !iequals(name, "Connection")) {
                head_ += name;
                head_ += ": ";
                head_ += value;
                head_ += "\r\n";
            }
        if (http10 && keepAlive_) head_ += "Connection: keep-alive\r\n";
        if (!http10 && !keepAlive_) head_ += "Connection: close\r\n";
        body_.clear();
        if (res.status != 204 && res.status != 304) {
            head_ += "Content-Length: ";
            head_ += std::to_string(res.body.size());
            head_ += "\r\n";
            if (!head) body_ = std::move(res.body);
        }
        head_ += "\r\n";
        written_ = 0;
        expiresAfter(limits().bodyDeadline);
        writeAnswer();
    }

    // Writes head_ and body_ from written_ on, at once while the socket takes them (no completion
    // queued on the loop), waiting for room only when it takes no more.
    void writeAnswer() {
        for (;;) {
            const std::size_t inBody = written_ > head_.size() ? written_ - head_.size() : 0;
            const std::array<net::const_buffer, 2> rest{net::buffer(head_) + std::min(written_, head_.size()),
                                                        net::buffer(body_) + inBody};
            if (net::buffer_size(rest) == 0) return answered();
            beast::error_code ec;
            const std::size_t n = socket_.write_some(rest, ec);
            if (ec == net::error::would_block || ec == net::error::try_again) break;
            if (ec) return close();
            written_ += n;
        }
        socket_.async_wait(net::socket_base::wait_write, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return self->close();
            self->writeAnswer();
        });
    }

    void answered() {
        if (!keepAlive_) return drainAndClose();
        // Pipelined requests already read go through the loop's queue, so answering many of them
        // does not nest calls without end.
        if (buffer_.size() > 0)
            return net::post(socket_.get_executor(), [self = shared_from_this()] { self->waitForRequest(); });
        waitForRequest();
    }

    // An answer written in pieces as its handler's provider makes them, each as one chunk; the
    // whole answer has one write deadline. A provider that fails cuts the connection, so a partial
    // answer never looks complete.
    void startStream(httplib::Response& res) {
        streaming_ = std::make_unique<httplib::Response>(std::move(res));
        piece_.clear();
        piece_ += "HTTP/1.1 " + std::to_string(streaming_->status) + " " +
                  std::string(bhttp::obsolete_reason(static_cast<bhttp::status>(streaming_->status))) +
                  "\r\n";
        for (const auto& [name, value] : streaming_->headers)
            if (!iequals(name, "Content-Length") && !iequals(name, "Connection") &&
                !iequals(name, "Transfer-Encoding"))
                piece_ += name + ": " + value + "\r\n";
        piece_ += keepAlive_ ? "Transfer-Encoding: chunked\r\n\r\n"
                             : "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
        sink_ = std::make_unique<httplib::DataSink>();
        sink_->write = [this](const char* data, std::size_t n) {
            produced_.append(data, n);
            return true;
        };
        sink_->done = [this] { streamDone_ = true; };
        sink_->is_writable = [] { return true; };
        streamDone_ = false;
        streamOffset_ = 0;
        expiresAfter(limits().bodyDeadline);
        streamNext();
    }

    void streamNext() {
        produced_.clear();
        bool ok = false;
        try {
            ok = streaming_->content_provider_(streamOffset_, 0, *sink_);
        } catch (const std::exception& e) {
            spdlog::error("an answer failed while it was written: {}", e.what());
        }
        if (!ok) return close();
        streamOffset_ += produced_.size();
        if (!produced_.empty()) {
            char size[24];
            std::snprintf(size, sizeof size, "%zx\r\n", produced_.size());
            piece_ += size;
            piece_ += produced_;
            piece_ += "\r\n";
        }
        if (streamDone_) piece_ += "0\r\n\r\n";
        net::async_write(socket_, net::buffer(piece_),
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             self->piece_.clear();
                             if (ec) return self->close();
                             if (!self->streamDone_) return self->streamNext();
                             self->streaming_.reset();
                             self->sink_.reset();
                             if (!self->keepAlive_) return self->drainAndClose();
                             self->waitForRequest();
                         });
    }

    // A pushed answer: its head, then what its outbox gets, as it comes. The connection ends with it.
    void startPush(const httplib::Request& req, httplib::Response& res, std::shared_ptr<Outbox> outbox) {
        push_ = std::move(outbox);
        chunked_ = req.version != "HTTP/1.0";
        keepAlive_ = false;
        piece_.clear();
        piece_ += (chunked_ ? "HTTP/1.1 " : "HTTP/1.0 ") + std::to_string(res.status) + " " +
                  std::string(bhttp::obsolete_reason(static_cast<bhttp::status>(res.status))) + "\r\n";
        for (const auto& [name, value] : res.headers)
            if (!iequals(name, "Content-Length") && !iequals(name, "Connection") &&
                !iequals(name, "Transfer-Encoding"))
                piece_ += name + ": " + value + "\r\n";
        piece_ += chunked_ ? "Transfer-Encoding: chunked\r\n\r\n" : "Connection: close\r\n\r\n";
        pieceBody_ = 0;
        push_->attach([weak = weak_from_this(), loop = loop_] {
            bool post = false;
            {
                std::lock_guard lock(loop->readyMutex);
                loop->ready.push_back(weak);
                post = !std::exchange(loop->readyPosted, true);
            }
            if (post) net::post(loop->io, [loop] { pushReady(*loop); });
        });
        noDeadline();  // no idle deadline: only a write that stalls has one
        if (buffer_.size() == 0) buffer_.shrink_to_fit();  // nothing more is read into it
        watchPeer();
        pushMore();
    }

    // Writes what waits in the outbox (after the head, the first time), one write at a time.
    void pushMore() {
        if (!push_) return;
        if (push_->cut()) {
            // Also while a write of it stalls, which is why it was cut. What the kernel still holds
            // for it is dropped too (at a slow reader's pace that could take minutes to go out).
            beast::error_code ignored;
            socket_.set_option(net::socket_base::linger(true, 0), ignored);
            return close();
        }
        if (pushing_) return;
        std::string more = push_->take();
        const bool last = more.empty() && push_->closing();
        if (!more.empty()) {
            if (chunked_) {
                char size[24];
                std::snprintf(size, sizeof size, "%zx\r\n", more.size());
                piece_ += size;
            }
            piece_ += more;
            if (chunked_) piece_ += "\r\n";
            pieceBody_ += more.size();
        }
        if (last && chunked_) piece_ += "0\r\n\r\n";
        if (piece_.empty()) return;
        pushLast_ = last;
        written_ = 0;
        writePush();
    }

    // Writes piece_ from written_ on at once while the socket takes it (as writeAnswer does: no
    // completion through the loop per event), waiting for room only when it takes no more.
    void writePush() {
        while (written_ < piece_.size()) {
            beast::error_code ec;
            const std::size_t n = socket_.write_some(net::buffer(piece_) + written_, ec);
            if (ec == net::error::would_block || ec == net::error::try_again) {
                pushing_ = true;
                expiresAfter(limits().bodyDeadline);
                socket_.async_wait(net::socket_base::wait_write, [self = shared_from_this()](beast::error_code e) {
                    self->pushing_ = false;
                    self->noDeadline();
                    if (e || !self->push_) return self->close();
                    self->writePush();
                });
                return;
            }
            if (ec) return close();
            written_ += n;
        }
        piece_.clear();
        if (piece_.capacity() > kKeptPieceBytes) std::string().swap(piece_);  // a large first event
        push_->sent(std::exchange(pieceBody_, 0));
        if (pushLast_) {
            // As after any last answer: stop sending, and let the reading that watches the client
            // drop what it still sends until it closes, for a short while.
            endPush();
            beast::error_code ignored;
            socket_.shutdown(tcp::socket::shutdown_send, ignored);
            deadline_ = Clock::now() + kDrainTime;
            return;
        }
        // More may have come meanwhile; through the loop, so a fast stream cannot nest calls.
        if (push_->waiting()) return net::post(socket_.get_executor(), [self = shared_from_this()] { self->pushMore(); });
    }

    // While an answer is pushed the client sends nothing more; reading tells when it goes away.
    // It waits for the socket to be readable and reads into the stack, so an idle stream holds no
    // read buffer.
    void watchPeer() {
        socket_.async_wait(net::socket_base::wait_read, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return self->close();
            std::array<char, 512> dropped;
            beast::error_code read;
            self->socket_.read_some(net::buffer(dropped), read);
            if (read && read != net::error::would_block && read != net::error::try_again) return self->close();
            self->watchPeer();
        });
    }

    // After a last answer: stop sending, then read and drop what the client still sends for a short
    // while, so closing does not reset the connection before the client has read the answer.
    void drainAndClose() {
        beast::error_code ec;
        socket_.shutdown(tcp::socket::shutdown_send, ec);
        if (ec) return close();
        drainUntil_ = Clock::now() + lingerTime_;
        drain();
    }

    void drain() {
        if (drained_ >= lingerBytes_ || Clock::now() >= drainUntil_) return close();
        deadline_ = drainUntil_;
        if (!scratch_) scratch_ = std::make_unique<std::array<char, 16 * 1024>>();
        socket_.async_read_some(net::buffer(*scratch_),
                                [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                    if (ec) return self->close();
                                    self->drained_ += n;
                                    self->drain();
                                });
    }

    void close() {
        noDeadline();
        endPush();
        beast::error_code ec;
        socket_.shutdown(tcp::socket::shutdown_both, ec);
        socket_.close(ec);
    }

    Socket socket_;
    beast::flat_buffer buffer_;
    Transport::Impl* server_;  // outlives every connection
    Loop* loop_;               // the loop this connection runs on
    std::string remote_;       // the client's address
    std::string group_;        // ... and the group it is counted in (connectionGroup)
    Clock::time_point deadline_ = Clock::time_point::max();  // of the reading or writing under way
    std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
    std::optional<bhttp::response<bhttp::empty_body>> continue_;
    std::string head_;  // the answer's head, as sent
    std::string body_;  // ... and its body
    std::size_t written_ = 0;  // bytes of head_ and body_ sent
    bool keepAlive_ = true;
    std::size_t bodyLimit_ = 0;      // the request's largest body, as sent and inflated (its admission's)
    std::string tooLarge_;           // ... and the 413's text when the admission lowered it
    std::shared_ptr<void> hold_;     // its admission's hold, until its answer is ready
    Clock::time_point start_ = Clock::now();
    Clock::time_point drainUntil_;
    std::size_t drained_ = 0;
    std::size_t lingerBytes_ = kDrainBytes;  // read and dropped before closing, at most
    std::chrono::milliseconds lingerTime_ = kDrainTime;
    bool idle_ = false;  // waiting for the first byte of the next request
    std::unique_ptr<std::array<char, 16 * 1024>> scratch_;  // for draining only
    std::unique_ptr<httplib::Response> streaming_;          // the answer being written in pieces
    std::unique_ptr<httplib::DataSink> sink_;               // ... and where its provider puts them
    std::string produced_;                                  // the provider's last piece
    std::string piece_;                                     // what goes out next, framed
    std::size_t streamOffset_ = 0;
    bool streamDone_ = false;
    std::shared_ptr<Outbox> push_;  // the pushed answer under way
    std::weak_ptr<Upgraded> upgraded_;  // the connection, once an upgrade handler took it over
    bool chunked_ = true;           // ... framed in chunks (HTTP/1.1)
    bool pushing_ = false;          // ... a write of it is under way
    std::size_t pieceBody_ = 0;     // bytes of the outbox's in piece_
    bool pushLast_ = false;         // piece_ ends the pushed answer
};

void pushReady(Loop& loop) {
    std::vector<std::weak_ptr<Session>> ready;
    {
        std::lock_guard lock(loop.readyMutex);
        ready.swap(loop.ready);
        loop.readyPosted = false;
    }
    for (const auto& weak : ready)
        if (auto session = weak.lock()) session->pushMore();
}

// A connection refused before any request is read (past the connection limit, or its address's):
// the answer, then what the client sends meanwhile is read and dropped for a short while, so that
// closing does not reset the connection before the client has read the answer.
class Refusal : public std::enable_shared_from_this<Refusal> {
public:
    Refusal(tcp::socket socket, std::string text) : stream_(std::move(socket)), text_(std::move(text)) {}
    void run() {
        stream_.expires_at(until_);
        net::async_write(stream_, net::buffer(text_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            beast::error_code ignored;
            if (ec) return self->stream_.close();
            self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
            self->drain();
        });
    }

private:
    void drain() {
        stream_.expires_at(until_);
        stream_.async_read_some(net::buffer(scratch_), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
            self->dropped_ += n;
            if (ec || self->dropped_ >= kDrainBytes) return self->stream_.close();
            self->drain();
        });
    }

    beast::tcp_stream stream_;
    std::string text_;
    Clock::time_point until_ = Clock::now() + std::chrono::seconds(2);  // written and drained by then
    std::array<char, 4096> scratch_;
    std::size_t dropped_ = 0;
};

}  // namespace

std::string connectionGroup(const std::string& address) {
    beast::error_code ec;
    net::ip::address a = net::ip::make_address(address, ec);
    if (ec || a.is_v4()) return address;
    net::ip::address_v6 v6 = a.to_v6();
    if (v6.is_v4_mapped()) return net::ip::make_address_v4(net::ip::v4_mapped, v6).to_string();
    auto bytes = v6.to_bytes();
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return net::ip::address_v6(bytes).to_string() + "/64";
}

bool Transport::Impl::takeAddress(const std::string& address) {
    std::lock_guard lock(addressesMutex);
    std::size_t& open = perAddress[address];
    if (open >= limits.maxConnectionsPerAddress) {
        if (open == 0) perAddress.erase(address);
        return false;
    }
    ++open;
    return true;
}

void Transport::Impl::releaseAddress(const std::string& address) {
    std::lock_guard lock(addressesMutex);
    auto it = perAddress.find(address);
    if (it != perAddress.end() && --it->second == 0) perAddress.erase(it);
}

void Transport::Impl::watch(Loop& loop, std::shared_ptr<Session> session) {
    loop.sessions.push_back(std::move(session));
    if (loop.sweeping) return;
    loop.sweeping = true;
    loop.sweep.expires_after(kSweepEvery);
    loop.sweep.async_wait([this, &loop](beast::error_code ec) {
        if (!ec && !stopping) sweep(loop);
    });
}

void Transport::Impl::sweep(Loop& loop) {
    const auto now = Clock::now();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < loop.sessions.size(); ++i) {
        if (auto session = loop.sessions[i].lock()) {
            session->expireIf(now);
            if (kept != i) loop.sessions[kept] = std::move(loop.sessions[i]);  // never onto itself
            ++kept;
        }
    }
    loop.sessions.resize(kept);
    // A loop without connections sleeps until the next one comes.
    if (loop.sessions.empty()) {
        loop.sweeping = false;
        return;
    }
    loop.sweep.expires_after(kSweepEvery);
    loop.sweep.async_wait([this, &loop](beast::error_code ec) {
        if (!ec && !stopping) sweep(loop);
    });
}

void Transport::Impl::accept() {
    Loop* loop = ios[nextLoop++ % ios.size()].get();
    acceptor->async_accept(loop->io.get_executor(), [this, loop](beast::error_code ec, Socket socket) {
        if (stopping || ec == net::error::operation_aborted) return;
        if (ec) {
            // Usually no file descriptor is left: wait a little rather than spin on the error.
            spdlog::warn("accepting a connection failed: {}", ec.message());
            acceptPause->expires_after(kAcceptPause);
            acceptPause->async_wait([this](beast::error_code e) {
                if (!e && !stopping) accept();
            });
            return;
        }
        beast::error_code peerError;
        auto peer = socket.remote_endpoint(peerError);
        std::string remote = peerError ? std::string() : peer.address().to_string();
        std::string group = connectionGroup(remote);
        if (connections.fetch_add(1) >= limits.maxConnections) {
            --connections;
            std::make_shared<Refusal>(tcp::socket(std::move(socket)),
                                      refusalText(503, "Service unavailable: too many open connections"))
                ->run();
        } else if (!takeAddress(group)) {
            --connections;
            std::make_shared<Refusal>(tcp::socket(std::move(socket)),
                                      refusalText(429,
                                                  "Too many connections from this address: at most " +
                                                      std::to_string(limits.maxConnectionsPerAddress) +
                                                      " may be open at once (close some and try again)",
                                                  "Retry-After: 1\r\n"))
                ->run();
        } else {
            std::make_shared<Session>(std::move(socket), std::move(remote), std::move(group), this, loop)->run();
        }
        accept();
    });
}

Transport::Transport(Limits limits, Handler handler, AccessLog log, Dispatch dispatch, LaterHandler later)
    : impl_(std::make_unique<Impl>(limits, std::move(handler), std::move(log), std::move(dispatch),
                                   std::move(later))) {}

Transport::~Transport() {
    stop();
}

void Transport::upgrade(std::string path, UpgradeHandler handler) {
    impl_->upgrades.emplace_back(std::move(path), std::move(handler));
}

int Transport::start(const std::string& host, int port) {
    Impl& s = *impl_;
    if (s.ios.empty()) throw std::runtime_error("the HTTP transport has been stopped");
    net::io_context& first = s.ios.front()->io;
    beast::error_code ec;
    tcp::resolver resolver(first);
    auto endpoints = resolver.resolve(host, std::to_string(port),
                                      tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec || endpoints.empty()) throw std::runtime_error("cannot resolve " + host + ": " + ec.message());
    tcp::endpoint endpoint = endpoints.begin()->endpoint();
    s.acceptor.emplace(first);
    s.acceptPause.emplace(first);
    s.acceptor->open(endpoint.protocol(), ec);
    // Only SO_REUSEADDR: a second server must fail on a busy port instead of sharing it.
    if (!ec) s.acceptor->set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) s.acceptor->bind(endpoint, ec);
    if (!ec) s.acceptor->listen(s.limits.backlog, ec);
    if (ec) {
        s.acceptor.reset();
        throw std::runtime_error(ec.message());
    }
    int bound = s.acceptor->local_endpoint().port();
    s.accept();
    for (auto& loop : s.ios) {
        s.keepRunning.push_back(net::make_work_guard(loop->io));
        s.threads.emplace_back([io = &loop->io] { io->run(); });
    }
    return bound;
}

void Transport::setAdmit(Admit admit) {
    impl_->admit = std::move(admit);
}

bool Transport::drain(std::chrono::milliseconds limit) {
    Impl& s = *impl_;
    if (s.ios.empty() || s.threads.empty()) return true;
    s.draining = true;
    net::post(s.ios.front()->io, [&s] {
        beast::error_code ignored;
        if (s.acceptor) s.acceptor->close(ignored);  // a new connection is refused from now on
    });
    for (auto& loop : s.ios)
        net::post(loop->io, [l = loop.get()] {
            for (auto& weak : l->sessions)
                if (auto session = weak.lock()) session->drainIfIdle();
        });
    std::unique_lock lock(s.goneMutex);
    return s.gone.wait_for(lock, limit, [&s] { return s.connections.load() == 0; });
}

void Transport::stop() {
    Impl& s = *impl_;
    if (s.ios.empty()) return;
    s.stopping = true;
    for (auto& loop : s.ios) loop->io.stop();  // handlers that are running finish; nothing new starts
    for (auto& t : s.threads) t.join();
    s.threads.clear();
    if (s.blocking) {
        s.blocking->stop();
        s.blocking->join();
        s.blocking.reset();  // drops what it had not started, while the loops its work points to still exist
    }
    {
        // An answer still owed is posted to its connection's loop: that loop must exist until then.
        std::unique_lock lock(s.owedMutex);
        s.owedPaid.wait(lock, [&s] { return s.owed == 0; });
    }
    s.keepRunning.clear();
    // Pushed answers end before their loops go, so nothing is posted to a loop that is gone.
    for (auto& loop : s.ios)
        for (auto& weak : loop->sessions)
            if (auto session = weak.lock()) {
                session->endPush();
                session->stopUpgraded();
            }
    // With no thread left, the acceptor and every connection's pending work are dropped at once.
    s.acceptor.reset();
    s.acceptPause.reset();
    s.ios.clear();
}

}  // namespace cloud::http
