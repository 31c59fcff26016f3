#pragma once
// Debug and error log, written through spdlog's default logger to stderr. Every line, including
// lines that other code writes through spdlog directly, passes through redact() before any sink
// sees it, so a token never reaches the log. Thread-safe.

#include <fmt/format.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine::log {

void debug(std::string_view message);
void info(std::string_view message);
void warn(std::string_view message);
void error(std::string_view message);

template <class... A>
void debugf(fmt::format_string<A...> f, A&&... args) {
    debug(fmt::format(f, std::forward<A>(args)...));
}
template <class... A>
void infof(fmt::format_string<A...> f, A&&... args) {
    info(fmt::format(f, std::forward<A>(args)...));
}
template <class... A>
void warnf(fmt::format_string<A...> f, A&&... args) {
    warn(fmt::format(f, std::forward<A>(args)...));
}
template <class... A>
void errorf(fmt::format_string<A...> f, A&&... args) {
    error(fmt::format(f, std::forward<A>(args)...));
}

// Lowest level written to stderr: "trace", "debug", "info" (the default), "warn", "error" or "off".
// Throws std::invalid_argument for anything else. Captures record every level regardless.
void setLevel(std::string_view level);

// text with secrets replaced by "***": the values of the auth, key, idToken, refreshToken, id_token,
// refresh_token and access_token parameters in query strings (name=value), of those token fields in
// JSON text ("idToken": "value", also with escaped quotes) and of "Bearer <token>".
std::string redact(std::string_view text);

// While alive, records every line written to the log (any level) as "<level>: <message>", already
// redacted. Several may be alive at once. Thread-safe.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    std::vector<std::string> lines() const;        // copy of the lines so far, oldest first
    bool contains(std::string_view needle) const;  // some line contains needle
    void clear();

    struct Sink;  // internal: the spdlog sink that records the lines

private:
    std::shared_ptr<Sink> sink_;
};

}  // namespace engine::log
