// Anonymous sign-up, token refresh and ID-token checks of wijk-cloud.

#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>

#include "cloud_fixture.hpp"
#include "server/lib/rate_limit.hpp"
#include "server/lib/tokens.hpp"

namespace cloudtest {
namespace {

using nlohmann::json;

// The status check is an EXPECT, since ASSERT can't be used in a function that returns a value.
// After a refusal the body is still parsed and returned, and the test goes on with it.
json signUp(CloudClient& c) {
    Answer a = c.post("/v1/accounts:signUp?key=any-key", R"({"returnSecureToken":true})");
    EXPECT_EQ(a.status, 200) << a.body;
    return a.json();
}

// Hands back the raw answer without checking its status, so refusal tests can use it too. The
// token goes into the form unescaped: an &, + or % in it would reach the server as something else.
Answer refresh(CloudClient& c, const std::string& refreshToken) {
    return c.post("/v1/token?key=K", "grant_type=refresh_token&refresh_token=" + refreshToken,
                  "application/x-www-form-urlencoded");
}

// Whole seconds, the unit in which the tests below pass an issue time to TokenSigner::issue.
std::int64_t now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class CloudSignIn : public CloudServerTest {};

TEST_F(CloudSignIn, should_answer_sign_up_in_the_hosted_shape_with_a_new_user_each_time) {
    json first = signUp(client());
    EXPECT_EQ(first["kind"], "identitytoolkit#SignupNewUserResponse");
    // The lifetime is a JSON string here: a number 3600 would not compare equal.
    EXPECT_EQ(first["expiresIn"], "3600");
    // regex_match must cover the whole string, so 28 is the exact length and not a minimum.
    EXPECT_TRUE(std::regex_match(first["localId"].get<std::string>(), std::regex("[A-Za-z0-9]{28}")));
    // Three non-empty base64url parts joined by dots; padding with = would fail the match.
    EXPECT_TRUE(std::regex_match(first["idToken"].get<std::string>(),
                                 std::regex("[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+")));
    EXPECT_FALSE(first["refreshToken"].get<std::string>().empty());
    json second = signUp(client());
    EXPECT_NE(first["localId"], second["localId"]);
    EXPECT_NE(first["refreshToken"], second["refreshToken"]);
    // An empty body is accepted as well; an unparseable one is not.
    EXPECT_EQ(client().post("/v1/accounts:signUp?key=K", "").status, 200);
    Answer bad = client().post("/v1/accounts:signUp?key=K", "{oops");
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(bad.json()["error"]["message"], "INVALID_JSON");
}

TEST_F(CloudSignIn, should_refresh_a_token_for_the_same_user_from_a_form_or_a_json_body) {
    json user = signUp(client());
    Answer form = refresh(client(), user["refreshToken"]);
    ASSERT_EQ(form.status, 200) << form.body;
    json answer = form.json();
    EXPECT_EQ(answer["user_id"], user["localId"]);
    EXPECT_EQ(answer["token_type"], "Bearer");
    EXPECT_EQ(answer["expires_in"], "3600");
    EXPECT_EQ(answer["project_id"], "wijk");
    // A refresh does not replace the refresh token: the same one comes back, and the JSON request
    // below uses it a second time.
    EXPECT_EQ(answer["refresh_token"], user["refreshToken"]);
    EXPECT_EQ(answer["access_token"], answer["id_token"]);
    // Nothing was written at /x, so the 200 speaks for the token alone: a bad one is refused even
    // where none is required.
    EXPECT_EQ(client().get("/x.json?auth=" + answer["id_token"].get<std::string>()).status, 200);

    Answer viaJson =
        client().post("/v1/token?key=K",
                      json{{"grant_type", "refresh_token"}, {"refresh_token", user["refreshToken"]}}.dump());
    ASSERT_EQ(viaJson.status, 200) << viaJson.body;
    EXPECT_EQ(viaJson.json()["user_id"], user["localId"]);
}

TEST_F(CloudSignIn, should_refuse_a_refresh_with_the_hosted_error_messages) {
    // The whole object is compared, so an extra or missing field fails as well; the order of the
    // keys doesn't matter.
    json expected = json::parse(R"({"error":{"code":400,"message":"INVALID_REFRESH_TOKEN",
        "errors":[{"message":"INVALID_REFRESH_TOKEN","domain":"global","reason":"invalid"}]}})");
    Answer unknown = refresh(client(), "not-a-token-we-made");
    EXPECT_EQ(unknown.status, 400);
    EXPECT_EQ(unknown.json(), expected);

    // The rows also fix the order of the checks: the grant type is judged before the refresh
    // token. With grant_type=password the answer is INVALID_GRANT_TYPE, although the token abc is
    // unknown too.
    struct Case {
        std::string body, type, message;
    } cases[] = {
        {"refresh_token=abc", "application/x-www-form-urlencoded", "MISSING_GRANT_TYPE"},
        {"", "application/x-www-form-urlencoded", "MISSING_GRANT_TYPE"},
        {"grant_type=password&refresh_token=abc", "application/x-www-form-urlencoded", "INVALID_GRANT_TYPE"},
        {"grant_type=refresh_token", "application/x-www-form-urlencoded", "MISSING_REFRESH_TOKEN"},
        {R"({"grant_type":)", "application/json", "INVALID_JSON"},
        {R"({"grant_type":"refresh_token","refresh_token":"nope"})", "application/json",
         "INVALID_REFRESH_TOKEN"},
    };
    for (const Case& c : cases) {
        Answer a = client().post("/v1/token?key=K", c.body, c.type);
        EXPECT_EQ(a.status, 400) << c.body;
        // With exceptions turned off, a body that isn't JSON parses to a discarded value, which is
        // no object. The ASSERT then prints the body instead of the parse throwing out of the
        // test.
        auto body = json::parse(a.body, nullptr, false);
        ASSERT_TRUE(body.is_object()) << a.body;
        EXPECT_EQ(body["error"]["code"], 400);
        EXPECT_EQ(body["error"]["message"], c.message) << c.body;
    }
}

TEST_F(CloudSignIn, should_answer_the_same_calls_after_a_first_path_segment_as_for_a_local_emulator) {
    Answer made = client().post("/signup.example/v1/accounts:signUp?key=K", "{}");
    ASSERT_EQ(made.status, 200) << made.body;
    json user = made.json();
    // The user was made under another first segment, so this also shows that the segment does not
    // keep users apart.
    Answer again = client().post("/tokens.example/v1/token?key=K",
                                 "grant_type=refresh_token&refresh_token=" + user["refreshToken"].get<std::string>(),
                                 "application/x-www-form-urlencoded");
    ASSERT_EQ(again.status, 200) << again.body;
    EXPECT_EQ(again.json()["user_id"], user["localId"]);
    // The account lookup a library makes after signing up, in both forms.
    for (const char* path : {"/v1/accounts:lookup?key=K", "/signup.example/v1/accounts:lookup?key=K"}) {
        Answer found = client().post(path, json{{"idToken", user["idToken"]}}.dump());
        ASSERT_EQ(found.status, 200) << path << found.body;
        EXPECT_EQ(found.json()["users"][0]["localId"], user["localId"]);
        // a.b.c has the three parts of an ID token, so the lookup must check more than the shape.
        EXPECT_EQ(client().post(path, R"({"idToken":"a.b.c"})").json()["error"]["message"], "INVALID_ID_TOKEN");
    }
    // Only one segment before the call: deeper or empty ones are no sign-in path.
    for (const char* path : {"/a/b/v1/accounts:signUp", "//v1/accounts:signUp", "/v1/accounts:signUpx"})
        EXPECT_NE(client().post(path, "{}").status, 200) << path;
}

TEST_F(CloudSignIn, should_keep_the_secret_private_and_only_hashes_of_refresh_tokens) {
    json user = signUp(client());
    struct stat st {};
    ASSERT_EQ(stat((dataDir() + "/token-secret").c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions: read and write
    // for the owner, nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    std::string token = user["refreshToken"];
    // A fresh commit may still be only in the write-ahead log, so searching the main file alone
    // could miss a token stored in plain text.
    for (const char* file : {"/cloud.sqlite", "/cloud.sqlite-wal"})
        EXPECT_EQ(readFile(dataDir() + file).find(token), std::string::npos) << file;
}

TEST_F(CloudSignIn, should_keep_sessions_valid_across_a_restart) {
    json user = signUp(client());
    // Read before the restart to show that the server loads the existing secret. A new one would
    // make every ID token issued so far fail its signature check.
    std::string secret = readFile(dataDir() + "/token-secret");
    restartServer();
    EXPECT_EQ(readFile(dataDir() + "/token-secret"), secret);
    EXPECT_EQ(client().get("/x.json?auth=" + user["idToken"].get<std::string>()).status, 200);
    // The ID token needs only the secret to survive, while a refresh also needs the stored user.
    EXPECT_EQ(refresh(client(), user["refreshToken"]).json()["user_id"], user["localId"]);
}

TEST_F(CloudSignIn, should_refuse_invalid_tokens_even_when_tokens_are_not_required) {
    std::string token = signUp(client())["idToken"];
    EXPECT_EQ(client().put("/open.json", "1").status, 200);
    EXPECT_EQ(client().get("/open.json").status, 200);
    std::string tampered = token;
    // Swaps one character for one that surely differs: A becomes B, anything else becomes A. A
    // change to the last character could touch only unused base64 bits and decode to the same
    // bytes.
    tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';
    for (const std::string& bad : {tampered, std::string("garbage"), std::string("a.b.c")}) {
        // Tries to write 2 over the stored 1, so the read after the loop shows whether a refused
        // write got through.
        Answer a = client().put("/open.json?auth=" + bad, "2");
        EXPECT_EQ(a.status, 401) << bad;
        EXPECT_TRUE(a.json().contains("error"));
    }
    EXPECT_EQ(client().get("/open.json").body, "1");
}

class CloudSignUpLimit : public CloudServerTest {
protected:
    void adjust(cloud::ServerOptions& o) override {
        o.signUpBurst = 3;
        // One sign-up per 1000 seconds, so in practice nothing is refilled while the test runs:
        // three pass and the fourth is refused.
        o.signUpPerSecond = 0.001;
    }
};

TEST_F(CloudSignUpLimit, should_answer_429_past_the_burst_of_one_address_and_keep_refreshes_open) {
    json user = signUp(client());
    signUp(client());
    signUp(client());
    Answer refused = client().post("/v1/accounts:signUp?key=K", "{}");
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.json()["error"]["message"], "TOO_MANY_ATTEMPTS_TRY_LATER");
    EXPECT_EQ(refresh(client(), user["refreshToken"]).status, 200);
}

TEST(RateLimit, should_allow_a_burst_then_refill_at_its_rate_per_address) {
    using namespace std::chrono_literals;
    cloud::RateLimit limit(2, 5);  // 2 at once, then one per 200 ms
    // Times are handed to take() as offsets from t, so the test covers ten seconds without
    // sleeping.
    auto t = cloud::RateLimit::Clock::now();
    EXPECT_TRUE(limit.take("a", t));
    EXPECT_TRUE(limit.take("a", t));
    EXPECT_FALSE(limit.take("a", t + 100ms));
    EXPECT_TRUE(limit.take("b", t + 100ms));  // another address has a bucket of its own
    // The refused take at 100 ms cost nothing: half a token had come back by then, and the other
    // half makes it whole now. At 300 ms there is again only half.
    EXPECT_TRUE(limit.take("a", t + 200ms));
    EXPECT_FALSE(limit.take("a", t + 300ms));
    EXPECT_TRUE(limit.take("a", t + 10s));
    EXPECT_TRUE(limit.take("a", t + 10s));
    EXPECT_FALSE(limit.take("a", t + 10s));            // refills stop at the burst
    EXPECT_TRUE(cloud::RateLimit(0, 0).take("a", t));  // 0: no limit
}

class CloudRequiredAuth : public CloudServerTest {
protected:
    void adjust(cloud::ServerOptions& o) override { o.requireAuth = true; }
};

TEST_F(CloudRequiredAuth, should_answer_401_without_a_valid_unexpired_token_and_200_with_one) {
    Answer none = client().put("/p.json", "1");
    EXPECT_EQ(none.status, 401);
    // Database paths answer with a plain string as error, unlike the object with code and message
    // of the sign-in calls.
    EXPECT_EQ(none.json(), json::parse(R"({"error":"Permission denied"})"));
    EXPECT_EQ(client().get("/GameStats.json").status, 200);  // the one path the shipped rules leave open

    json user = signUp(client());
    std::string token = user["idToken"], uid = user["localId"];
    EXPECT_EQ(client().put("/" + uid + "/p.json?auth=" + token, "1").status, 200);
    EXPECT_EQ(client().get("/" + uid + "/p.json?auth=" + token).body, "1");

    // A token signed with this server's secret but past its expiry time.
    cloud::TokenSigner signer(readFile(dataDir() + "/token-secret"));
    // Issued two lifetimes ago, it ran out a whole lifetime ago, so small clock differences can't
    // matter.
    std::string expired = signer.issue("someUser", now() - 2 * cloud::TokenSigner::kLifetimeSeconds);
    EXPECT_EQ(client().get("/p.json?auth=" + expired).status, 401);
    // One signed with another secret.
    cloud::TokenSigner stranger(std::string(32, 'x'));
    // User and issue time are valid here, so only the signature can cause the 401.
    EXPECT_EQ(client().get("/p.json?auth=" + stranger.issue("someUser", now())).status, 401);
    // The counterpart to both refusals: same signer, user and path, but a current time. someUser
    // never signed up, so the check does not ask for a stored user.
    EXPECT_EQ(client().get("/p.json?auth=" + signer.issue("someUser", now())).status, 200);
}

class CloudRequestLog : public CloudServerLogTest {};

TEST_F(CloudRequestLog, should_log_one_line_per_request_without_any_token) {
    json user = signUp(client());
    std::string idToken = user["idToken"], refreshToken = user["refreshToken"];
    client().put("/logged/a%20b.json?auth=" + idToken, "1");
    refresh(client(), refreshToken);
    // Here another parameter follows the token, so cutting the line only at its end would not be
    // enough.
    client().get("/logged.json?auth=" + idToken + "&shallow=true");
    // The log is read after the server has stopped, when no request can still add a line.
    stopServer();

    // this-> is needed: inside its own initializer, log already names the local string.
    const std::string log = this->log();
    EXPECT_EQ(log.find(idToken), std::string::npos);
    EXPECT_EQ(log.find(refreshToken), std::string::npos);
    EXPECT_EQ(log.find("auth="), std::string::npos);
    // The status right after the path shows that the whole query is left out, and %20 that the
    // path is logged still escaped.
    EXPECT_NE(log.find("PUT /logged/a%20b.json 200"), std::string::npos) << log;
    EXPECT_NE(log.find("GET /logged.json 200"), std::string::npos) << log;
    EXPECT_NE(log.find("POST /v1/token 200"), std::string::npos) << log;
}

}  // namespace
}  // namespace cloudtest
