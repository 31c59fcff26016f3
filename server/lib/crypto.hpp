#pragma once
// Cryptographic helpers for sign-in, on OpenSSL: random bytes, SHA-256, HMAC-SHA256, base64url.

#include <cstddef>
#include <string>
#include <string_view>

namespace cloud::crypto {

std::string randomBytes(std::size_t count);  // from the system's secure generator; throws on failure
std::string sha256(std::string_view data);   // 32 raw bytes
std::string hmacSha256(std::string_view key, std::string_view data);  // 32 raw bytes
bool equalConstantTime(std::string_view a, std::string_view b);       // time depends on the sizes only

std::string base64UrlEncode(std::string_view bytes);              // URL-safe alphabet, no padding
bool base64UrlDecode(std::string_view text, std::string& bytes);  // false for bad input

// count characters of [A-Za-z0-9], each drawn uniformly from the secure generator.
std::string randomAlphanumeric(std::size_t count);

}  // namespace cloud::crypto
