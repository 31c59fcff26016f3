#pragma once
// Anonymous accounts: sign-up makes a new user with a refresh token; a refresh token buys a fresh ID
// token for its user. Only a SHA-256 of each refresh token is stored. Thread-safe.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store.hpp"
#include "tokens.hpp"

namespace cloud {

struct Session {
    std::string uid;           // 28 characters [A-Za-z0-9]
    std::string idToken;       // valid for TokenSigner::kLifetimeSeconds
    std::string refreshToken;  // secret: never logged
};

class Accounts {
public:
    static constexpr std::size_t kUidLength = 28;

    Accounts(Store& store, const TokenSigner& signer) : store_(store), signer_(signer) {}  // not owned

    Session signUp(std::int64_t nowSeconds);  // a new user; throws sql::Error when it cannot be stored
    // A new ID token for the owner of refreshToken, which stays the same; none for an unknown token.
    std::optional<Session> refresh(std::string_view refreshToken, std::int64_t nowSeconds);

private:
    Store& store_;
    const TokenSigner& signer_;
};

}  // namespace cloud
