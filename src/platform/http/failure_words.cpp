#include "platform/http/failure_words.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/engine/log.hpp"

namespace http {

namespace {

bool has(std::string_view text, std::string_view part) {
    auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

// The status of "HTTP <status>..." anywhere in the text; 0 when there is none.
long statusIn(std::string_view text) {
    for (std::size_t at = text.find("HTTP "); at != std::string_view::npos; at = text.find("HTTP ", at + 1)) {
        std::size_t i = at + 5;
        long status = 0;
        int digits = 0;
        while (i < text.size() && digits < 4 && std::isdigit(static_cast<unsigned char>(text[i]))) {
            status = status * 10 + (text[i++] - '0');
            ++digits;
        }
        if (digits == 3) return status;
    }
    return 0;
}

}  // namespace

std::string playerWords(std::string_view failure) {
    if (long status = statusIn(failure)) {
        if (status == 401 || status == 403) return "the cloud did not allow it";
        if (status == 404) return "the cloud could not find it";
        if (status == 408 || status == 504) return "the cloud did not answer in time";
        if (status == 412 || status == 409) return "it changed on the cloud at the same moment";
        if (status == 429) return "the cloud is busy";
        if (status >= 500) return "the cloud is having trouble";
        return "the cloud did not accept it";
    }
    // The transport's own texts (curl's messages and error buffer).
    for (std::string_view slow : {"timed out", "timeout"})
        if (has(failure, slow)) return "the cloud did not answer in time";
    for (std::string_view unreachable :
         {"connect", "resolve", "empty reply", "returned nothing", "reset by peer", "recv failure",
          "send failure", "receiving data", "sending data", "broken pipe", "ssl", "certificate",
          "server reply", "http/0.9"})
        if (has(failure, unreachable)) return "the cloud cannot be reached";
    if (has(failure, "answer too large")) return "the cloud's answer could not be read";
    if (failure.empty()) return "something went wrong on the way to the cloud";
    // Anything else is the game's own reason, already written for the player.
    return std::string(failure);
}

std::string failureMessage(std::string_view what, std::string_view failure, std::string_view next) {
    engine::log::warnf("{}: {}", what, failure);
    std::string text = std::string(what) + ": " + playerWords(failure) + ".";
    if (!next.empty()) text += " " + std::string(next);
    return text;
}

}  // namespace http
