// The sign-in client against a real wijk-cloud that requires ID tokens.

#include "platform/auth/sign_in.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "cloud/cloud_env.hpp"
#include "http/test_server.hpp"
#include "platform/auth/session_file.hpp"
#include "platform/auth/token_keeper.hpp"
#include "platform/engine/log.hpp"
#include "platform/http/client.hpp"
#include "support/process.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Binary mode hands back the exact bytes, so tests can compare a file before and after a sign-in.
// A file that cannot be opened reads as an empty string.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream closes at the end of the statement, so the text is on disk before a client
// looks for it. An existing file is replaced.
void writeFile(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// Waits (bounded) for the completion of a pending sign-in and notes the thread it ran on.
struct Completion {
    // Guards result and thread, which the completion writes from another thread than the one in
    // wait().
    std::mutex m;
    std::condition_variable cv;
    std::optional<auth::SignInResult> result;
    std::thread::id thread;

    // The callback holds this object's address, so the object has to outlive the completion.
    explicit Completion(auth::PendingSignIn pending) {
        pending.ContinueWith([this](const auth::SignInResult& r) {
            std::lock_guard<std::mutex> lock(m);
            // The result and the thread id are set under one lock, so whoever has seen the result
            // through wait() can read the thread id as well.
            result = r;
            thread = std::this_thread::get_id();
            cv.notify_all();
        });
    }
    // The result stays set, so a second call returns at once with whatever is stored by then; the
    // cancel test uses this to notice a second completion.
    auth::SignInResult wait() {
        std::unique_lock<std::mutex> lock(m);
        // The predicate covers a completion that came before the wait as well as spurious
        // wake-ups. After 20 s without one, the caller gets Failed with "no completion", so a hung
        // sign-in fails the test instead of blocking it. The error text tells this apart from a
        // real failure.
        cv.wait_for(lock, 20s, [this] { return result.has_value(); });
        return result.value_or(auth::SignInResult{auth::SignInResult::Status::Failed, "no completion", {}});
    }
};

// GoogleTest builds a new fixture for each test, so each starts with its own cloud and its own
// profile folder. Within a test, that folder is what links one start of the game to the next.
class SignInClient : public ::testing::Test {
protected:
    testcloud::LocalCloud cloud{true};
    testsupport::TempDir profile;

    // Tests plant and read the session here directly, so the name must match the one the client
    // uses inside profileDir.
    fs::path sessionFile() const { return fs::path(profile.path()) / "session.json"; }

    // The base address varies while the profile stays the same, so a test can meet one kept
    // session with the real cloud, a dead port or a stub server.
    auth::SignInOptions options(const std::string& base) const {
        auth::SignInOptions o;
        o.signUpBase = base;
        o.profileDir = profile.path();
        return o;
    }

    // One start of the game: a client and a sign-in on it.
    auth::SignInResult signInOnce(const std::string& base) {
        // Both objects end with the call, so a later call can know the user only from the session
        // file in the profile.
        http::Client client;
        auth::SignIn signIn(client, options(base));
        return Completion(signIn.SignInAnonymouslyAsync()).wait();
    }

    // Status of GET allUsers (readable only when signed in) with the client's current token.
    long signedReadStatus(http::Client& client) {
        // Stays empty until one of the two callbacks has run: an HTTP status from an answer, -1
        // from the error callback. 0 means neither ran.
        std::optional<long> status;
        client.get(
            cloud.base() + "allUsers.json", [&](const http::Response& r) { status = r.status; },
            [&](const std::string&) { status = -1; });
        // The callbacks write to a local by reference, so the loop has to run here, before the
        // function returns.
        testhttp::FrameLoop loop{client};
        loop.runUntil([&] { return status.has_value(); });
        return status.value_or(0);
    }
};

TEST_F(SignInClient, should_sign_up_a_new_user_keep_its_session_private_and_carry_its_token) {
    engine::log::Capture capture;
    http::Client client;
    // The baseline for the 200 further down: the same client and the same read, before there is a
    // token.
    EXPECT_EQ(signedReadStatus(client), -1) << "the cloud refuses requests without a token";
    auth::SignIn signIn(client, options(cloud.base()));
    Completion done(signIn.SignInAnonymouslyAsync());
    auth::SignInResult result = done.wait();

    ASSERT_EQ(result.status, auth::SignInResult::Status::Succeeded) << result.error;
    EXPECT_EQ(result.user.userId.size(), 28u);
    EXPECT_EQ(result.user.displayName, "");
    EXPECT_NE(done.thread, std::this_thread::get_id()) << "the completion runs on the HTTP worker";
    EXPECT_EQ(signIn.userId(), result.user.userId);
    // No token is passed here, so a 200 shows that signing in gave the client its token.
    EXPECT_EQ(signedReadStatus(client), 200);

    auth::LoadedSession kept = auth::loadSession(sessionFile());
    ASSERT_EQ(kept.state, auth::LoadedSession::State::Loaded);
    EXPECT_EQ(kept.session.userId, result.user.userId);
    struct stat st {};
    ASSERT_EQ(::stat(sessionFile().c_str(), &st), 0);
    // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone, since
    // the file holds the refresh token.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    for (const auto& line : capture.lines())
        EXPECT_EQ(line.find(kept.session.refreshToken), std::string::npos) << line;
    // Counts the entries of the profile folder; the one allowed is the session file itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(profile.path()), fs::directory_iterator()), 1)
        << "no temporary file is left behind";
}

TEST_F(SignInClient, should_sign_in_as_the_same_user_on_a_later_start) {
    auth::SignInResult first = signInOnce(cloud.base());
    ASSERT_EQ(first.status, auth::SignInResult::Status::Succeeded) << first.error;
    auth::SignInResult second = signInOnce(cloud.base());
    ASSERT_EQ(second.status, auth::SignInResult::Status::Succeeded) << second.error;
    // A sign-up would have made a different user, so equal ids show that the second start used the
    // kept session.
    EXPECT_EQ(second.user.userId, first.user.userId);
}

TEST_F(SignInClient, should_keep_an_unreadable_session_aside_and_make_a_new_user) {
    engine::log::Capture capture;
    writeFile(sessionFile(), "{ not json");
    auth::SignInResult result = signInOnce(cloud.base());
    ASSERT_EQ(result.status, auth::SignInResult::Status::Succeeded) << result.error;
    // The damaged text is moved aside byte for byte, which frees the usual name for the new user's
    // session.
    EXPECT_EQ(readFile(fs::path(profile.path()) / "session.json.unreadable"), "{ not json");
    EXPECT_EQ(auth::loadSession(sessionFile()).session.userId, result.user.userId);
    EXPECT_TRUE(capture.contains("cannot be read"));
}

// A cloud that does not know the kept account (restored from an older copy, or another cloud) never
// costs the player the account on its own: the session stays, and only the player's request makes a
// new user.
TEST_F(SignInClient, should_keep_a_refused_session_until_the_player_starts_a_new_account) {
    engine::log::Capture capture;
    const std::string kept = R"({"userId":"oldUser","refreshToken":"bogus-secret"})";
    writeFile(sessionFile(), kept);
    // The second round shows that a refusal changes nothing for the next start: the same session
    // is offered and refused again, and no new user is made.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auth::SignInResult refused = signInOnce(cloud.base());
        EXPECT_EQ(refused.status, auth::SignInResult::Status::Refused) << refused.error;
        EXPECT_TRUE(refused.IsFaulted());
        EXPECT_EQ(readFile(sessionFile()), kept) << "attempt " << attempt;
        EXPECT_FALSE(fs::exists(sessionFile().string() + ".rejected"));
    }
    EXPECT_TRUE(capture.contains("refused the kept session of user oldUser"));

    http::Client client;
    auth::SignIn signIn(client, options(cloud.base()));
    // The explicit request is what sets the old session aside as .rejected and saves the new one
    // in its place.
    auth::SignInResult fresh = Completion(signIn.SignInAsNewUserAsync()).wait();
    ASSERT_EQ(fresh.status, auth::SignInResult::Status::Succeeded) << fresh.error;
    EXPECT_NE(fresh.user.userId, "oldUser");
    EXPECT_EQ(readFile(fs::path(profile.path()) / "session.json.rejected"), kept);
    EXPECT_EQ(auth::loadSession(sessionFile()).session.userId, fresh.user.userId);
    for (const auto& line : capture.lines()) EXPECT_EQ(line.find("bogus-secret"), std::string::npos) << line;
}

TEST_F(SignInClient, should_fail_on_a_network_error_and_leave_the_session_untouched) {
    const std::string unreachable = "http://127.0.0.1:1/";
    // With no session in the profile the client tries to sign up; further down, with a session
    // kept, the same dead address makes it try a token refresh. The two error texts tell which
    // path was taken.
    auth::SignInResult first = signInOnce(unreachable);
    EXPECT_EQ(first.status, auth::SignInResult::Status::Failed);
    EXPECT_NE(first.error.find("sign-up failed"), std::string::npos) << first.error;
    EXPECT_FALSE(fs::exists(sessionFile()));

    ASSERT_EQ(signInOnce(cloud.base()).status, auth::SignInResult::Status::Succeeded);
    std::string kept = readFile(sessionFile());
    auth::SignInResult offline = signInOnce(unreachable);
    EXPECT_EQ(offline.status, auth::SignInResult::Status::Failed);
    EXPECT_NE(offline.error.find("token refresh failed"), std::string::npos) << offline.error;
    EXPECT_EQ(readFile(sessionFile()), kept);
    EXPECT_FALSE(fs::exists(sessionFile().string() + ".rejected"));
}

TEST_F(SignInClient, should_refresh_the_id_token_when_asked) {
    http::Client client;
    auth::SignIn signIn(client, options(cloud.base()));
    // Asking before any sign-in still completes, with an error, so a caller waiting on it is not
    // left hanging.
    auth::SignInResult early = Completion(signIn.RefreshIdTokenAsync()).wait();
    EXPECT_EQ(early.status, auth::SignInResult::Status::Failed);
    EXPECT_EQ(early.error, "not signed in");
    EXPECT_FALSE(signIn.idTokenExpiry());

    auth::SignInResult result = Completion(signIn.SignInAnonymouslyAsync()).wait();
    ASSERT_EQ(result.status, auth::SignInResult::Status::Succeeded) << result.error;
    // At most 3600 s remain, so a 3601 s window includes the expiry. A 3000 s window does not, as
    // long as the token is less than 600 s old.
    EXPECT_TRUE(signIn.idTokenExpiresWithin(3601s));  // the cloud's tokens last an hour
    EXPECT_FALSE(signIn.idTokenExpiresWithin(3000s));

    auth::SignInResult refreshed = Completion(signIn.RefreshIdTokenAsync()).wait();
    ASSERT_EQ(refreshed.status, auth::SignInResult::Status::Succeeded) << refreshed.error;
    EXPECT_EQ(refreshed.user.userId, result.user.userId);
    EXPECT_EQ(signedReadStatus(client), 200);
}

TEST_F(SignInClient, should_start_one_sign_in_at_a_time) {
    http::Client client;
    auth::SignIn signIn(client, options(cloud.base()));
    auth::PendingSignIn a = signIn.SignInAnonymouslyAsync();
    // Asked without waiting for the first. Two separate sign-ups would give two user ids, so equal
    // ids show that both calls ended with one account.
    auth::PendingSignIn b = signIn.SignInAnonymouslyAsync();
    auth::SignInResult ra = Completion(a).wait();
    auth::SignInResult rb = Completion(b).wait();
    ASSERT_EQ(ra.status, auth::SignInResult::Status::Succeeded) << ra.error;
    EXPECT_EQ(rb.user.userId, ra.user.userId);
}

TEST_F(SignInClient, should_complete_as_cancelled_and_still_keep_a_session_that_arrives_later) {
    // These locals are declared before the server, so they outlive its handler, which uses them by
    // reference.
    std::mutex m;
    std::condition_variable cv;
    bool arrived = false, open = false;
    testhttp::TestServer slow([&](httplib::Server& s) {
        s.Post("/v1/accounts:signUp", [&](const httplib::Request&, httplib::Response& res) {
            // The handler reports the request, then holds the reply back until the test sets open.
            // Waiting releases the mutex, so the test can take it meanwhile; the 10 s bound lets
            // the handler finish even if the test gives up early.
            std::unique_lock<std::mutex> lock(m);
            arrived = true;
            cv.notify_all();
            cv.wait_for(lock, 10s, [&] { return open; });
            res.set_content(
                R"({"idToken":"id","refreshToken":"late-secret","expiresIn":"3600","localId":"late"})",
                "application/json");
        });
    });
    http::Client client;
    auth::SignIn signIn(client, options(slow.url("/")));
    Completion done(signIn.SignInAnonymouslyAsync());
    {
        std::unique_lock<std::mutex> lock(m);
        // Cancelling before the request has reached the server would not test a late answer.
        ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return arrived; }));
    }
    signIn.cancel();
    EXPECT_EQ(done.wait().status, auth::SignInResult::Status::Cancelled);
    {
        std::lock_guard<std::mutex> lock(m);
        open = true;
        cv.notify_all();
    }
    // The released reply has to be in before the session file is checked.
    ASSERT_TRUE(client.waitForAnswers(10s));
    EXPECT_EQ(auth::loadSession(sessionFile()).session.userId, "late");
    // A second completion would have overwritten the stored Cancelled with the late answer's
    // result.
    EXPECT_EQ(done.wait().status, auth::SignInResult::Status::Cancelled) << "completes once";
}

}  // namespace

namespace {

// Waits (bounded) until cond holds, delivering answers as the game's frames do.
template <class F>
bool eventually(http::Client& client, F cond) {
    // The condition is evaluated repeatedly and once more at the end, so it must have no side
    // effects; a timeout returns false.
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!cond() && std::chrono::steady_clock::now() < deadline) {
        client.waitForAnswers(100ms);
        client.deliver(0);
        std::this_thread::yield();
    }
    return cond();
}

}  // namespace

TEST_F(SignInClient, should_ask_for_a_fresh_id_token_before_the_old_one_expires) {
    http::Client client;
    auth::SignIn signIn(client, options(cloud.base()));
    ASSERT_EQ(Completion(signIn.SignInAnonymouslyAsync()).wait().status, auth::SignInResult::Status::Succeeded);
    auto firstExpiry = signIn.idTokenExpiry();
    ASSERT_TRUE(firstExpiry);

    // About 60 minutes remain against a margin of 5, so this poll asks for nothing.
    auth::TokenKeeper notYet(signIn, 5min);
    notYet.poll();
    EXPECT_EQ(notYet.refreshesAsked(), 0u) << "a fresh token is an hour away from expiry";

    auth::TokenKeeper keeper(signIn, 2h); // every token counts as about to expire
    keeper.poll();
    keeper.poll(); // one at a time
    EXPECT_EQ(keeper.refreshesAsked(), 1u);
    ASSERT_TRUE(eventually(client, [&] { return !keeper.refreshing(); }));
    // A strictly later expiry proves that a new token arrived, not just that the request ended.
    EXPECT_GT(*signIn.idTokenExpiry(), *firstExpiry);
    EXPECT_EQ(signedReadStatus(client), 200);
}

// A token that lives shorter than the margin counts as expiring as soon as it arrives.
TEST_F(SignInClient, should_not_ask_again_at_once_when_the_fresh_token_already_counts_as_expiring) {
    http::Client client;
    auth::SignIn signIn(client, options(cloud.base()));
    ASSERT_EQ(Completion(signIn.SignInAnonymouslyAsync()).wait().status, auth::SignInResult::Status::Succeeded);
    auto firstExpiry = signIn.idTokenExpiry();
    // The 2 h margin exceeds the token's one hour, so even a new token is due at once. The 60 s
    // wait is what keeps each following poll from asking again.
    auth::TokenKeeper keeper(signIn, 2h, 60s);
    keeper.poll();
    ASSERT_TRUE(eventually(client, [&] { return !keeper.refreshing(); }));
    // Rules out that the count below stays at 1 merely because the refresh failed.
    ASSERT_GT(*signIn.idTokenExpiry(), *firstExpiry) << "the refresh succeeded";
    for (int i = 0; i < 5; ++i) keeper.poll();
    EXPECT_EQ(keeper.refreshesAsked(), 1u) << "the next ask waits, as after a failure";
}

TEST_F(SignInClient, should_wait_before_trying_again_when_a_fresh_token_cannot_be_had) {
    http::Client client;
    auth::SignIn signIn(client, options(cloud.base()));
    ASSERT_EQ(Completion(signIn.SignInAnonymouslyAsync()).wait().status, auth::SignInResult::Status::Succeeded);
    // Stopped after the sign-in, so there is a session to keep and the refresh alone fails.
    cloud.stop(); // the network is gone
    auth::TokenKeeper keeper(signIn, 2h, 60s);
    keeper.poll();
    // A failed refresh must also end the refreshing state; the polls after it are then held back
    // by the retry wait, not by a request still under way.
    ASSERT_TRUE(eventually(client, [&] { return !keeper.refreshing(); }));
    keeper.poll();
    keeper.poll();
    EXPECT_EQ(keeper.refreshesAsked(), 1u) << "no second try within the retry wait";
    EXPECT_EQ(signIn.userId().size(), 28u) << "the session is kept";
}
