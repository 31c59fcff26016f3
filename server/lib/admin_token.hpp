#pragma once
// The admin credential: one token, kept in a file only its owner may read, that a request names as
// its auth parameter to pass every security rule and every per-user limit (the referee and the
// operator's tools use it). Thread-safe after construction.

#include <filesystem>
#include <string>
#include <string_view>

namespace cloud {

class AdminToken {
public:
    static constexpr std::size_t kRandomBytes = 32;  // a new token: this many random bytes as hex

    // The token in file; when the file is missing, a new one is made there (mode 0600). Throws
    // std::runtime_error when the file cannot be read or made, or holds no usable token (32 to 256
    // of the characters a URL carries as they are: letters, digits, "-", ".", "_", "~"; a line
    // break after it is allowed).
    static AdminToken loadOrCreate(const std::filesystem::path& file);

    // Whether candidate is the token; the time taken does not depend on where they differ, nor on
    // the candidate's length.
    bool matches(std::string_view candidate) const;

private:
    explicit AdminToken(std::string token);
    std::string digest_;  // SHA-256 of the token: candidates are compared by digest
};

}  // namespace cloud
