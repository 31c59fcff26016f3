#pragma once
// What the request handlers of a running server share (internal to the server library).

#include <httplib.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounts.hpp"
#include "admin_token.hpp"
#include "answer_cache.hpp"
#include "http_transport.hpp"
#include "push_id.hpp"
#include "rate_limit.hpp"
#include "rules.hpp"
#include "server.hpp"
#include "store.hpp"
#include "streams.hpp"
#include "tokens.hpp"
#include "tree_db.hpp"

namespace cloud {

struct Service {
    ~Service() {
        if (streams) streams->stop();  // its thread reads the store and the rules, which go first
    }
    ServerOptions options;
    std::unique_ptr<AnswerCache> answers;  // small plain reads; before store, whose writer voids it
    std::unique_ptr<Streams> streams;      // event streams; before store, whose writer feeds them
    std::unique_ptr<Store> store;
    std::unique_ptr<TreeDb> tree;
    std::unique_ptr<TokenSigner> signer;
    std::unique_ptr<AdminToken> admin;  // its bearer passes every rule and limit
    std::unique_ptr<Accounts> accounts;
    PushIds pushIds;
    std::unique_ptr<RateLimit> signUps;  // per client address
    std::unique_ptr<RateLimit> allSignUps;  // of all addresses together (one bucket, key "")
    std::unique_ptr<InFlightLimit> userWrites;  // writes in flight per user (see ServerOptions)
    std::unique_ptr<rules::Gate> rules;  // the security rules; none: every request may read and write
};

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

// Which handler answers a request: the first route whose method matches and whose path (decoded,
// without the query) is the route's path, or any path for a route added without one.
class Router {
public:
    void add(std::string method, std::string path, Handler handler);  // one exact path
    void addAny(std::string method, Handler handler);                 // every path
    // Every path that is one segment ("/x", whatever x is) followed by tail ("/v1/token").
    void addAfterFirstSegment(std::string method, std::string tail, Handler handler);
    const Handler* find(const httplib::Request& req) const;           // nullptr when none matches

private:
    struct Route {
        std::string method;
        std::optional<std::string> path;
        Handler handler;
        bool afterFirstSegment = false;  // path is the tail after a first segment
    };
    std::vector<Route> routes_;
};

// /v1/accounts:signUp, /v1/accounts:lookup, /v1/token, also after a first path segment (the form a
// client library uses for a local emulator: the service's host name, then the path).
void addSignInRoutes(Router& routes, Service& service);
void addDatabaseRoutes(Router& routes, Service& service);  // everything else: <path>.json
// Whether a request is a database write to answer through writeLater(), so that it need not wait
// on a thread of its own while it commits: one with a small body that is read as it is.
bool answersLater(const Service& service, const httplib::Request& req);
// The write route's answer to req without waiting for the commit: req is checked and its write
// queued on the calling thread (under security rules, once it holds the paths it needs, perhaps on
// the rules' own thread); respond gets the answer, on the writer's thread once it is committed (or
// at once when req is refused). req must stay valid until then.
void writeLater(Service& service, const httplib::Request& req, http::Respond respond);

// Answers 200 when the write route would take req (the token, the body, the security rules on the
// tree as it is now), else with the refusal the route would give; nothing is written.
void judgeWrite(Service& s, const httplib::Request& req, httplib::Response& res);

// A subscription of the database path of req for sink, as a GET of it with Accept: text/event-stream
// would be made (its token, query parameters and shallow; judged by the rules as that read). status
// is 200 with the subscription made, else the REST refusal (error: its body) and none.
struct Subscribed {
    Streams::Subscription subscription;
    int status = 0;
    std::string error;
    bool unindexed = false;  // a query by a child the rules do not index: the whole value is followed
};
Subscribed subscribeAs(Service& s, const httplib::Request& req, std::shared_ptr<StreamSink> sink);

// The per-user bounds on a database write with token (its auth parameter or Bearer token; "" for
// none) from the client address remote, for REST and the WebSocket alike: a refusal (status 429,
// message, Retry-After), or the hold that counts it in flight until its answer is ready (none
// when !inFlight: the write is only looked at) and the largest body it may have (maxBodyBytes,
// tooLarge; 0: only the server's limit). The admin credential is held to neither.
http::Admission admitUserWrite(Service& s, const std::string& token, const std::string& remote, bool inFlight = true);

// Sets a JSON answer with its status.
void answerJson(httplib::Response& res, int status, std::string_view json);
std::int64_t nowSeconds();
std::int64_t nowMillis();
// The token a request carries: its auth parameter, else the token of an "Authorization: Bearer"
// header (what a web page or a metrics scraper sends, keeping it out of the URL); "" for none.
std::string requestToken(const httplib::Request& req);
// The token of an Authorization header's value "Bearer TOKEN" (the scheme in any case); "" for another.
std::string bearerToken(std::string_view header);
// The request's path as sent, without the query (which may carry a token), fit for one log line.
std::string loggablePath(const httplib::Request& req);

}  // namespace cloud
