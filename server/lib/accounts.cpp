/*
 * Sign-up hashes the refresh token's base64url text, stores that hash under a new uid, and only
 * then signs an ID token; refresh hashes the presented text the same way to find the uid.
 */
#include "accounts.hpp"

#include "crypto.hpp"
#include "sqlite.hpp"

namespace cloud {

Session Accounts::signUp(std::int64_t nowSeconds) {
    Session s;
    s.refreshToken = crypto::base64UrlEncode(crypto::randomBytes(48));
    std::string hash = crypto::sha256(s.refreshToken);
    // 62^28 ids make a clash practically impossible; a clash fails the insert and takes a new id.
    for (int attempt = 0;; ++attempt) {
        s.uid = crypto::randomAlphanumeric(kUidLength);
        try {
            store_.write([&](Store::Batch& b) { b.insertUser(s.uid, hash, nowSeconds * 1000); });
            break;
        } catch (const sql::Error&) {
            // Any sql::Error is retried, not just a clash; the third failure, at attempt 2,
            // reaches the caller.
            if (attempt == 2) throw;
        }
    }
    s.idToken = signer_.issue(s.uid, nowSeconds);
    return s;
}

std::optional<Session> Accounts::refresh(std::string_view refreshToken, std::int64_t nowSeconds) {
    if (refreshToken.empty()) return std::nullopt;
    auto uid = store_.userByRefreshHash(crypto::sha256(refreshToken));
    if (!uid) return std::nullopt;
    return Session{*uid, signer_.issue(*uid, nowSeconds), std::string(refreshToken)};
}

}  // namespace cloud
