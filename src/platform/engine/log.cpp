#include "platform/engine/log.hpp"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>

// The default logger has one sink, RedactingSink, which rewrites every message through redact() and
// hands it on to the stderr sink and to the live captures. The logger itself passes every level while
// a capture is alive; the stderr sink filters by the level set with setLevel().

namespace engine::log {

struct Capture::Sink : spdlog::sinks::base_sink<std::mutex> {
    Sink() {
        formatter_ =
            std::make_unique<spdlog::pattern_formatter>("%l: %v", spdlog::pattern_time_type::local, "");
    }
    std::vector<std::string> lines;  // guarded by mutex_

    std::vector<std::string> copy() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines;
    }
    void reset() {
        std::lock_guard<std::mutex> lock(mutex_);
        lines.clear();
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t buf;
        formatter_->format(msg, buf);
        lines.emplace_back(buf.data(), buf.size());
    }
    void flush_() override {}
    // A global pattern change must not change what tests read.
    void set_pattern_(const std::string&) override {}
    void set_formatter_(std::unique_ptr<spdlog::formatter>) override {}
};

namespace {

class RedactingSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit RedactingSink(spdlog::sink_ptr console) : console_(std::move(console)) {}

    void addCapture(std::shared_ptr<Capture::Sink> c) {
        std::lock_guard<std::mutex> lock(mutex_);
        captures_.push_back(std::move(c));
    }
    void removeCapture(const std::shared_ptr<Capture::Sink>& c) {
        std::lock_guard<std::mutex> lock(mutex_);
        captures_.erase(std::remove(captures_.begin(), captures_.end(), c), captures_.end());
    }
    std::size_t captureCount() {
        std::lock_guard<std::mutex> lock(mutex_);
        return captures_.size();
    }
    spdlog::sink_ptr console() const { return console_; }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        std::string clean = redact(std::string_view(msg.payload.data(), msg.payload.size()));
        spdlog::details::log_msg copy = msg;
        copy.payload = spdlog::string_view_t(clean.data(), clean.size());
        if (console_->should_log(copy.level)) console_->log(copy);
        for (auto& c : captures_) c->log(copy);
    }
    void flush_() override { console_->flush(); }
    void set_pattern_(const std::string& pattern) override { console_->set_pattern(pattern); }
    void set_formatter_(std::unique_ptr<spdlog::formatter> f) override {
        console_->set_formatter(std::move(f));
    }

private:
    spdlog::sink_ptr console_;
    std::vector<std::shared_ptr<Capture::Sink>> captures_;
};

std::atomic<spdlog::level::level_enum> consoleLevel{spdlog::level::info};

struct Installed {
    std::shared_ptr<RedactingSink> sink;
    std::shared_ptr<spdlog::logger> logger;
};

// Builds the logger once and makes it spdlog's default, so code that logs through spdlog directly
// is redacted and captured too.
Installed& installed() {
    static Installed state = [] {
        Installed s;
        auto console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
        console->set_level(consoleLevel.load());
        s.sink = std::make_shared<RedactingSink>(console);
        s.logger = std::make_shared<spdlog::logger>("wijk", s.sink);
        s.logger->set_level(consoleLevel.load());
        s.logger->flush_on(spdlog::level::warn);
        spdlog::set_default_logger(s.logger);
        return s;
    }();
    return state;
}

// Install before main(), ahead of any direct spdlog use.
[[maybe_unused]] const bool kInstalledEarly = (installed(), true);

// Guards the pairing of the capture list with the logger level, so concurrent captures and
// setLevel() calls always leave the level that matches.
std::mutex levelMutex;

void updateLoggerLevel() {
    Installed& s = installed();
    s.logger->set_level(s.sink->captureCount() > 0 ? spdlog::level::trace : consoleLevel.load());
}

void write(spdlog::level::level_enum level, std::string_view message) {
    // Always through our logger, so these lines are redacted even if someone swaps spdlog's default.
    installed().logger->log(level, spdlog::string_view_t(message.data(), message.size()));
}

// ---- redaction ----

constexpr std::string_view kQueryNames[] = {"auth",          "key",      "idToken",     "refreshToken",
                                            "refresh_token", "id_token", "access_token"};
constexpr std::string_view kJsonNames[] = {"idToken", "refreshToken", "refresh_token", "id_token",
                                           "access_token"};

bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool endsQueryValue(char c) {
    return std::string_view("&#\"' \t\r\n,;)]}<>\\").find(c) != std::string_view::npos;
}

// For name=value at pos: the end of the value, or npos when text has no such parameter there.
std::size_t queryValue(std::string_view text, std::size_t pos, std::size_t& valueStart) {
    for (std::string_view name : kQueryNames) {
        if (text.substr(pos, name.size()) != name) continue;
        std::size_t eq = pos + name.size();
        if (eq >= text.size() || text[eq] != '=') continue;
        valueStart = eq + 1;
        std::size_t end = valueStart;
        while (end < text.size() && !endsQueryValue(text[end])) ++end;
        return end;
    }
    return std::string_view::npos;
}

// For "name": "value" at pos (pos is just after the opening quote, which may be written \"): the end
// of the value (its closing quote), or npos.
std::size_t jsonValue(std::string_view text, std::size_t pos, std::size_t& valueStart) {
    if (pos == 0 || text[pos - 1] != '"') return std::string_view::npos;
    bool escaped = pos >= 2 && text[pos - 2] == '\\';
    std::string_view quote = escaped ? "\\\"" : "\"";
    for (std::string_view name : kJsonNames) {
        if (text.substr(pos, name.size()) != name) continue;
        std::size_t p = pos + name.size();
        if (text.substr(p, quote.size()) != quote) continue;
        p += quote.size();
        while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
        if (p >= text.size() || text[p] != ':') continue;
        ++p;
        while (p < text.size() && (text[p] == ' ' || text[p] == '\t' || text[p] == '\n' || text[p] == '\r'))
            ++p;
        if (text.substr(p, quote.size()) != quote) continue;
        valueStart = p + quote.size();
        std::size_t end = valueStart;
        while (end < text.size()) {
            if (text.substr(end, quote.size()) == quote) break;
            end += (!escaped && text[end] == '\\') ? 2 : 1;  // skip escaped characters inside the value
        }
        return std::min(end, text.size());  // unterminated: hide the rest
    }
    return std::string_view::npos;
}

// For "Bearer <token>" at pos: the end of the token, or npos.
std::size_t bearerValue(std::string_view text, std::size_t pos, std::size_t& valueStart) {
    constexpr std::string_view kBearer = "Bearer ";
    if (text.substr(pos, kBearer.size()) != kBearer) return std::string_view::npos;
    valueStart = pos + kBearer.size();
    std::size_t end = valueStart;
    while (end < text.size() && !endsQueryValue(text[end])) ++end;
    return end;
}

}  // namespace

std::string redact(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (i == 0 || !isWordChar(text[i - 1])) {
            std::size_t start = 0, end = queryValue(text, i, start);
            if (end == std::string_view::npos) end = jsonValue(text, i, start);
            if (end == std::string_view::npos) end = bearerValue(text, i, start);
            if (end != std::string_view::npos && end > start) {
                out.append(text.substr(i, start - i));
                out.append("***");
                i = end;
                continue;
            }
        }
        out.push_back(text[i++]);
    }
    return out;
}

void debug(std::string_view message) {
    write(spdlog::level::debug, message);
}
void info(std::string_view message) {
    write(spdlog::level::info, message);
}
void warn(std::string_view message) {
    write(spdlog::level::warn, message);
}
void error(std::string_view message) {
    write(spdlog::level::err, message);
}

void setLevel(std::string_view level) {
    static constexpr std::pair<std::string_view, spdlog::level::level_enum> kLevels[] = {
        {"trace", spdlog::level::trace}, {"debug", spdlog::level::debug}, {"info", spdlog::level::info},
        {"warn", spdlog::level::warn},   {"error", spdlog::level::err},   {"off", spdlog::level::off}};
    for (auto [name, value] : kLevels) {
        if (name != level) continue;
        std::lock_guard<std::mutex> lock(levelMutex);
        consoleLevel = value;
        installed().sink->console()->set_level(value);
        updateLoggerLevel();
        return;
    }
    throw std::invalid_argument("unknown log level '" + std::string(level) +
                                "' (expected trace, debug, info, warn, error or off)");
}

Capture::Capture() : sink_(std::make_shared<Sink>()) {
    std::lock_guard<std::mutex> lock(levelMutex);
    installed().sink->addCapture(sink_);
    updateLoggerLevel();
}

Capture::~Capture() {
    std::lock_guard<std::mutex> lock(levelMutex);
    installed().sink->removeCapture(sink_);
    updateLoggerLevel();
}

std::vector<std::string> Capture::lines() const {
    return sink_->copy();
}

bool Capture::contains(std::string_view needle) const {
    for (const std::string& line : sink_->copy())
        if (line.find(needle) != std::string::npos) return true;
    return false;
}

void Capture::clear() {
    sink_->reset();
}

}  // namespace engine::log
