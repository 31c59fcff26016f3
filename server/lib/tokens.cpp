/*
 * Issues and checks HMAC-signed user tokens, and keeps the secret they depend on in a small file.
 * loadOrCreateSecret supplies the bytes the constructor expects, reading them through readSecret
 * once the file exists. From then on issue and verify share only that unchanging secret, so no
 * token is recorded anywhere, and a new secret turns earlier tokens malformed.
 */
#include "tokens.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "crypto.hpp"

namespace cloud {

namespace {

const std::string kHeader = crypto::base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})");

std::runtime_error fileError(const std::filesystem::path& file, std::string_view what) {
    return std::runtime_error("token secret " + file.string() + ": " + std::string(what) + " (" +
                              std::strerror(errno) + ")");
}

// Owns one descriptor and closes it on every way out, exceptions included. Copying is barred
// because two owners would close the same number twice.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::string readSecret(const std::filesystem::path& file) {
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) throw fileError(file, "cannot be opened");
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) throw fileError(file, "is not a regular file");
    // Access for group or others is removed rather than refused: mode 0644 gives 044 here and
    // becomes 0600. Working on the open descriptor keeps the checks and the read on one file.
    if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0600) != 0)
        throw fileError(file, "is readable by others");
    // One byte more than needed, so that a longer file shows itself: read then returns 33, not 32.
    std::string secret(TokenSigner::kSecretBytes + 1, '\0');
    ssize_t got = ::read(fd.get(), secret.data(), secret.size());
    if (got != static_cast<ssize_t>(TokenSigner::kSecretBytes))
        throw std::runtime_error("token secret " + file.string() +
                                 " is damaged: it must hold exactly 32 bytes");
    secret.resize(TokenSigner::kSecretBytes);
    return secret;
}

}  // namespace

TokenSigner::TokenSigner(std::string secret) : secret_(std::move(secret)) {
    if (secret_.size() != kSecretBytes) throw std::invalid_argument("a token secret has 32 bytes");
}

std::string TokenSigner::loadOrCreateSecret(const std::filesystem::path& file) {
    if (::access(file.c_str(), F_OK) == 0) return readSecret(file);

    // Written in full under a temporary name first, so a crash never leaves a short secret behind;
    // link() then refuses to replace a secret another process put in place meanwhile.
    std::filesystem::path temp = file;
    temp += ".new-" + crypto::base64UrlEncode(crypto::randomBytes(6));
    std::string secret = crypto::randomBytes(kSecretBytes);
    {
        Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (fd.get() < 0) throw fileError(temp, "cannot be created");
        bool ok = ::write(fd.get(), secret.data(), secret.size()) == static_cast<ssize_t>(secret.size()) &&
                  ::fsync(fd.get()) == 0;
        if (!ok) {
            ::unlink(temp.c_str());
            throw fileError(temp, "cannot be written");
        }
    }
    int linked = ::link(temp.c_str(), file.c_str());
    // unlink may overwrite errno, which the test and the message below need from link.
    int linkErrno = errno;
    ::unlink(temp.c_str());
    if (linked != 0) {
        errno = linkErrno;
        // Another process came first; its secret is used and this one dropped, so both sign with
        // the same key.
        if (linkErrno == EEXIST) return readSecret(file);
        throw fileError(file, "cannot be created");
    }
    return secret;
}

std::string TokenSigner::issue(std::string_view uid, std::int64_t nowSeconds) const {
    nlohmann::ordered_json payload = {
        {"iss", "wijk-cloud"}, {"aud", "wijk"},     {"provider_id", "anonymous"},          {"user_id", uid},
        {"sub", uid},          {"iat", nowSeconds}, {"exp", nowSeconds + kLifetimeSeconds}};
    // The signature covers the encoded text, so verify can check it without rebuilding the JSON.
    // With nowSeconds 1000, exp is 4600: accepted at 4599, expired at 4600.
    std::string signedPart = kHeader + "." + crypto::base64UrlEncode(payload.dump());
    return signedPart + "." + crypto::base64UrlEncode(crypto::hmacSha256(secret_, signedPart));
}

TokenSigner::Check TokenSigner::verify(std::string_view token, std::int64_t nowSeconds) const {
    std::size_t first = token.find('.');
    std::size_t last = token.rfind('.');
    if (first == std::string_view::npos || first == last) return {Verdict::malformed, {}};
    std::string_view signedPart = token.substr(0, last);
    std::string signature;
    // Checked before the payload is decoded, so only text signed with this secret reaches the JSON
    // parser.
    if (!crypto::base64UrlDecode(token.substr(last + 1), signature) ||
        !crypto::equalConstantTime(signature, crypto::hmacSha256(secret_, signedPart)))
        return {Verdict::malformed, {}};

    std::string payloadText;
    if (!crypto::base64UrlDecode(token.substr(first + 1, last - first - 1), payloadText))
        return {Verdict::malformed, {}};
    // With exceptions off, broken JSON yields a discarded value, which fails is_object below.
    auto payload = nlohmann::json::parse(payloadText, nullptr, false);
    if (!payload.is_object() || !payload.contains("exp") || !payload["exp"].is_number_integer() ||
        !payload.contains("user_id") || !payload["user_id"].is_string())
        return {Verdict::malformed, {}};
    if (payload["exp"].get<std::int64_t>() <= nowSeconds) return {Verdict::expired, {}};
    return {Verdict::valid, payload["user_id"].get<std::string>()};
}

}  // namespace cloud
