/*
 * Signs a device profile in as an anonymous user over HTTP and hands each caller a pending result.
 * A sign-in loads the kept session: a readable one goes to refresh, a missing or unreadable one to
 * signUp. Both take a good answer through adopt, which saves the session and sets the ID token,
 * and then finish, which completes the pending result. Core guards its state with one mutex,
 * released before requests are sent or completions run.
 */
#include "platform/auth/sign_in.hpp"

#include <charconv>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/auth/session_file.hpp"
#include "platform/engine/log.hpp"
#include "platform/http/url.hpp"

namespace auth {

// ---- PendingSignIn ----

struct PendingSignIn::State {
    mutable std::mutex mutex;
    std::optional<SignInResult> result;
    std::vector<SignInCompletion> completions;

    // Sets the result once; false when there already was one (a later answer after a cancel).
    bool complete(SignInResult r) {
        // The completions are moved out under the lock and run after it: one that calls isDone,
        // result or ContinueWith on this result would otherwise lock the same mutex twice.
        std::vector<SignInCompletion> run;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (result) return false;
            result = r;
            run.swap(completions);
        }
        for (auto& c : run) c(r);
        return true;
    }
};

PendingSignIn::PendingSignIn(std::shared_ptr<State> state) : state_(std::move(state)) {}

void PendingSignIn::ContinueWith(SignInCompletion completion) {
    if (!completion) return;
    std::unique_lock<std::mutex> lock(state_->mutex);
    if (!state_->result) {
        state_->completions.push_back(std::move(completion));
        return;
    }
    // Already done: the completion runs at once on the calling thread, with the lock released so
    // that it may use this result again.
    SignInResult r = *state_->result;
    lock.unlock();
    completion(r);
}

bool PendingSignIn::isDone() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->result.has_value();
}

std::optional<SignInResult> PendingSignIn::result() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->result;
}

// ---- SignIn ----

namespace {

using Pending = std::shared_ptr<PendingSignIn::State>;
using Clock = std::chrono::steady_clock;

constexpr long kDefaultLifetimeSeconds = 3600;

SignInResult failed(std::string error) {
    return SignInResult{SignInResult::Status::Failed, std::move(error), {}};
}

// The text member name of json, or "" when it is missing or not text.
std::string textMember(const nlohmann::json& json, const char* name) {
    // A body that could not be parsed arrives here as a discarded value, in which find yields end;
    // it reads as "" and the callers report an incomplete answer.
    auto it = json.find(name);
    return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Token lifetime in seconds: the service sends it as text ("3600"), some as a number.
long lifetimeMember(const nlohmann::json& json, const char* name) {
    auto it = json.find(name);
    if (it == json.end()) return kDefaultLifetimeSeconds;
    if (it->is_number_integer() && it->get<long>() > 0) return it->get<long>();
    if (it->is_string()) {
        const std::string& s = it->get_ref<const std::string&>();
        long v = 0;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        // Only a positive number that fills the whole text counts: "1800" gives 1800, while
        // "1800s", "0" and "-5" fall through to the default of 3600.
        if (ec == std::errc() && end == s.data() + s.size() && v > 0) return v;
    }
    return kDefaultLifetimeSeconds;
}

// True when a failure text ("HTTP 400: INVALID_REFRESH_TOKEN") says the kept session is no longer
// valid at the service, as opposed to the service not being reachable or failing.
bool refusesSession(const std::string& error) {
    // "HTTP 400: TOKEN_EXPIRED : details" passes this prefix test, loses everything up to the
    // first ": ", and is cut at the next blank to "TOKEN_EXPIRED", a refusal. "HTTP 503: ..."
    // stops here and counts as an ordinary failure.
    if (error.rfind("HTTP 4", 0) != 0) return false;
    auto colon = error.find(": ");
    if (colon == std::string::npos) return false;
    std::string code = error.substr(colon + 2);
    code = code.substr(0, code.find_first_of(" :"));
    return code == "INVALID_REFRESH_TOKEN" || code == "USER_NOT_FOUND" || code == "TOKEN_EXPIRED";
}

}  // namespace

// Request callbacks hold a shared_ptr to Core, so it can outlive SignIn; the client is held by
// reference only and must outlive both.
struct SignIn::Core : std::enable_shared_from_this<SignIn::Core> {
    Core(http::Client& c, SignInOptions o) : client(c), options(std::move(o)) {
        // One base can serve both requests. Either base must end with "/", since "v1/..." is
        // appended to it directly.
        if (options.tokenBase.empty()) options.tokenBase = options.signUpBase;
    }

    http::Client& client;
    SignInOptions options;

    mutable std::mutex mutex;
    Session session;                                        // current user; refresh token is secret
    std::optional<Clock::time_point> expiry;                // of the ID token set on the client
    Pending signingIn;                                      // the sign-in on its way, if any
    std::vector<std::weak_ptr<PendingSignIn::State>> open;  // for cancel()

    std::filesystem::path file() const { return options.profileDir / "session.json"; }

    // A new pending result, remembered for cancel(). Call with mutex held.
    Pending makePendingLocked() {
        auto p = std::make_shared<PendingSignIn::State>();
        // Results that nobody holds any more are dropped here; otherwise the list would grow by
        // one entry with each token refresh.
        std::erase_if(open, [](const auto& w) { return w.expired(); });
        open.push_back(p);
        return p;
    }

    // POST to url?key=<API key>.
    void post(std::string url, std::string body, std::string type, http::DoneCallback done,
              http::FailCallback fail) {
        http::Request r{http::Method::Post,     std::move(url),
                        std::move(body),        std::move(type),
                        http::Delivery::Worker, "key=" + http::encodeComponent(options.apiKey)};
        client.send(std::move(r), std::move(done), std::move(fail));
    }

    // Takes on a session the service has just confirmed: keeps it in the file, sets the ID token.
    void adopt(const Session& s, const std::string& idToken, long lifetimeSeconds) {
        // A failed save is only logged: the sign-in stands for this run, but the next start finds
        // whatever the file held before.
        try {
            saveSession(file(), s);
        } catch (const std::exception& e) {
            engine::log::errorf("sign-in: could not keep the session: {}", e.what());
        }
        client.setAuthToken(idToken);
        std::lock_guard<std::mutex> lock(mutex);
        session = s;
        // Counted on the steady clock, so a change of the device's date or time does not move the
        // expiry.
        expiry = Clock::now() + std::chrono::seconds(lifetimeSeconds);
    }

    void finish(const Pending& p, SignInResult r) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Only the sign-in that still holds the slot frees it: after a cancel, a newer one may
            // be there when the old answer arrives. It is freed before the completions run, so one
            // of them can start a fresh sign-in.
            if (signingIn == p) signingIn.reset();
        }
        p->complete(std::move(r));
    }

    void signUp(const Pending& p) {
        auto self = shared_from_this();
        post(
            options.signUpBase + "v1/accounts:signUp", R"({"returnSecureToken":true})", "application/json",
            [self, p](const http::Response& response) {
                auto json = nlohmann::json::parse(response.body, nullptr, false);
                Session s{textMember(json, "localId"), textMember(json, "refreshToken")};
                std::string idToken = textMember(json, "idToken");
                if (s.userId.empty() || s.refreshToken.empty() || idToken.empty()) {
                    return self->finish(p, failed("sign-up answer without user id or tokens"));
                }
                // adopt comes before finish, so the completions already find the user ID, the
                // expiry and the client's token in place.
                self->adopt(s, idToken, lifetimeMember(json, "expiresIn"));
                engine::log::infof("sign-in: signed up a new anonymous user {}", s.userId);
                self->finish(p, SignInResult{SignInResult::Status::Succeeded, {}, User{"", s.userId}});
            },
            [self, p](const std::string& error) { self->finish(p, failed("sign-up failed: " + error)); });
    }

    // Refreshes the token of kept. A refusal by the service ends Refused and leaves the file alone.
    void refresh(const Pending& p, const Session& kept) {
        auto self = shared_from_this();
        post(
            options.tokenBase + "v1/token",
            "grant_type=refresh_token&refresh_token=" + http::encodeComponent(kept.refreshToken),
            "application/x-www-form-urlencoded",
            [self, p, kept](const http::Response& response) {
                auto json = nlohmann::json::parse(response.body, nullptr, false);
                Session s{textMember(json, "user_id"), textMember(json, "refresh_token")};
                std::string idToken = textMember(json, "id_token");
                // An answer without a new refresh token leaves the kept one in use; saving an
                // empty one would lose the session.
                if (s.refreshToken.empty()) s.refreshToken = kept.refreshToken;
                if (s.userId.empty() || idToken.empty()) {
                    return self->finish(p, failed("token answer without user id or ID token"));
                }
                if (s.userId != kept.userId) {
                    engine::log::warnf("sign-in: the kept session of user {} now signs in as user {}",
                                       kept.userId, s.userId);
                }
                self->adopt(s, idToken, lifetimeMember(json, "expires_in"));
                engine::log::infof("sign-in: signed in again as user {}", s.userId);
                self->finish(p, SignInResult{SignInResult::Status::Succeeded, {}, User{"", s.userId}});
            },
            [self, p, kept](const std::string& error) {
                // Failed leaves room to try the same session again; Refused tells the caller that
                // only a new account will help. In both cases the session file stays as it was.
                if (!refusesSession(error)) return self->finish(p, failed("token refresh failed: " + error));
                engine::log::warnf(
                    "sign-in: the service refused the kept session of user {} ({}); the session is kept "
                    "until the player starts a new account",
                    kept.userId, error);
                self->finish(p, SignInResult{SignInResult::Status::Refused,
                                             "the cloud does not know this account", {}});
            });
    }

    // The player gave up the kept account: keep its file aside, then make a new user.
    void replaceKept(const Pending& p) {
        LoadedSession kept = loadSession(file());
        if (kept.state != LoadedSession::State::Absent) {
            try {
                auto aside = setSessionAside(file(), ".rejected");
                engine::log::warnf("sign-in: the player starts a new account; the old session ({}) is kept aside as {}",
                                   kept.session.userId.empty() ? "unreadable" : "user " + kept.session.userId,
                                   aside.string());
            } catch (const std::exception& e) {
                // Without the old session set aside there is no sign-up, because adopt would write
                // the new session over that file and the old account's refresh token would be
                // gone.
                return finish(p, failed(std::string("cannot keep the old session aside: ") + e.what()));
            }
        }
        signUp(p);
    }
};

SignIn::SignIn(http::Client& client, SignInOptions options)
    : core_(std::make_shared<Core>(client, std::move(options))) {}

SignIn::~SignIn() {
    cancel();
}

PendingSignIn SignIn::SignInAnonymouslyAsync() {
    Pending p;
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        // A second call while one is on its way shares its result. Two parallel sign-ups would
        // make two users, with the file keeping just the one saved last.
        if (core_->signingIn) return PendingSignIn(core_->signingIn);
        p = core_->makePendingLocked();
        core_->signingIn = p;
    }
    LoadedSession kept = loadSession(core_->file());
    switch (kept.state) {
        case LoadedSession::State::Loaded:
            core_->refresh(p, kept.session);
            break;
        case LoadedSession::State::Unreadable:
            try {
                auto aside = setSessionAside(core_->file(), ".unreadable");
                engine::log::warnf(
                    "sign-in: the kept session cannot be read ({}); it is kept aside as {} and a new "
                    "anonymous user is made",
                    kept.problem, aside.string());
            } catch (const std::exception& e) {
                // finish also frees the signingIn slot; if it stayed taken, later calls would be
                // handed this failed result instead of trying again.
                core_->finish(p,
                              failed(std::string("cannot keep the unreadable session aside: ") + e.what()));
                break;
            }
            core_->signUp(p);
            break;
        case LoadedSession::State::Absent:
            core_->signUp(p);
            break;
    }
    return PendingSignIn(p);
}

PendingSignIn SignIn::SignInAsNewUserAsync() {
    Pending p;
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        // A sign-in already on its way wins: the caller gets its result, and this call neither
        // sets the kept session aside nor makes a new user.
        if (core_->signingIn) return PendingSignIn(core_->signingIn);
        p = core_->makePendingLocked();
        core_->signingIn = p;
    }
    core_->replaceKept(p);
    return PendingSignIn(p);
}

PendingSignIn SignIn::RefreshIdTokenAsync() {
    Pending p;
    Session s;
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        p = core_->makePendingLocked();
        // The session comes from memory, not from the file, so this works only after a sign-in in
        // this run. The pending result is open to cancel but does not take the signingIn slot, so
        // a sign-in can start beside it.
        s = core_->session;
    }
    if (s.refreshToken.empty()) {
        p->complete(failed("not signed in"));
    } else {
        core_->refresh(p, s);
    }
    return PendingSignIn(p);
}

void SignIn::cancel() {
    std::vector<std::weak_ptr<PendingSignIn::State>> open;
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        // The list is taken over under the lock and completed outside it, since a completion may
        // call back into SignIn. The requests are not stopped, but a later answer cannot change a
        // result already set to Cancelled.
        open.swap(core_->open);
        core_->signingIn.reset();
    }
    for (auto& w : open) {
        if (auto p = w.lock()) p->complete(SignInResult{SignInResult::Status::Cancelled, {}, {}});
    }
}

std::string SignIn::userId() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return core_->session.userId;
}

std::optional<std::chrono::steady_clock::time_point> SignIn::idTokenExpiry() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return core_->expiry;
}

bool SignIn::idTokenExpiresWithin(std::chrono::seconds margin) const {
    auto e = idTokenExpiry();
    // With 200 seconds left, a margin of 300 gives true and one of 100 gives false; a token
    // already expired gives true for a margin of zero or more. Before the first sign-in there is
    // no expiry and the answer is false.
    return e && Clock::now() + margin >= *e;
}

std::filesystem::path SignIn::sessionFile() const {
    return core_->file();
}

}  // namespace auth
