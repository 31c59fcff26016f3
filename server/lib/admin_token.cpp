/*
 * Turns the text of a token file into a digest that requests are compared with. loadOrCreate
 * passes newToken as the source of a first token, then trims and checks whatever text comes back,
 * and the constructor keeps just the hash. After that, matches hashes each candidate the same way.
 */
#include "admin_token.hpp"

#include <stdexcept>

#include "crypto.hpp"
#include "private_file.hpp"

namespace cloud {

namespace {

constexpr std::size_t kMinChars = 32, kMaxChars = 256;

bool urlSafe(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

std::string newToken() {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : crypto::randomBytes(AdminToken::kRandomBytes)) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    // 32 random bytes give 64 hex digits, within the limits loadOrCreate checks; it strips the
    // line break again.
    return out + "\n";
}

}  // namespace

AdminToken::AdminToken(std::string token) : digest_(crypto::sha256(token)) {}

AdminToken AdminToken::loadOrCreate(const std::filesystem::path& file) {
    // The 2 extra characters leave room for "\r\n" after a token of 256.
    std::string text = loadOrCreatePrivateFile(file, "admin token", kMaxChars + 2, newToken);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    bool usable = text.size() >= kMinChars && text.size() <= kMaxChars;
    // A space or line break inside the text fails here, since only trailing breaks were trimmed.
    for (char c : text) usable = usable && urlSafe(c);
    if (!usable)
        throw std::runtime_error("admin token " + file.string() +
                                 ": must hold one token of 32 to 256 letters, digits, '-', '.', '_' or '~'");
    return AdminToken(std::move(text));
}

bool AdminToken::matches(std::string_view candidate) const {
    return crypto::equalConstantTime(crypto::sha256(candidate), digest_);
}

}  // namespace cloud
