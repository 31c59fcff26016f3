// One WebSocket connection of the realtime database's client protocol (see ws_endpoint.hpp).

#include <spdlog/spdlog.h>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <map>
#include <mutex>
#include <atomic>
#include <nlohmann/json.hpp>

#include "crypto.hpp"
#include "service.hpp"
#include "ws_endpoint.hpp"
#include "ws_listen.hpp"
#include "ws_protocol.hpp"
#include "ws_rest.hpp"

namespace cloud::ws {

namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
namespace net = boost::asio;
using json = nlohmann::json;

namespace {

constexpr std::size_t kMaxWaitingRequests = 256;   // past this many the connection is read no further for now
constexpr auto kIdleTimeout = std::chrono::seconds(120);  // the library sends a keep-alive every 45 s
constexpr int kIncrementAttempts = 100;  // a write with increments is sent again when another came between
// Room beside a write's data in its message: the request's envelope and its path.
constexpr std::size_t kEnvelopeBytes = 64u << 10;

class Connection;

// How other threads reach a connection: posted to its loop, holding it only weakly, and never once
// the connection has closed (its loop may be gone then).
struct Mailbox {
    Mailbox(http::Socket::executor_type e, std::weak_ptr<Connection> c, std::size_t maxPending)
        : executor(e), to(std::move(c)), maxPending(maxPending) {}
    std::mutex mutex;
    bool closed = false;
    http::Socket::executor_type executor;
    std::weak_ptr<Connection> to;
    const std::size_t maxPending;          // bytes of pushed messages on their way to the loop
    std::atomic<std::size_t> pending{0};

    // False when the connection has closed (f is dropped).
    template <class F>
    bool post(F f);
    // A listen's message to send; full when too much waits already (the reader is too slow).
    StreamSink::Taken push(std::string message);
    void close() {
        std::lock_guard lock(mutex);
        closed = true;
    }
};

struct Listen {
    std::shared_ptr<ListenSink> sink;
    json query;                          // as the client sent it (null for none)
    Streams::Subscription subscription;  // last: cancelled first
};

// A write to make when the connection drops (onDisconnect).
struct LastWrite {
    std::string method;  // PUT or PATCH
    tree::Path path;
    std::string body;
};

class Connection : public http::Upgraded, public std::enable_shared_from_this<Connection> {
public:
    Connection(Service& service, std::shared_ptr<const Router> routes, http::Upgrade upgrade)
        : s_(service),
          routes_(std::move(routes)),
          held_(std::move(upgrade.held)),
          remote_(upgrade.request.remote_addr),
          host_(upgrade.request.get_header_value("Host")),
          head_(std::move(upgrade.head)),
          ws_(std::move(upgrade.socket)),
          idle_(ws_.get_executor()),
          expiry_(ws_.get_executor()),
          joiner_(0) {}

    ~Connection() override { runLastWrites(); }

    void start() {
        mailbox_ = std::make_shared<Mailbox>(ws_.get_executor(), weak_from_this(), s_.options.streamMaxUnsentBytes);
        if (!originAllowed()) return refuseOrigin();
        joiner_.limit(messageLimit());
        ws_.read_message_max(kMaxFrameBytes * 4);
        ws_.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& res) { res.set(beast::http::field::server, "wijk-cloud"); }));
        ws_.async_accept(head_, [self = shared_from_this()](beast::error_code ec) {
            self->head_ = {};
            if (ec) return self->closed();
            self->hello();
            self->readNext();
        });
    }

    // A listen that the streams ended: cancelled by the rules (told as a revoked listen, which the
    // library shows as permission denied), ended with the token (told once for the connection), or
    // cut off or closed with the server (the connection closes: the library listens again on its
    // next one).
    void listenEnded(const std::string& key, const ListenSink* sink, StreamEnd reason) {
        auto it = listens_.find(key);
        if (it == listens_.end() || it->second.sink.get() != sink) return;  // unlistened, or listened again
        const tree::Path path = parsePath(key.substr(0, key.find('\n')));
        json query = std::move(it->second.query);
        listens_.erase(it);
        switch (reason) {
            case StreamEnd::cancelled: {
                json body = {{"p", wirePath(path)}};
                if (query.is_object() && !query.empty()) body["q"] = json::array({query});
                return send(json{{"t", "d"}, {"d", {{"a", "c"}, {"b", body}}}}.dump());
            }
            case StreamEnd::authRevoked:
                return tokenEnded();
            case StreamEnd::cutOff:
                spdlog::warn("a WebSocket client from {} reads too slowly: cut off", remote_);
                [[fallthrough]];
            case StreamEnd::closed:
                return closeSocket(websocket::close_code::going_away);
        }
    }

    // The text of a pushed message has been taken from the mailbox.
    void pushed(std::string message) {
        mailbox_->pending -= message.size();
        send(std::move(message), Kind::event);
    }

    // A web page of another site may open a WebSocket to any address its browser reaches: only the
    // origins allowed to read REST answers (--cors-origin) may; clients that are no web page send
    // no Origin.
    bool originAllowed() const {
        const auto origin = head_.find(beast::http::field::origin);
        if (origin == head_.end()) return true;
        for (const std::string& allowed : s_.options.corsOrigins)
            if (allowed == "*" || allowed == origin->value()) return true;
        return false;
    }

    void refuseOrigin() {
        auto res = std::make_shared<beast::http::response<beast::http::string_body>>(beast::http::status::forbidden,
                                                                                   head_.version());
        res->set(beast::http::field::content_type, "application/json; charset=utf-8");
        res->set(beast::http::field::connection, "close");
        res->body() = R"({"error":"Forbidden: this origin is not allowed"})";
        res->prepare_payload();
        beast::http::async_write(ws_.next_layer(), *res, [self = shared_from_this(), res](beast::error_code, std::size_t) {
            beast::error_code ignored;
            self->ws_.next_layer().shutdown(net::socket_base::shutdown_both, ignored);
            self->ws_.next_layer().close(ignored);
        });
    }

    void stop() override {
        mailbox_->close();
        net::post(ws_.get_executor(), [weak = weak_from_this()] {
            if (auto self = weak.lock()) self->closeSocket(websocket::close_code::going_away);
        });
    }


private:
    // 1. The handshake: the server's time (the library works out its clock's offset from it), the
    //    protocol version, the host it was reached at and a session id.
    void hello() {
        json d = {{"ts", nowMillis()}, {"v", "5"}, {"h", host_}, {"s", crypto::randomAlphanumeric(20)}};
        send(json{{"t", "c"}, {"d", {{"t", "h"}, {"d", d}}}}.dump());
    }

    // 2. Frames are read one after the other; each whole message is taken at once (controls) or
    //    queued as a request.
    void readNext() {
        if (closing_) return;
        if (requests_.size() >= kMaxWaitingRequests || waitingBytes_ >= messageLimit()) {
            readPaused_ = true;  // until the requests before it are answered
            idle_.cancel();      // a connection waiting on its own requests is not idle
            return;
        }
        armIdle();
        ws_.async_read(in_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->closed();
            std::string frame = beast::buffers_to_string(self->in_.data());
            self->in_.consume(self->in_.size());
            std::string message;
            switch (self->joiner_.add(std::move(frame), message)) {
                case FrameJoiner::Got::nothing:
                    break;
                case FrameJoiner::Got::tooLarge:
                    spdlog::warn("a WebSocket client from {} sent a message over the body limit: closed", self->remote_);
                    return self->closeSocket(websocket::close_code::too_big);
                case FrameJoiner::Got::message:
                    if (!self->take(message)) return self->closeSocket(websocket::close_code::protocol_error);
                    break;
            }
            self->readNext();
        });
    }

    // A connection that sends nothing for kIdleTimeout (not even the library's keep-alive) is closed.
    void armIdle() {
        idle_.expires_after(kIdleTimeout);
        idle_.async_wait([weak = weak_from_this()](beast::error_code ec) {
            if (auto self = weak.lock(); self && !ec) self->closeSocket(websocket::close_code::going_away);
        });
    }

    bool take(const std::string& text) {
        json message = json::parse(text, nullptr, false);
        if (!message.is_object() || !message.contains("t") || !message.contains("d") || !message["d"].is_object())
            return false;
        if (message["t"] == "c") {
            // A ping is answered with a pong; the other controls need nothing from the server.
            if (message["d"].value("t", "") == "p") send(R"({"t":"c","d":{"t":"o","d":{}}})");
            return true;
        }
        if (message["t"] != "d") return false;
        json& request = message["d"];
        if (!request.contains("r") || !request["r"].is_number_integer() || !request.contains("a") ||
            !request["a"].is_string())
            return false;
        waitingBytes_ += text.size();
        requests_.push_back({std::move(request), text.size()});
        pump();
        return true;
    }

    // 3. Requests are answered one at a time, in order: a write is answered once it is committed
    //    (after the events it brings to this connection's listens), before the next is taken.
    void pump() {
        if (pumping_) return;
        pumping_ = true;
        while (!busy_ && !requests_.empty() && !closing_ && queuedBytes_ <= maxWaitingBytes()) {
            json request = std::move(requests_.front().first);
            waitingBytes_ -= requests_.front().second;
            requests_.pop_front();
            busy_ = true;
            try {
                serve(request);
            } catch (const BadRequest& e) {
                answer(request["r"], "invalid_data", e.what());
            } catch (const std::exception& e) {
                spdlog::error("a WebSocket request failed: {}", e.what());
                answer(request["r"], "error", "Internal error");
            }
        }
        pumping_ = false;
        if (readPaused_ && requests_.size() < kMaxWaitingRequests / 2 && waitingBytes_ < messageLimit()) {
            readPaused_ = false;
            readNext();
        }
    }

    // Answers request r and goes on with the next.
    void answer(const json& r, const std::string& status, json data = json::object()) {
        send(json{{"t", "d"}, {"d", {{"r", r}, {"b", {{"s", status}, {"d", std::move(data)}}}}}}.dump());
        busy_ = false;
        pump();
    }

    // The answer of a REST call: its value (or {} for a write) when it went through, else its refusal.
    void answerRest(const json& r, httplib::Response& res, bool value) {
        const std::string body = bodyOf(res);
        const std::string status = statusOf(res.status);
        if (status != "ok") return answer(r, status, reasonOf(body));
        answer(r, status, value ? json::parse(body.empty() ? "null" : body) : json::object());
    }

    void serve(json& request) {
        const json r = request["r"];
        const std::string action = request["a"];
        json empty = json::object();
        json& body = request.contains("b") && request["b"].is_object() ? request["b"] : empty;
        auto path = [&body] { return parsePath(body.contains("p") && body["p"].is_string() ? body["p"].get<std::string>() : ""); };
        if (action == "s") return answer(r, "ok");
        if (action == "auth" || action == "gauth") return authorize(r, body.value("cred", std::string()));
        if (action == "unauth") {
            setToken("");
            expiry_.cancel();
            return answer(r, "ok");
        }
        if (action == "g") {
            const json query = body.contains("q") ? body["q"] : json();
            httplib::Response res = read(path(), query);
            const std::string text = bodyOf(res);
            if (statusOf(res.status) != "ok") return answer(r, statusOf(res.status), reasonOf(text));
            return answer(r, "ok", narrow(json::parse(text.empty() ? "null" : text), query));
        }
        if (action == "p" || action == "m") {
            if (!body.contains("d")) throw BadRequest("a write needs data");
            std::string data = body["d"].dump();
            http::Admission admitted = admitWrite(data.size());
            if (admitted.status != 0) return answer(r, statusOf(admitted.status), admitted.message);
            if (action == "p" && body.contains("h"))
                return compareAndSet(r, path(), std::move(data), body["h"], std::move(admitted.hold));
            return write(action == "p" ? "PUT" : "PATCH", path(), std::move(data), {}, 1, std::move(admitted.hold),
                         [this, r](httplib::Response& res) { answerRest(r, res, false); });
        }
        if (action == "q") return listen(r, path(), body.contains("q") ? body["q"] : json(), body.value("t", json()));
        if (action == "n") {
            listens_.erase(listenKey(path(), body.contains("q") ? body["q"] : json()));
            return answer(r, "ok");
        }
        if (action == "o" || action == "om") {
            if (!body.contains("d")) throw BadRequest("a write needs data");
            if (action == "om" && !body["d"].is_object()) throw BadRequest("an update needs an object");
            LastWrite w{action == "o" ? "PUT" : "PATCH", path(), body["d"].dump()};
            // Judged now as the write it will be, and again when it is made. What a connection
            // keeps for its drop is held to the user's bound on one write, all of it together.
            std::size_t kept = w.body.size();
            for (const LastWrite& other : lastWrites_) kept += other.body.size();
            http::Admission admitted = admitWrite(kept, false);
            if (admitted.status != 0)
                return answer(r, statusOf(admitted.status),
                              admitted.status == 413 && kept > w.body.size()
                                  ? admitted.message + " (the writes set for a dropped connection, together)"
                                  : admitted.message);
            httplib::Request req = restRequest(w.method, w.path, w.body);
            httplib::Response judged;
            judgeWrite(s_, req, judged);
            if (judged.status != 200) return answer(r, statusOf(judged.status), reasonOf(bodyOf(judged)));
            lastWrites_.push_back(std::move(w));
            return answer(r, "ok");
        }
        if (action == "oc") {
            // Cancels what was set to be written at the path or below it.
            const tree::Path at = path();
            std::erase_if(lastWrites_, [&at](const LastWrite& w) {
                return w.path.size() >= at.size() && std::equal(at.begin(), at.end(), w.path.begin());
            });
            return answer(r, "ok");
        }
        answer(r, "invalid_request", "unknown action " + action);
    }

    // auth / gauth: the token the connection's requests carry from now on, as REST's auth parameter
    // (the admin credential included). Its end is told as the hosted service tells it.
    void authorize(const json& r, const std::string& token) {
        if (s_.admin && s_.admin->matches(token)) {
            setToken(token);
            expiry_.cancel();
            return answer(r, "ok", {{"auth", nullptr}, {"expires", nullptr}});
        }
        auto check = s_.signer->verify(token, nowSeconds());
        if (check.verdict != TokenSigner::Verdict::valid) {
            setToken("");
            return answer(r, check.verdict == TokenSigner::Verdict::expired ? "expired_token" : "invalid_token",
                          check.verdict == TokenSigner::Verdict::expired ? "Auth token is expired"
                                                                         : "Could not parse auth token.");
        }
        setToken(token);
        expiry_.expires_after(std::chrono::seconds(std::max<std::int64_t>(0, check.expiresAt - nowSeconds())));
        expiry_.async_wait([weak = weak_from_this(), token](beast::error_code ec) {
            auto self = weak.lock();
            if (self && !ec && self->token_ == token) self->tokenEnded();
        });
        json auth = {{"uid", check.uid}, {"provider", "anonymous"}, {"token", {{"user_id", check.uid}, {"sub", check.uid}}}};
        answer(r, "ok", {{"auth", auth}, {"expires", check.expiresAt}});
    }

    // The token has expired: told once, as the hosted service tells it; the library then signs in
    // again (its refreshed token) on a new connection.
    void tokenEnded() {
        if (token_.empty() || s_.signer->verify(token_, nowSeconds()).verdict != TokenSigner::Verdict::expired) return;
        setToken("");
        send(R"({"t":"d","d":{"a":"ac","b":{"s":"expired_token","d":"Auth token is expired"}}})");
    }

    // The token its requests carry from now on; "" for none.
    void setToken(std::string token) {
        token_ = std::move(token);
        joiner_.limit(messageLimit());
    }

    // The largest message the connection may send. Signed in, one as large as a REST body: each of
    // its writes is then held to its user's bounds, and one past them is answered as refused. Not
    // signed in (or once its token has ended), one write within the per-user bound and its
    // envelope: under rules nobody's writes are held to that bound anyway, a sign-in is a token of
    // a few KiB, and so a connection that has not signed in holds no more than that per message
    // (and the waiting requests no more than one message's worth) however many an address opens.
    std::size_t messageLimit() const {
        const std::size_t body = s_.options.maxBodyBytes, bound = s_.options.userWriteBytes;
        if (!token_.empty() || bound == 0) return body;
        return std::min(body, bound + kEnvelopeBytes);
    }

    // A write of bodyBytes by this connection's caller under the bounds REST holds its token's
    // writes to: refused (status, message) as REST refuses it, else its hold (when inFlight).
    http::Admission admitWrite(std::size_t bodyBytes, bool inFlight = true) const {
        http::Admission admitted = admitUserWrite(s_, token_, remote_, inFlight);
        if (admitted.status == 0 && admitted.maxBodyBytes > 0 && bodyBytes > admitted.maxBodyBytes) {
            admitted.status = 413;
            admitted.message = admitted.tooLarge;
            admitted.hold.reset();
        }
        return admitted;
    }

    // A request for the REST core as this connection's caller would send it.
    httplib::Request restRequest(std::string method, const tree::Path& path, std::string body = {}) const {
        httplib::Request req;
        req.method = std::move(method);
        req.version = "HTTP/1.1";
        req.target = urlOf(path);
        req.path = req.target;
        req.remote_addr = remote_;
        if (!token_.empty()) req.params.emplace("auth", token_);
        req.body = std::move(body);
        if (!req.body.empty()) req.set_header("Content-Type", "application/json");
        return req;
    }

    // A read, answered on this loop as REST reads are.
    httplib::Response read(const tree::Path& path, const json& query, bool etag = false) {
        httplib::Request req = restRequest("GET", path);
        for (auto& [name, value] : restQuery(query)) req.params.emplace(name, value);
        if (etag) req.set_header("X-Firebase-ETag", "true");
        httplib::Response res;
        if (const Handler* h = routes_->find(req)) (*h)(req, res);
        return res;
    }

    // A write queued without waiting for its commit; then(res) runs on this loop with its answer.
    // A write with increments that another write overtook is sent again (REST's 412 without
    // if-match), as the REST route plans it again.
    // hold counts it among its user's writes in flight until its answer is posted here.
    void write(std::string method, const tree::Path& path, std::string body, std::string ifMatch, int attempt,
               std::shared_ptr<void> hold, std::function<void(httplib::Response&)> then) {
        auto req = std::make_shared<httplib::Request>(restRequest(method, path, body));
        if (!ifMatch.empty()) req->set_header("if-match", ifMatch);
        // The answer waits until the commit's events have been told to the listens, this
        // connection's among them: the library takes the answer as the write having been seen.
        Streams* streams = s_.streams.get();
        writeLater(s_, *req, [streams, box = mailbox_, req, method, path, body, ifMatch, attempt, hold = std::move(hold),
                              then](httplib::Response res) mutable {
            // Its answer is ready: it no longer counts in flight, unless it is sent again.
            const bool again = res.status == 412 && ifMatch.empty() && attempt < kIncrementAttempts;
            std::shared_ptr<void> kept = again ? std::move(hold) : nullptr;
            hold.reset();
            streams->afterTold([box, res = std::move(res), method, path, body, ifMatch, attempt, again,
                                kept = std::move(kept), then]() mutable {
                box->post([res = std::move(res), method, path, body, ifMatch, attempt, again, kept = std::move(kept),
                           then](Connection& c) mutable {
                    if (again) return c.write(method, path, body, ifMatch, attempt + 1, std::move(kept), then);
                    then(res);
                });
            });
        });
    }

    // A transaction's set: it lands only while the value there still has the hash the client
    // worked it out from. The REST ETag of the value read is the condition of the write, so a
    // value changed between the read and the write fails it too ("datastale" either way).
    void compareAndSet(const json& r, const tree::Path& path, std::string data, const json& hash,
                       std::shared_ptr<void> hold) {
        if (!hash.is_string()) throw BadRequest("a hash must be a string");
        httplib::Response current = read(path, json(), true);
        if (statusOf(current.status) != "ok") return answerRest(r, current, false);
        if (valueHash(json::parse(bodyOf(current))) != hash.get<std::string>())
            return answer(r, "datastale", "The value has changed");
        write("PUT", path, std::move(data), current.get_header_value("ETag"), 1, std::move(hold),
              [this, r](httplib::Response& res) { answerRest(r, res, false); });
    }

    void listen(const json& r, const tree::Path& path, const json& query, const json& tag) {
        std::string key = listenKey(path, query);
        listens_.erase(key);  // the same listen again replaces it
        httplib::Request req = restRequest("GET", path);
        for (auto& [name, value] : restQuery(query)) req.params.emplace(name, value);
        auto sink = std::make_shared<ListenSink>(
            path, tag.is_number() ? tag.dump() : "", [box = mailbox_](std::string message) { return box->push(std::move(message)); },
            [box = mailbox_, key](const ListenSink* sink, StreamEnd reason) {
                box->post([key, sink, reason](Connection& c) { c.listenEnded(key, sink, reason); });
            });
        Subscribed made = subscribeAs(s_, req, sink);
        if (made.status != 200) return answer(r, statusOf(made.status), reasonOf(made.error));
        for (std::string& message : sink->takeFirst()) send(std::move(message));  // the listen's first value
        listens_.emplace(key, Listen{std::move(sink), query, std::move(made.subscription)});
        // As the hosted service says of a query its rules index nowhere: the client filters.
        answer(r, "ok", made.unindexed ? json{{"w", json::array({"no_index"})}} : json::object());
    }

    static std::string listenKey(const tree::Path& path, const json& query) {
        return wirePath(path) + '\n' + (query.is_object() && !query.empty() ? query.dump() : "");
    }

    // 4. What goes out is sent one message at a time, in the order it was made.
    //    A client that lets more than the limit of listen events wait reads too slowly to follow
    //    them: it is cut off (it listens again, from the current state, when it comes back). A
    //    listen's first value and the answers are not counted (one may be large): past the limit of
    //    all that waits, the next request waits until the client has read it.
    enum class Kind { answer, event };
    void send(std::string message, Kind kind = Kind::answer) {
        if (closing_) return;
        const bool counted = kind == Kind::event;
        if (counted && eventBytes_ + message.size() > maxWaitingBytes()) {
            spdlog::warn("a WebSocket client from {} reads too slowly ({} bytes of events wait): cut off", remote_,
                         eventBytes_);
            outgoing_.clear();
            beast::error_code ignored;
            beast::get_lowest_layer(ws_).close(ignored);
            return closed();
        }
        for (std::string& frame : splitFrames(std::move(message))) {
            queuedBytes_ += frame.size();
            if (counted) eventBytes_ += frame.size();
            outgoing_.push_back({std::move(frame), counted});
        }
        if (!writing_) writeNext();
    }

    std::size_t maxWaitingBytes() const { return s_.options.streamMaxUnsentBytes; }

    void writeNext() {
        if (outgoing_.empty() || closing_) {
            writing_ = false;
            return;
        }
        writing_ = true;
        ws_.text(true);
        ws_.async_write(net::buffer(outgoing_.front().first), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->closed();
            const auto& [frame, counted] = self->outgoing_.front();
            self->queuedBytes_ -= frame.size();
            if (counted) self->eventBytes_ -= frame.size();
            self->outgoing_.pop_front();
            if (self->queuedBytes_ <= self->maxWaitingBytes() && !self->requests_.empty()) self->pump();
            self->writeNext();
        });
    }

    void closeSocket(websocket::close_code code) {
        if (closing_) return;
        if (!ws_.is_open()) return closed();
        closing_ = true;
        ws_.async_close(code, [self = shared_from_this()](beast::error_code) { self->closed(); });
    }

    // 5. The connection has gone: its listens end and its last writes are made.
    void closed() {
        closing_ = true;
        idle_.cancel();
        expiry_.cancel();
        listens_.clear();
        mailbox_->close();
        runLastWrites();
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).close(ignored);
    }

    // The onDisconnect writes, in the order they were set, with the connection's token as it is
    // now and under its bounds; their answers go nowhere (a refused one is logged).
    void runLastWrites() {
        for (LastWrite& w : std::exchange(lastWrites_, {})) {
            http::Admission admitted = admitWrite(w.body.size());
            auto req = std::make_shared<httplib::Request>(restRequest(w.method, w.path, std::move(w.body)));
            if (admitted.status != 0) {
                spdlog::info("a write set for a dropped WebSocket connection was refused: {} {}: {}", admitted.status,
                             loggablePath(*req), admitted.message);
                continue;
            }
            writeLater(s_, *req, [req, hold = std::move(admitted.hold)](httplib::Response res) mutable {
                hold.reset();
                if (res.status >= 300)
                    spdlog::info("a write set for a dropped WebSocket connection was refused: {} {}", res.status,
                                 loggablePath(*req));
            });
        }
    }

    Service& s_;
    std::shared_ptr<const Router> routes_;  // the REST core's database routes
    std::shared_ptr<void> held_;            // the transport's count of open connections
    std::string remote_, host_;
    websocket::request_type head_;  // the upgrade request, until accepted
    websocket::stream<http::Socket> ws_;
    net::steady_timer idle_, expiry_;
    std::shared_ptr<Mailbox> mailbox_;
    beast::flat_buffer in_;
    FrameJoiner joiner_;
    std::deque<std::pair<json, std::size_t>> requests_;  // waiting to be served, in order; their text's size
    std::size_t waitingBytes_ = 0;                       // of them all
    bool busy_ = false;          // a request is under way
    bool pumping_ = false;
    bool readPaused_ = false;
    std::deque<std::pair<std::string, bool>> outgoing_;  // frames to send, in order; of listen events?
    std::size_t queuedBytes_ = 0;                        // all that waits
    std::size_t eventBytes_ = 0;                         // ... of it, listen events after their first
    bool writing_ = false;
    bool closing_ = false;
    std::string token_;  // the credential of auth/gauth, sent as REST's auth parameter
    std::map<std::string, Listen> listens_;  // by path and query (listenKey)
    std::vector<LastWrite> lastWrites_;
};

template <class F>
bool Mailbox::post(F f) {
    std::lock_guard lock(mutex);
    if (closed) return false;
    net::post(executor, [to = this->to, f = std::move(f)]() mutable {
        if (auto c = to.lock()) f(*c);
    });
    return true;
}

StreamSink::Taken Mailbox::push(std::string message) {
    if (pending + message.size() > maxPending) return StreamSink::Taken::full;
    pending += message.size();
    return post([message = std::move(message)](Connection& c) mutable { c.pushed(std::move(message)); })
               ? StreamSink::Taken::ok
               : StreamSink::Taken::gone;
}


}  // namespace

http::UpgradeHandler endpoint(Service& service) {
    auto routes = std::make_shared<Router>();
    addDatabaseRoutes(*routes, service);
    return [&service, routes](http::Upgrade upgrade) -> std::shared_ptr<http::Upgraded> {
        auto connection = std::make_shared<Connection>(service, routes, std::move(upgrade));
        connection->start();
        return connection;
    };
}

}  // namespace cloud::ws
