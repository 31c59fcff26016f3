// The anonymous sign-up and token-refresh calls, answered in the hosted sign-in service's shapes.

#include <spdlog/spdlog.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "service.hpp"

namespace cloud {

namespace {

using ordered = nlohmann::ordered_json;

// The status goes out twice, as the HTTP status and as "code" in the body, and the message is
// repeated in the one-entry "errors" list, so a client may read either place. The ordered JSON
// type keeps the members in the order written here.
void answerError(httplib::Response& res, int code, std::string_view message) {
    ordered error = {
        {"code", code},
        {"message", message},
        {"errors", ordered::array({{{"message", message}, {"domain", "global"}, {"reason", "invalid"}}})}};
    answerJson(res, code, ordered{{"error", error}}.dump());
}

// Without a JSON content type, a body whose first non-blank character is '{' still counts as JSON.
// An empty body then counts as a form, so refresh() reports a missing grant type for it rather
// than invalid JSON.
bool isJsonBody(const httplib::Request& req) {
    std::string type = req.get_header_value("Content-Type");
    // Only the start is compared, so "application/json; charset=utf-8" matches too.
    if (type.rfind("application/json", 0) == 0) return true;
    auto first = req.body.find_first_not_of(" \t\r\n");
    return first != std::string::npos && req.body[first] == '{';
}

void signUp(Service& s, const httplib::Request& req, httplib::Response& res) {
    // The admin credential's bearer (a tool making test players) is not held to the limit.
    const bool admin = s.admin && req.has_param("auth") && s.admin->matches(req.get_param_value("auth"));
    // Held per address, and across all addresses so that many addresses together cannot make
    // accounts without end either.
    if (!admin && (!s.signUps->take(req.remote_addr) || !s.allSignUps->take(""))) {
        double wait = std::max(s.signUps->secondsUntilNext(req.remote_addr), s.allSignUps->secondsUntilNext(""));
        res.set_header("Retry-After", std::to_string(static_cast<long>(wait) + 1));
        return answerError(res, 429, "TOO_MANY_ATTEMPTS_TRY_LATER");
    }
    if (req.body.find_first_not_of(" \t\r\n") != std::string::npos) {
        auto body = nlohmann::json::parse(req.body, nullptr, false);
        if (body.is_discarded() || !body.is_object()) return answerError(res, 400, "INVALID_JSON");
    }
    Session session = s.accounts->signUp(nowSeconds());
    spdlog::info("signed up a new anonymous user {}", session.uid);
    ordered answer = {{"kind", "identitytoolkit#SignupNewUserResponse"},
                      {"idToken", session.idToken},
                      {"refreshToken", session.refreshToken},
                      {"expiresIn", std::to_string(TokenSigner::kLifetimeSeconds)},
                      {"localId", session.uid}};
    answerJson(res, 200, answer.dump());
}

// Both body forms fill the same two strings, and the checks after them are shared. A field that is
// absent or, in JSON, not a string leaves its string empty and is reported as missing.
void refresh(Service& s, const httplib::Request& req, httplib::Response& res) {
    std::string grantType, refreshToken;
    if (isJsonBody(req)) {
        auto body = nlohmann::json::parse(req.body, nullptr, false);
        if (body.is_discarded() || !body.is_object()) return answerError(res, 400, "INVALID_JSON");
        if (body.contains("grant_type") && body["grant_type"].is_string()) grantType = body["grant_type"];
        if (body.contains("refresh_token") && body["refresh_token"].is_string())
            refreshToken = body["refresh_token"];
    } else {
        httplib::Params form;
        httplib::detail::parse_query_text(req.body, form);
        if (auto it = form.find("grant_type"); it != form.end()) grantType = it->second;
        if (auto it = form.find("refresh_token"); it != form.end()) refreshToken = it->second;
    }
    // The first fault decides the answer: an empty body lacks both fields but gets
    // MISSING_GRANT_TYPE.
    if (grantType.empty()) return answerError(res, 400, "MISSING_GRANT_TYPE");
    if (grantType != "refresh_token") return answerError(res, 400, "INVALID_GRANT_TYPE");
    if (refreshToken.empty()) return answerError(res, 400, "MISSING_REFRESH_TOKEN");
    auto session = s.accounts->refresh(refreshToken, nowSeconds());
    if (!session) {
        spdlog::info("token refresh refused: unknown refresh token");
        return answerError(res, 400, "INVALID_REFRESH_TOKEN");
    }
    // The one ID token is sent under both access_token and id_token, and the lifetime goes out as
    // text, not as a number.
    ordered answer = {{"access_token", session->idToken},
                      {"expires_in", std::to_string(TokenSigner::kLifetimeSeconds)},
                      {"token_type", "Bearer"},
                      {"refresh_token", session->refreshToken},
                      {"id_token", session->idToken},
                      {"user_id", session->uid},
                      {"project_id", "wijk"}};
    answerJson(res, 200, answer.dump());
}

// The account of an ID token (what a client library asks after signing up): the user it names, an
// anonymous one with no provider.
void lookup(Service& s, const httplib::Request& req, httplib::Response& res) {
    auto body = nlohmann::json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return answerError(res, 400, "INVALID_JSON");
    if (!body.contains("idToken") || !body["idToken"].is_string()) return answerError(res, 400, "MISSING_ID_TOKEN");
    auto check = s.signer->verify(body["idToken"].get<std::string>(), nowSeconds());
    if (check.verdict == TokenSigner::Verdict::expired) return answerError(res, 400, "TOKEN_EXPIRED");
    if (check.verdict != TokenSigner::Verdict::valid) return answerError(res, 400, "INVALID_ID_TOKEN");
    ordered user = {{"localId", check.uid}, {"emailVerified", false}, {"providerUserInfo", ordered::array()}};
    ordered answer = {{"kind", "identitytoolkit#GetAccountInfoResponse"}, {"users", ordered::array({user})}};
    answerJson(res, 200, answer.dump());
}

// Runs a call; a store failure answers 500 in the same error shape and changes nothing.
template <class Call>
Handler guarded(Service& s, Call call) {
    // The handler keeps a reference to the service, which must therefore outlive the routes; the
    // call itself is copied in.
    return [&s, call](const httplib::Request& req, httplib::Response& res) {
        try {
            call(s, req, res);
        } catch (const std::exception& e) {
            spdlog::error("sign-in call {} failed: {}", loggablePath(req), e.what());
            answerError(res, 500, "INTERNAL_ERROR");
        }
    };
}

}  // namespace

void addSignInRoutes(Router& routes, Service& service) {
    // The API key (key=...) is accepted whatever its value: the service has no key of its own.
    // The same calls after a first segment: a client library pointed at a local emulator puts the
    // service's host name there. One handler for both forms.
    using Call = void (*)(Service&, const httplib::Request&, httplib::Response&);
    const std::pair<const char*, Call> calls[] = {
        {"/v1/accounts:signUp", signUp}, {"/v1/accounts:lookup", lookup}, {"/v1/token", refresh}};
    for (auto [tail, call] : calls) {
        routes.add("POST", tail, guarded(service, call));
        routes.addAfterFirstSegment("POST", tail, guarded(service, call));
    }
}

}  // namespace cloud
