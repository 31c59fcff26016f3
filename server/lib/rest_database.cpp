// The realtime-database REST interface on <path>.json, answered the way the hosted service answers.

#include <spdlog/spdlog.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "crypto.hpp"
#include "rules.hpp"
#include "service.hpp"
#include "write_values.hpp"

namespace cloud {

namespace {

constexpr std::string_view kSuffix = ".json";
constexpr std::size_t kStreamChildren = 1000;  // a GET of an object with this many children is streamed
constexpr std::size_t kLaterBodyBytes = 64 << 10;  // larger write bodies are parsed on the blocking pool
constexpr int kIncrementAttempts = 100;  // a write with increments is planned again when another came between

void answerError(httplib::Response& res, int status, std::string_view message) {
    answerJson(res, status, nlohmann::json{{"error", message}}.dump());
}

// 200 with the text (laid out for reading with print=pretty), or 204 and no body when the client
// asked for print=silent.
void answer(const httplib::Request& req, httplib::Response& res, const std::string& json) {
    const std::string print = req.get_param_value("print");
    if (print == "silent") {
        res.status = 204;
        return;
    }
    answerJson(res, 200, print == "pretty" ? prettyJson(json) : json);
}

// The hosted service's answer when a request may not go on for want of rights.
constexpr std::string_view kPermissionDenied = R"({"error" : "Permission denied"})";

using Uid = std::optional<std::string>;  // the signed-in caller; none for a request without a token

// Who sends a request: a signed-in user (uid), nobody (no token), or the bearer of the admin
// credential, whom no security rule holds back.
struct Caller {
    Uid uid;
    bool admin = false;
    std::optional<std::int64_t> expiresAt;  // when the caller's token expires (seconds since 1970)
};

// False (with the answer set) when the request may not go on: a token that is not valid. A request
// without one goes on as nobody's: under --require-auth the security rules (the shipped ones unless
// others are named) decide what nobody may do, as they do for a rules file given with --rules, so
// what they leave open to all (GameStats) is readable without a token.
bool authorize(Service& s, const httplib::Request& req, httplib::Response& res, Caller& caller) {
    const std::string token = requestToken(req);  // the auth parameter, else a Bearer header
    if (token.empty()) {  // "auth=" with nothing counts as no token
        if (!s.options.requireAuth || s.rules) return true;
        answerJson(res, 401, kPermissionDenied);  // tokens required and no rules to judge by (never at start)
        return false;
    }
    if (s.admin && s.admin->matches(token)) {
        caller.admin = true;
        return true;
    }
    auto check = s.signer->verify(token, nowSeconds());
    switch (check.verdict) {
        case TokenSigner::Verdict::valid:
            caller.uid = std::move(check.uid);
            caller.expiresAt = check.expiresAt;
            return true;
        case TokenSigner::Verdict::expired:
            answerError(res, 401, "Auth token is expired");
            return false;
        case TokenSigner::Verdict::malformed:
            break;
    }
    answerError(res, 401, "Could not parse auth token.");
    return false;
}

// Whether the security rules judge the caller's requests: not without a rules document, nor for the
// admin credential.
bool underRules(const Service& s, const Caller& caller) {
    return s.rules && !caller.admin;
}

// The security rules' refusal: 401 without a token, 403 for a signed-in caller.
void refuse(httplib::Response& res, const Caller& caller) {
    answerJson(res, caller.uid ? 403 : 401, kPermissionDenied);
}

// Runs apply() when the security rules (if any) allow the writes; false, with the refusal answered
// and nothing stored, when they do not.
bool permitted(Service& s, const Caller& caller, httplib::Response& res, const std::vector<rules::Write>& writes,
               std::int64_t now, const std::function<void()>& apply) {
    if (!underRules(s, caller)) {
        apply();
        return true;
    }
    if (s.rules->write(caller.uid, writes, apply, static_cast<double>(now))) return true;
    refuse(res, caller);
    return false;
}

// The hosted service's answer to a query ordered by a child path that the rules do not index at
// path, naming what to add: {"error" : "Index not defined, add ".indexOn": "CHILD", for path "/PATH",
// to the rules"} (quotes escaped).
void answerNoIndex(httplib::Response& res, const tree::Path& path, const tree::Path& child) {
    auto join = [](const tree::Path& p) {
        std::string out;
        for (const std::string& k : p) out += (out.empty() ? "" : "/") + k;
        return out;
    };
    std::string message = "Index not defined, add \".indexOn\": \"" + join(child) + "\", for path \"/" +
                          join(path) + "\", to the rules";
    answerJson(res, 400, "{\"error\" : " + nlohmann::json(message).dump() + "}");
}

// What a subscription of path follows for caller: the request's query (or shallow), judged by the
// rules as a read of path, ended when the caller's token does.
Watch watchOf(Service& s, const httplib::Request& req, const Caller& caller, const tree::Path& path) {
    Watch watch;
    watch.path = path;
    watch.query = query::parse(req);
    watch.shallow = !watch.query && req.get_param_value("shallow") == "true";  // a query takes it itself
    if (underRules(s, caller))
        watch.judge = [gate = s.rules.get(), uid = caller.uid, path] { return gate->judgeRead(uid, path); };
    watch.expiresAt = caller.expiresAt;
    return watch;
}

// Whether the watch's query orders by a child the rules index nowhere at its path.
bool unindexed(const Service& s, const Watch& watch) {
    return s.rules && watch.query && watch.query->order == query::Query::Order::child &&
           !s.rules->indexed(watch.path, watch.query->child);
}

// An event stream of path (see Streams), open until the client closes it, the rules ending it when
// they no longer let the caller read there, and the caller's token when it expires.
void stream(Service& s, const httplib::Request& req, httplib::Response& res, const Caller& caller,
            const tree::Path& path) {
    static const std::set<std::string, std::less<>> kTaken = {"auth",   "orderBy", "limitToFirst", "limitToLast",
                                                              "startAt", "endAt",   "equalTo",      "shallow"};
    for (const auto& [name, value] : req.params)
        if (!kTaken.contains(name)) throw BadRequest(name + " is not supported on streams");
    Watch watch = watchOf(s, req, caller, path);
    if (unindexed(s, watch)) return answerNoIndex(res, path, watch.query->child);
    std::shared_ptr<http::Outbox> out;
    try {
        out = s.streams->openEventStream(*s.store, *s.tree, std::move(watch));
    } catch (const ReadRefused&) {
        return refuse(res, caller);
    }
    res.status = 200;
    res.set_header("Content-Type", "text/event-stream");
    res.set_header("Cache-Control", "no-cache");
    http::answerWith(res, std::move(out));
}

// The ETag of a value: a hash of its answer text, which is canonical (one text for one value: members
// in a fixed order, no spaces). "null" has one of its own like any other value.
std::string etagOf(std::string_view text) {
    return crypto::base64UrlEncode(crypto::sha256(text));
}

bool asksForEtag(const httplib::Request& req) {
    return req.get_header_value("X-Firebase-ETag") == "true";
}

// The if-match header's ETag (quotes around it allowed), or none without the header. Throws
// BadRequest for one that no ETag of this server can be, and on a method that takes none.
std::optional<std::string> ifMatchOf(const httplib::Request& req) {
    if (!req.has_header("if-match")) return std::nullopt;
    if (req.method != "PUT" && req.method != "DELETE")
        throw BadRequest("if-match is taken by PUT and DELETE only");
    const std::string header = req.get_header_value("if-match");
    std::string_view tag = header;
    while (!tag.empty() && (tag.front() == ' ' || tag.front() == '\t')) tag.remove_prefix(1);
    while (!tag.empty() && (tag.back() == ' ' || tag.back() == '\t')) tag.remove_suffix(1);
    if (tag.size() >= 2 && tag.front() == '"' && tag.back() == '"') tag = tag.substr(1, tag.size() - 2);
    std::string bytes;
    if (tag.size() != 43 || !crypto::base64UrlDecode(tag, bytes))
        throw BadRequest("Invalid if-match header: expected an ETag given by this server");
    return std::string(tag);
}

void get(Service& s, const httplib::Request& req, httplib::Response& res, const Caller& caller,
         const tree::Path& path) {
    ifMatchOf(req);  // refused on a read
    // The export form shows priorities beside the values; no priority is kept here, so it is the
    // values as they stand.
    if (req.has_param("format") && req.get_param_value("format") != "export")
        throw BadRequest("format must be export");
    if (req.method == "GET" && req.get_header_value("Accept").find("text/event-stream") != std::string::npos)
        return stream(s, req, res, caller, path);
    if (underRules(s, caller) && !s.rules->read(caller.uid, path)) return refuse(res, caller);
    if (asksForEtag(req)) {
        // The ETag is that of the value itself: not of a part a query or shallow picks.
        if (query::parse(req) || req.has_param("shallow"))
            throw BadRequest("X-Firebase-ETag is not supported with query parameters or shallow");
        std::string text = s.tree->get(path);
        res.set_header("ETag", etagOf(text));
        return answer(req, res, text);
    }
    if (auto q = query::parse(req)) {
        // Under a rules document, as at the hosted service, ordering by a child needs an index
        // there; "$key" and "$value" need none. Without rules no query needs one.
        if (s.rules && q->order == query::Query::Order::child && !s.rules->indexed(path, q->child))
            return answerNoIndex(res, path, q->child);
        return answer(req, res, s.tree->query(path, *q));
    }
    const bool shallow = req.get_param_value("shallow") == "true";
    // A large object is written out as it is read, so its answer is never held whole (HTTP/1.1 only:
    // the pieces go out chunked).
    if (req.method == "GET" && req.version != "HTTP/1.0" && !req.has_param("print")) {
        // A plain read (no parameter but the token, already checked) may be answered from the
        // answers kept since the last write that touched its path.
        const bool plain = s.answers && std::all_of(req.params.begin(), req.params.end(),
                                                     [](const auto& p) { return p.first == "auth"; });
        std::string key;
        AnswerCache::Ticket ticket = 0;
        if (plain) {
            key = tree::storageKey(path);
            std::string kept;
            if (s.answers->find(key, kept, ticket)) return answerJson(res, 200, kept);
        }
        TreeDb::Answer read = s.tree->read(path, kStreamChildren, shallow);
        if (!read.stream) {
            if (plain) s.answers->fill(key, read.text, ticket);
            return answerJson(res, 200, read.text);
        }
        res.status = 200;
        res.set_chunked_content_provider("application/json; charset=utf-8",
                                         [stream = std::shared_ptr<TreeDb::Pieces>(std::move(read.stream))](
                                             std::size_t, httplib::DataSink& sink) {
                                             std::string piece;
                                             bool more = stream->next(piece);
                                             sink.write(piece.data(), piece.size());
                                             if (!more) sink.done();
                                             return true;
                                         });
        return;
    }
    answer(req, res, s.tree->get(path, shallow));
}

// A write: the changes it makes and the answer it gives once they are stored.
struct Plan {
    std::vector<TreeDb::Change> changes;
    std::string answer;
    std::shared_ptr<const TreeDb::Prepared> prepared;  // the changes worked out already, if they are
    // The request's time: every server timestamp it writes, and the rules' now while it is judged.
    std::int64_t now = nowMillis();
    bool conditional = false;                          // sent with if-match (its condition is in prepared)
    bool showCurrent = true;  // a failed condition's answer may show the current value (the caller may read it)
    std::vector<Increment> increments;  // the write's increments, worked out from the values stored then
};

// The plan's changes as the rules judge them (they refer into the plan, which must outlive them).
std::vector<rules::Write> writesOf(const Plan& plan) {
    std::vector<rules::Write> writes;
    writes.reserve(plan.changes.size());
    for (const TreeDb::Change& c : plan.changes) writes.push_back({c.first, c.second});
    return writes;
}

// Works out the increments in the values of a write (each with the path it is written at) from the
// values stored now; the write is made conditional on them (addIncrementCheck) and planned again
// when another write changed one of them before it landed.
void resolveIncrements(Service& s, Plan& plan, const std::vector<std::pair<tree::Path, nlohmann::json*>>& values) {
    for (const auto& [at, value] : values) {
        std::vector<Increment> found = findIncrements(*value, at);
        for (Increment& i : found) i.stored = s.tree->get(i.path);
        applyIncrements(*value, at, found);
        plan.increments.insert(plan.increments.end(), found.begin(), found.end());
    }
}

void addIncrementCheck(Plan& plan) {
    if (plan.increments.empty()) return;
    if (plan.conditional) throw BadRequest("if-match cannot be sent with an increment");
    auto prepared = plan.prepared ? std::make_shared<TreeDb::Prepared>(*plan.prepared) : TreeDb::prepare(plan.changes);
    std::vector<std::pair<std::string, std::string>> expected;
    for (const Increment& i : plan.increments) expected.emplace_back(tree::storageKey(i.path), i.stored);
    prepared->check = [expected = std::move(expected)](const std::function<std::string(const std::string&)>& read) {
        return std::all_of(expected.begin(), expected.end(), [&read](const auto& e) { return read(e.first) == e.second; });
    };
    plan.prepared = std::move(prepared);
}

// Parses, bounds and normalizes a body to be written at path: its priorities dropped, its
// increments and other server values resolved.
nlohmann::json bodyFor(Service& s, Plan& plan, const httplib::Request& req, const tree::Path& path) {
    nlohmann::json value = tree::parseBody(req.body, tree::kMaxDepth - path.size());
    dropPriorities(value);
    resolveIncrements(s, plan, {{path, &value}});
    tree::resolveServerValues(value, plan.now);
    tree::normalize(value);
    return value;
}

// Makes the plan's write conditional on the ETag of the value at path, when the request sends one
// (PUT and DELETE only).
void addCondition(Plan& plan, const httplib::Request& req) {
    std::optional<std::string> tag = ifMatchOf(req);
    if (!tag) return;
    auto prepared = plan.prepared ? std::make_shared<TreeDb::Prepared>(*plan.prepared) : TreeDb::prepare(plan.changes);
    prepared->condition = [tag = std::move(*tag)](const std::string& current) {
        return crypto::equalConstantTime(etagOf(current), tag);
    };
    plan.prepared = std::move(prepared);
    plan.conditional = true;
}
using Planner = Plan (*)(Service&, const httplib::Request&, const tree::Path&);

Plan put(Service& s, const httplib::Request& req, const tree::Path& path) {
    Plan plan;
    ifMatchOf(req);  // a malformed one is refused before the body is read
    nlohmann::json value = bodyFor(s, plan, req, path);
    // Flattened once: the answer is the value as stored, rendered from the rows that are stored.
    std::vector<tree::Row> rows = tree::flatten(value);
    plan.answer = tree::render(rows);
    plan.prepared = TreeDb::prepare(path, std::move(rows));
    plan.changes.emplace_back(path, std::move(value));
    addCondition(plan, req);
    addIncrementCheck(plan);
    return plan;
}

Plan post(Service& s, const httplib::Request& req, const tree::Path& at) {
    if (at.size() >= tree::kMaxDepth) throw BadRequest("Invalid path: deeper than 32 levels");
    ifMatchOf(req);
    Plan plan;
    std::string id = s.pushIds.next();
    tree::Path path = at;
    path.push_back(id);
    nlohmann::json value = bodyFor(s, plan, req, path);
    plan.changes.emplace_back(std::move(path), std::move(value));
    plan.answer = nlohmann::json{{"name", id}}.dump();
    addIncrementCheck(plan);
    return plan;
}

Plan patch(Service& s, const httplib::Request& req, const tree::Path& path) {
    ifMatchOf(req);
    Plan plan;
    nlohmann::json body = tree::parseBody(req.body, tree::kMaxDepth - path.size());
    if (!body.is_object()) throw BadRequest("Invalid data; couldn't parse JSON object.");
    // Each member's full path, in the body's order.
    std::vector<std::pair<tree::Path, nlohmann::json*>> values;
    for (auto& [key, child] : body.items()) {
        dropPriorities(child);
        tree::Path full = path;
        tree::Path relative = tree::splitPath(key);
        full.insert(full.end(), relative.begin(), relative.end());
        values.emplace_back(std::move(full), &child);
    }
    resolveIncrements(s, plan, values);
    tree::resolveServerValues(body, plan.now);  // the answer echoes the values written
    std::vector<TreeDb::Change>& changes = plan.changes;
    for (auto& [full, child] : values) {
        if (full.size() == path.size()) throw BadRequest("Invalid data: an update key names no path");
        if (full.size() + tree::nesting(*child) > tree::kMaxDepth)
            throw BadRequest("Invalid data: deeper than 32 levels");
        nlohmann::json value = *child;
        tree::normalize(value);
        changes.emplace_back(std::move(full), std::move(value));
    }
    plan.answer = body.dump();
    plan.prepared = TreeDb::prepare(changes, true);
    addIncrementCheck(plan);
    return plan;
}

Plan remove(Service&, const httplib::Request& req, const tree::Path& path) {
    Plan plan;
    plan.changes.emplace_back(path, nullptr);
    plan.answer = "null";
    addCondition(plan, req);
    return plan;
}

// The answer to a write once it is stored; a conditional one also names the new value's ETag.
void answerWritten(const httplib::Request& req, httplib::Response& res, const Plan& plan) {
    if (plan.conditional) res.set_header("ETag", etagOf(plan.answer));
    answer(req, res, plan.answer);
}

// Whether the answer to a failed condition may show the current value: only to a caller the rules
// let read it. Judged before the write is queued (its answer is given on the store's thread).
void judgeShowCurrent(Service& s, const Caller& caller, const tree::Path& path, Plan& plan) {
    if (plan.conditional && underRules(s, caller)) plan.showCurrent = s.rules->read(caller.uid, path);
}

// A conditional write whose ETag was not the current value's: 412 with that value and its ETag, as
// a read would give them. A caller the rules do not let read the path is told no more than that.
void answerConditionFailed(httplib::Response& res, const Plan& plan, const ConditionFailed& failed) {
    if (!plan.showCurrent)
        return answerError(res, 412, "The value has changed (it cannot be shown: the rules refuse its read)");
    res.set_header("ETag", etagOf(failed.current()));
    answerJson(res, 412, failed.current());
}

void storeFailure(const httplib::Request& req, httplib::Response& res, const std::exception& e) {
    spdlog::error("store failure on {} {}: {}", req.method, loggablePath(req), e.what());
    answerError(res, 500, "Internal error: the store could not complete the request");
}

// Checks the path and the token, then runs act(caller, path); a BadRequest it throws answers 400,
// any other failure 500.
template <class Act>
void serve(Service& s, const httplib::Request& req, httplib::Response& res, Act act) {
    // The raw target, so a %2F inside a key stays part of that key (and is refused with it).
    std::string_view target = req.target;
    target = target.substr(0, target.find('?'));
    if (target.size() < kSuffix.size() || target.substr(target.size() - kSuffix.size()) != kSuffix)
        return answerError(res, 404, "Not found: database paths end in .json");
    Caller caller;
    if (!authorize(s, req, res, caller)) return;
    try {
        act(caller, tree::parseUrlPath(target.substr(0, target.size() - kSuffix.size())));
    } catch (const BadRequest& e) {
        answerError(res, 400, e.what());
    } catch (const DamagedData& e) {  // logged where it was found
        answerError(res, 500, std::string("Internal error: ") + e.what());
    } catch (const std::exception& e) {
        storeFailure(req, res, e);
    }
}

// A write that waits for its commit, judged by the security rules if there are any.
Handler writeRoute(Service& s, Planner plan) {
    return [&s, plan](const httplib::Request& req, httplib::Response& res) {
        serve(s, req, res, [&](const Caller& caller, const tree::Path& path) {
            for (int attempt = 1;; ++attempt) {
                Plan p = plan(s, req, path);
                judgeShowCurrent(s, caller, path, p);
                try {
                    if (!permitted(s, caller, res, writesOf(p), p.now, [&] {
                            p.prepared ? s.tree->update(p.prepared) : s.tree->update(p.changes);
                        }))
                        return;
                } catch (const ConditionFailed& failed) {
                    // An increment whose value another write changed meanwhile: worked out again (and
                    // judged again) on the value that write left.
                    if (!p.increments.empty() && attempt < kIncrementAttempts) continue;
                    if (!p.increments.empty()) {
                        res.set_header("Retry-After", "1");
                        return answerError(res, 503, "Service unavailable: too many writes at once to these values");
                    }
                    return answerConditionFailed(res, p, failed);
                }
                return answerWritten(req, res, p);
            }
        });
    };
}

Planner plannerOf(std::string_view method) {
    if (method == "PUT") return put;
    if (method == "POST") return post;
    if (method == "PATCH") return patch;
    if (method == "DELETE") return remove;
    return nullptr;
}

}  // namespace

void addDatabaseRoutes(Router& routes, Service& service) {
    // Any path, including ones whose decoded form holds a line break (refused later, with a 400).
    auto read = [&service](const httplib::Request& req, httplib::Response& res) {
        serve(service, req, res,
              [&](const Caller& caller, const tree::Path& path) { get(service, req, res, caller, path); });
    };
    routes.addAny("GET", read);
    routes.addAny("HEAD", read);
    for (const char* method : {"PUT", "POST", "PATCH", "DELETE"})
        routes.addAny(method, writeRoute(service, plannerOf(method)));
}

bool answersLater(const Service&, const httplib::Request& req) {
    // Nothing needs a thread of its own while a write commits: under security rules the paths a
    // granted write holds are let go when it has landed. The body is read on the connection's loop,
    // so only a small one that needs no inflating. Only database paths (the sign-in calls, also
    // POSTs, have paths of their own).
    std::string_view target = req.target;
    target = target.substr(0, target.find('?'));
    // A body with an increment is planned again when another write came between: on the pool.
    return plannerOf(req.method) && target.ends_with(kSuffix) && req.body.size() <= kLaterBodyBytes &&
           !req.has_header("Content-Encoding") && req.body.find("increment") == std::string::npos &&
           req.body.find("\\u") == std::string::npos;  // ... also one spelt with escapes
}

void judgeWrite(Service& s, const httplib::Request& req, httplib::Response& res) {
    serve(s, req, res, [&](const Caller& caller, const tree::Path& path) {
        Planner planner = plannerOf(req.method);
        if (!planner) throw BadRequest("Method " + req.method + " writes nothing");
        Plan p = planner(s, req, path);
        if (permitted(s, caller, res, writesOf(p), p.now, [] {})) answerJson(res, 200, "null");
    });
}

Subscribed subscribeAs(Service& s, const httplib::Request& req, std::shared_ptr<StreamSink> sink) {
    Subscribed out;
    httplib::Response res;
    serve(s, req, res, [&](const Caller& caller, const tree::Path& path) {
        Watch watch = watchOf(s, req, caller, path);
        // A query ordered by a child the rules index nowhere there follows the whole value.
        if (unindexed(s, watch)) {
            watch.query.reset();
            out.unindexed = true;
        }
        try {
            out.subscription = s.streams->subscribe(*s.store, *s.tree, std::move(watch), std::move(sink));
            res.status = 200;
        } catch (const ReadRefused&) {
            refuse(res, caller);
        }
    });
    out.status = res.status;
    if (res.status != 200) out.error = res.body;
    return out;
}

namespace {

// Queues a planned write; respond gets its answer once it is committed, or the failure. Calls
// landed() first in either case.
void queueWrite(Service& s, const httplib::Request& req, const http::Respond& respond,
                std::shared_ptr<Plan> plan, std::function<void()> landed) {
    try {
        auto prepared = plan->prepared ? plan->prepared : TreeDb::prepare(plan->changes);
        s.tree->updateThen(std::move(prepared), [&req, respond, plan, landed](std::exception_ptr error) {
            if (landed) landed();
            httplib::Response done;
            try {
                if (error) std::rethrow_exception(error);
                answerWritten(req, done, *plan);
            } catch (const ConditionFailed& failed) {
                answerConditionFailed(done, *plan, failed);
            } catch (const std::exception& e) {
                storeFailure(req, done, e);
            }
            respond(std::move(done));
        });
    } catch (...) {  // refused before anything was queued
        if (landed) landed();
        httplib::Response res;
        try {
            throw;
        } catch (const BadRequest& e) {
            answerError(res, 400, e.what());
        } catch (const std::exception& e) {
            storeFailure(req, res, e);
        }
        respond(std::move(res));
    }
}

}  // namespace

void writeLater(Service& s, const httplib::Request& req, http::Respond respond) {
    httplib::Response res;
    bool taken = false;
    serve(s, req, res, [&](const Caller& caller, const tree::Path& path) {
        auto plan = std::make_shared<Plan>(plannerOf(req.method)(s, req, path));
        judgeShowCurrent(s, caller, path, *plan);
        taken = true;
        if (!underRules(s, caller)) return queueWrite(s, req, respond, std::move(plan), nullptr);
        // Judged now, and queued once it holds what it needs: the claim is let go when the write has
        // landed, so the next write there is judged on the tree it leaves.
        struct Judged {
            std::shared_ptr<Plan> plan;
            std::vector<rules::Write> writes;
        };
        auto judged = std::make_shared<Judged>();
        judged->plan = plan;
        judged->writes = writesOf(*plan);
        s.rules->writeThen(
            caller.uid, judged->writes,
            [&s, &req, respond, judged](rules::Gate::Release release) {
                queueWrite(s, req, respond, judged->plan, std::move(release));
            },
            [&req, respond, caller, judged](std::exception_ptr error) {
                httplib::Response refused;
                if (!error) {
                    refuse(refused, caller);
                } else {
                    try {
                        std::rethrow_exception(error);
                    } catch (const std::exception& e) {
                        storeFailure(req, refused, e);
                    } catch (...) {
                        storeFailure(req, refused, std::runtime_error("unknown failure"));
                    }
                }
                respond(std::move(refused));
            },
            static_cast<double>(plan->now));
    });
    if (!taken) respond(std::move(res));
}

}  // namespace cloud
