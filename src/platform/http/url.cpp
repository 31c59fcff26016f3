#include "platform/http/url.hpp"

namespace http {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// ASCII classes, whatever the locale.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isAlnum(char c) {
    return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void appendEscape(std::string& out, unsigned char c) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
}

// Bytes that no part of a URL can carry as they are.
bool neverAllowed(unsigned char c) {
    if (c <= 0x20 || c >= 0x7F) return true;
    switch (c) {
        case '"':
        case '<':
        case '>':
        case '\\':
        case '^':
        case '`':
        case '{':
        case '|':
        case '}':
            return true;
        default:
            return false;
    }
}

// What a URL path segment carries as itself (RFC 3986 pchar, and "/" between segments):
// unreserved, sub-delimiters, ":" and "@". Everything else, "%" and "?" included, is escaped, so the
// server reads back exactly the key the game put in.
bool pathCarries(unsigned char c) {
    if (c >= 0x80) return false;
    if (isAlnum(static_cast<char>(c))) return true;
    return std::string_view("-._~!$&'()*+,;=:@/").find(static_cast<char>(c)) != std::string_view::npos;
}

// Length of "scheme://host:port" at the start of url, or 0 when url has no scheme.
std::size_t authorityEnd(std::string_view url) {
    std::size_t sep = url.find("://");
    if (sep == std::string_view::npos || sep == 0) return 0;
    for (std::size_t i = 0; i < sep; ++i) {
        char c = url[i];
        if (!isAlnum(c) && c != '+' && c != '-' && c != '.') return 0;
    }
    std::size_t end = url.find_first_of("/?#", sep + 3);
    return end == std::string_view::npos ? url.size() : end;
}

}  // namespace

std::string encodeUrl(std::string_view url) {
    std::string out;
    out.reserve(url.size() + 16);
    std::size_t start = authorityEnd(url);
    for (std::size_t i = 0; i < start; ++i) {
        auto c = static_cast<unsigned char>(url[i]);
        if (neverAllowed(c) || c == '%') {
            appendEscape(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    for (std::size_t i = start; i < url.size(); ++i) {
        auto c = static_cast<unsigned char>(url[i]);
        if (pathCarries(c)) {
            out += static_cast<char>(c);
        } else {
            appendEscape(out, c);
        }
    }
    return out;
}

std::string encodeComponent(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char ch : value) {
        if (isAlnum(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
            out += ch;
        } else {
            appendEscape(out, static_cast<unsigned char>(ch));
        }
    }
    return out;
}

std::string withQueryParameter(std::string_view url, std::string_view name, std::string_view value) {
    std::string out(url);
    out += url.find('?') == std::string_view::npos ? '?' : '&';
    out += encodeComponent(name);
    out += '=';
    out += encodeComponent(value);
    return out;
}

std::string_view withoutQuery(std::string_view url) {
    return url.substr(0, url.find_first_of("?#"));
}

std::string forLog(std::string_view url) {
    url = withoutQuery(url);
    std::size_t sep = url.find("://");
    if (sep == std::string_view::npos) return std::string(url);
    std::size_t hostStart = sep + 3;
    std::size_t authority = url.find('/', hostStart);
    std::size_t at = url.substr(0, authority).rfind('@');
    if (at == std::string_view::npos || at < hostStart) return std::string(url);
    return std::string(url.substr(0, hostStart)) + std::string(url.substr(at + 1));
}

}  // namespace http
