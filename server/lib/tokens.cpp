/*
 * Builds and checks signed ID tokens under one server secret. issue writes a payload for a user
 * and signs the encoded text; verify recomputes that signature over the received text, and only
 * then decodes the payload and compares its expiry with the caller's clock. The secret is fixed at
 * construction and both methods take the time as an argument, so neither changes any state.
 */
#include "tokens.hpp"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "crypto.hpp"
#include "private_file.hpp"

namespace cloud {

namespace {

const std::string kHeader = crypto::base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})");

}  // namespace

TokenSigner::TokenSigner(std::string secret) : secret_(std::move(secret)) {
    // Tests the member, since the parameter has already been moved from.
    if (secret_.size() != kSecretBytes) throw std::invalid_argument("a token secret has 32 bytes");
}

std::string TokenSigner::loadOrCreateSecret(const std::filesystem::path& file) {
    std::string secret = loadOrCreatePrivateFile(file, "token secret", kSecretBytes,
                                                 [] { return crypto::randomBytes(kSecretBytes); });
    // Tested here as well so that the error can name the file, which the constructor does not
    // know.
    if (secret.size() != kSecretBytes)
        throw std::runtime_error("token secret " + file.string() + " is damaged: it must hold exactly 32 bytes");
    return secret;
}

std::string TokenSigner::issue(std::string_view uid, std::int64_t nowSeconds) const {
    // auth_time and firebase.sign_in_provider as the hosted service's tokens carry them: a client
    // library reads them from the token (auth_time here is the token's own issue).
    nlohmann::ordered_json payload = {
        {"iss", "wijk-cloud"}, {"aud", "wijk"},     {"provider_id", "anonymous"},          {"user_id", uid},
        {"sub", uid},          {"iat", nowSeconds}, {"exp", nowSeconds + kLifetimeSeconds}, {"auth_time", nowSeconds},
        {"firebase", {{"sign_in_provider", "anonymous"}, {"identities", nlohmann::ordered_json::object()}}}};
    std::string signedPart = kHeader + "." + crypto::base64UrlEncode(payload.dump());
    return signedPart + "." + crypto::base64UrlEncode(crypto::hmacSha256(secret_, signedPart));
}

TokenSigner::Check TokenSigner::verify(std::string_view token, std::int64_t nowSeconds) const {
    std::size_t first = token.find('.');
    std::size_t last = token.rfind('.');
    // Equal positions mean a single dot, so one of the three parts is absent.
    if (first == std::string_view::npos || first == last) return {Verdict::malformed, {}};
    std::string_view signedPart = token.substr(0, last);
    std::string signature;
    if (!crypto::base64UrlDecode(token.substr(last + 1), signature) ||
        !crypto::equalConstantTime(signature, crypto::hmacSha256(secret_, signedPart)))
        return {Verdict::malformed, {}};

    std::string payloadText;
    if (!crypto::base64UrlDecode(token.substr(first + 1, last - first - 1), payloadText))
        return {Verdict::malformed, {}};
    // With exceptions switched off, bad JSON gives a discarded value, which fails the is_object
    // test below.
    auto payload = nlohmann::json::parse(payloadText, nullptr, false);
    if (!payload.is_object() || !payload.contains("exp") || !payload["exp"].is_number_integer() ||
        !payload.contains("user_id") || !payload["user_id"].is_string())
        return {Verdict::malformed, {}};
    // The expiry second itself is too late: a token issued at 1000 has exp 4600, passes at 4599
    // and is expired at 4600.
    if (payload["exp"].get<std::int64_t>() <= nowSeconds) return {Verdict::expired, {}};
    return {Verdict::valid, payload["user_id"].get<std::string>(), payload["exp"].get<std::int64_t>()};
}

}  // namespace cloud
