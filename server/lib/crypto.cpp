/*
 * Wraps OpenSSL's generator and digests, turning a failed call into an exception, and converts
 * between raw bytes and text by hand. Binary results travel in std::string and may hold zero
 * bytes, so they must be handled by size. Base64url decoding reverses the encoding and refuses
 * text the encoder could not have produced.
 */
#include "crypto.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace cloud::crypto {

namespace {

constexpr std::string_view kBase64Url = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::string_view kAlphanumeric = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Gives the position of c in kBase64Url, so the two must stay in step; -1 marks a character
// outside it, '=' included.
int base64UrlValue(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

}  // namespace

std::string randomBytes(std::size_t count) {
    std::string out(count, '\0');
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
        throw std::runtime_error("the secure random generator failed");
    return out;
}

std::string sha256(std::string_view data) {
    std::string out(32, '\0');
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), reinterpret_cast<unsigned char*>(out.data()), &size,
                   EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return out;
}

std::string hmacSha256(std::string_view key, std::string_view data) {
    std::string out(32, '\0');
    unsigned int size = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(data.data()), data.size(),
              reinterpret_cast<unsigned char*>(out.data()), &size))
        throw std::runtime_error("HMAC-SHA256 failed");
    return out;
}

bool equalConstantTime(std::string_view a, std::string_view b) {
    // Sizes are compared first because CRYPTO_memcmp reads a.size() bytes from both sides.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string base64UrlEncode(std::string_view bytes) {
    std::string out;
    // The exact unpadded length, rounded up: 1 byte gives 6 / 3 = 2 characters, 2 give 10 / 3 = 3.
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        auto n = static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << 16 |
                 static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                 static_cast<unsigned char>(bytes[i + 2]);
        out += kBase64Url[n >> 18 & 63];
        out += kBase64Url[n >> 12 & 63];
        out += kBase64Url[n >> 6 & 63];
        out += kBase64Url[n & 63];
    }
    std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned n = static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << 16;
        if (rest == 2) n |= static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out += kBase64Url[n >> 18 & 63];
        out += kBase64Url[n >> 12 & 63];
        if (rest == 2) out += kBase64Url[n >> 6 & 63];
    }
    return out;
}

bool base64UrlDecode(std::string_view text, std::string& bytes) {
    // One character beyond groups of four carries 6 bits, too few for a byte. This refusal leaves
    // bytes untouched; the later ones may leave a decoded prefix in it.
    if (text.size() % 4 == 1) return false;
    bytes.clear();
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        int v = base64UrlValue(c);
        if (v < 0) return false;
        // Bits shifted out at the top were already written, as at most 6 are pending here. "QQ"
        // gives 16, 16: 1040 >> 4 = 65, 'A', with four zero bits left; "QR" leaves 1 and is
        // refused.
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    // The unused low bits of the last character must be zero, so every text has one meaning.
    return (buffer & ((1u << bits) - 1)) == 0;
}

std::string randomAlphanumeric(std::size_t count) {
    std::string out;
    // Skipped bytes can leave the text short, so another count bytes are drawn until it is full.
    while (out.size() < count) {
        for (char b : randomBytes(count)) {
            auto v = static_cast<unsigned char>(b);
            if (v >= 248) continue;  // 248 = 4 * 62: keeps every character equally likely
            out += kAlphanumeric[v % 62];
            if (out.size() == count) break;
        }
    }
    return out;
}

}  // namespace cloud::crypto
