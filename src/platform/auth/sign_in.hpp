#pragma once
// Anonymous sign-in to the cloud service, with the session kept in the profile folder so that a
// returning player keeps the account.
//
// First start on a profile: sign-up (POST <signUpBase>v1/accounts:signUp?key=K) makes a new anonymous
// user; its user id and refresh token are kept in session.json. Later starts refresh the kept token
// (POST <tokenBase>v1/token?key=K) and sign in as the same user. When the service refuses the kept
// token (INVALID_REFRESH_TOKEN, USER_NOT_FOUND, TOKEN_EXPIRED) the sign-in ends Refused and the file
// stays where it is: a cloud restored from an older copy, or one reached by mistake, must not cost
// the player the account. A new user is made only when the player asks (SignInAsNewUserAsync: the
// file is then kept aside as session.json.rejected). Any other failure (no connection, a server
// error) is a failed sign-in and leaves the file as it is too. A file that cannot be read at all is
// kept aside as session.json.unreadable and a new user is made.
// On success the ID token is set on the HTTP client (setAuthToken).
//
// Threads: the completion runs on the HTTP client's worker thread (or, when the sign-in had already
// finished, at once on the thread that calls ContinueWith). It must only publish its result: write
// the user id, then raise a flag with release ordering. Neither token is ever logged.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/http/client.hpp"

namespace auth {

struct User {
    std::string displayName;  // empty for an anonymous user
    std::string userId;       // the player's key in the cloud database
};

struct SignInResult {
    // Refused: the service does not know the kept account (the kept session is left as it is).
    enum class Status { Cancelled, Failed, Refused, Succeeded };
    Status status = Status::Failed;
    std::string error;  // Failed, Refused: what went wrong, for the log (no secrets)
    User user;          // Succeeded

    bool IsCanceled() const { return status == Status::Cancelled; }
    bool IsFaulted() const { return status == Status::Failed || status == Status::Refused; }
    bool IsRefused() const { return status == Status::Refused; }
};

using SignInCompletion = std::function<void(const SignInResult& result)>;

// The result of a sign-in that may still be on its way. Copies share one result. Thread-safe.
class PendingSignIn {
public:
    struct State;
    explicit PendingSignIn(std::shared_ptr<State> state);

    // completion runs once with the result: when it arrives, or at once if it is already there.
    void ContinueWith(SignInCompletion completion);
    bool isDone() const;
    std::optional<SignInResult> result() const;  // none while on its way

private:
    std::shared_ptr<State> state_;
};

struct SignInOptions {
    std::string signUpBase;             // base address of the sign-up call, ends with "/"
    std::string tokenBase;              // base address of the token call, ends with "/"; empty: signUpBase
    std::string apiKey = "wijk-local";  // sent as key=; a setting, never logged
    std::filesystem::path profileDir;   // folder of session.json; must exist
};

class SignIn {
public:
    SignIn(http::Client& client, SignInOptions options);  // client not owned; must outlive requests
    ~SignIn();                                            // cancel()
    SignIn(const SignIn&) = delete;
    SignIn& operator=(const SignIn&) = delete;

    // Starts the sign-in (refresh of the kept session, or a new user) and returns at once. While one
    // is on its way, returns that one instead of starting another.
    PendingSignIn SignInAnonymouslyAsync();

    // Gives up the kept account at the player's request: the kept session is set aside
    // (session.json.rejected) and a new anonymous user is made. Joins a sign-in on its way instead.
    PendingSignIn SignInAsNewUserAsync();

    // A fresh ID token for the signed-in user, set on the HTTP client; call it before idTokenExpiry().
    // Fails (without touching the kept session) when not signed in or when the service refuses.
    PendingSignIn RefreshIdTokenAsync();

    // Pending sign-ins complete as Cancelled. A session that still arrives is kept all the same.
    void cancel();

    std::string userId() const;  // of the signed-in user; empty before
    // When the current ID token stops being valid (steady clock); none before signing in.
    std::optional<std::chrono::steady_clock::time_point> idTokenExpiry() const;
    // True when signed in and the ID token expires within margin.
    bool idTokenExpiresWithin(std::chrono::seconds margin) const;

    std::filesystem::path sessionFile() const;  // profileDir / "session.json"

    struct Core;  // internal: the state the request callbacks share

private:
    std::shared_ptr<Core> core_;
};

}  // namespace auth
