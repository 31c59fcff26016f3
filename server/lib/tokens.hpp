#pragma once
// ID tokens: JWT-shaped "header.payload.signature" (base64url), signed with HMAC-SHA256 under the
// server's secret. The payload names the user (user_id, sub) and its lifetime (iat, exp, seconds
// since 1970). Thread-safe after construction.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace cloud {

class TokenSigner {
public:
    static constexpr std::int64_t kLifetimeSeconds = 3600;
    static constexpr std::size_t kSecretBytes = 32;

    explicit TokenSigner(std::string secret);  // kSecretBytes raw bytes

    // The secret kept in file; on first use a new random one, written to a file that is created with
    // mode 0600 (O_CREAT | O_EXCL) and then moved into place. Throws std::runtime_error when the file
    // cannot be made or holds something other than a secret.
    static std::string loadOrCreateSecret(const std::filesystem::path& file);

    std::string issue(std::string_view uid, std::int64_t nowSeconds) const;  // valid until now + lifetime

    enum class Verdict { valid, malformed, expired };  // a wrong signature counts as malformed
    struct Check {
        Verdict verdict;
        std::string uid;            // set when valid
        std::int64_t expiresAt = 0;  // when valid: its exp (seconds since 1970)
    };
    Check verify(std::string_view token, std::int64_t nowSeconds) const;

private:
    std::string secret_;
};

}  // namespace cloud
