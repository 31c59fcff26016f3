/*
 * Holds a streaming GET open on a thread of its own and cuts the arriving bytes into events.
 * loop() makes one connection after another: perform() drives it, onBytes() checks the answer and
 * feeds the parser, and the parser's callback passes events to the owner. When a connection ends,
 * loop() either gives up because the address is not served as a stream, or reports the break and
 * waits before the next try. stop() reaches the thread through the stopping flag, the current
 * multi handle and the wake condition, then joins it.
 */
#include "platform/http/event_stream.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <mutex>

#include "platform/engine/log.hpp"

namespace http {

// Works the same however the bytes are split: an unfinished line waits in pending_ and a \r at the
// end of one piece is remembered for the next. Once broken_ is set, further bytes are ignored.
void EventParser::feed(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size() && !broken_) {
        if (afterCr_) {
            afterCr_ = false;
            // This \n is the second half of a \r\n. Read as a line of its own it would be a blank
            // line and end the event after its first field.
            if (bytes[at] == '\n') {
                ++at;
                continue;
            }
        }
        // The bytes up to the line's end are taken at once, not byte by byte.
        const std::size_t end = bytes.find_first_of("\r\n", at);
        const std::string_view piece = bytes.substr(at, end == std::string_view::npos ? end : end - at);
        // Checked before anything is appended, so pending_ never grows beyond kMaxLine even if no
        // line end ever comes.
        if (pending_.size() + piece.size() > kMaxLine) {
            broken_ = true;
            return;
        }
        if (end == std::string_view::npos) {
            pending_.append(piece);
            return;
        }
        afterCr_ = bytes[end] == '\r';
        at = end + 1;
        if (pending_.empty()) {
            line(piece);  // a line whole in these bytes is read where it lies
            continue;
        }
        pending_.append(piece);
        // Moved out and cleared before the line is read, so pending_ is empty for the next line
        // whatever state the move left it in.
        const std::string text = std::move(pending_);
        pending_.clear();
        line(text);
    }
}

void EventParser::reset() {
    pending_.clear();
    name_.clear();
    data_.clear();
    hasData_ = afterCr_ = broken_ = false;
}

// Gathers fields until a blank line sends them off: "event: put", "data: {}" and a blank line give
// one event named "put" with data "{}".
void EventParser::line(std::string_view text) {
    if (text.empty()) {
        // A blank line with nothing gathered, as after a comment, sends nothing. A name without
        // data is still an event, with empty data; data without a name is called "message".
        if (hasData_ || !name_.empty())
            onEvent_(
                StreamEvent{name_.empty() ? std::string("message") : std::move(name_), std::move(data_)});
        // The strings may have been moved from, so they are cleared to a known state before the
        // next event.
        name_.clear();
        data_.clear();
        hasData_ = false;
        return;
    }
    if (text.front() == ':') return;
    // A line without a colon is all field name with an empty value, so a bare "data" adds an empty
    // data line.
    std::string_view field = text, value;
    if (auto colon = text.find(':'); colon != std::string_view::npos) {
        field = text.substr(0, colon);
        value = text.substr(colon + 1);
        if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    }
    if (field == "event") {
        name_ = value;
    } else if (field == "data") {
        // Using >= leaves room for the joining newline, so data_ never exceeds kMaxData.
        if (data_.size() + value.size() >= kMaxData) {
            broken_ = true;
            return;
        }
        // Asks hasData_ and not whether data_ is empty, so an empty first line still counts:
        // "data:" then "data: x" gives "\nx".
        if (hasData_) data_ += '\n';
        data_ += value;
        hasData_ = true;
    }
}

struct EventStream::Impl {
    MakeUrl url;
    std::string logUrl;
    OnEvent onEvent;
    OnBreak onBreak;
    Options options;
    std::mutex mutex;
    std::condition_variable wake;
    // Atomic because the stream's thread reads it in many places without the mutex.
    std::atomic<bool> stopping{false};
    CURLM* multi = nullptr;  // of the connection under way, under mutex: stop() wakes its wait
};

namespace {

// One connection's state, shared with libcurl's callbacks.
struct Connection {
    EventStream::Impl* impl;
    EventParser parser;
    CURL* easy;
    long status = 0;
    bool looked = false;     // the status and content type have been read
    bool notStream = false;  // a 200 whose content is no event stream
    bool held = false;       // an event came through
    bool renew = false;      // auth_revoked: connect again at once with a fresh address
};

// Compares without regard to case and looks at the character after the type: "Text/Event-Stream;
// charset=utf-8" passes, "text/event-streams" does not. A missing header is no stream.
bool isEventStream(const char* contentType) {
    if (!contentType) return false;
    std::string_view type(contentType);
    constexpr std::string_view kType = "text/event-stream";
    if (type.size() < kType.size()) return false;
    for (std::size_t i = 0; i < kType.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(type[i])) != kType[i]) return false;
    return type.size() == kType.size() || type[kType.size()] == ';' || type[kType.size()] == ' ';
}

// Statuses that say the address is served, but not as a stream.
bool notServedAsStream(long status) {
    // Other errors, such as 401 or 503, are treated as a break and tried again.
    return status == 400 || status == 404 || status == 405 || status == 406 || status == 501;
}

// libcurl's write callback. Returning anything but the number of bytes given makes libcurl end the
// transfer with a write error, which is how a connection is given up from here.
std::size_t onBytes(char* data, std::size_t size, std::size_t n, void* user) {
    auto* c = static_cast<Connection*>(user);
    // Looked at once, with the first bytes of the body, when the answer's headers are already in.
    if (!c->looked) {
        c->looked = true;
        curl_easy_getinfo(c->easy, CURLINFO_RESPONSE_CODE, &c->status);
        char* type = nullptr;
        curl_easy_getinfo(c->easy, CURLINFO_CONTENT_TYPE, &type);
        c->notStream = c->status == 200 && !isEventStream(type);
    }
    if (c->impl->stopping || c->notStream || c->renew) return 0;
    // Claimed as taken so that the transfer ends normally and loop() can judge it by its status.
    if (c->status != 200) return size * n;  // an error answer's body: not events
    c->parser.feed(std::string_view(data, size * n));
    return c->parser.broken() ? 0 : size * n;
}

// Runs one connection to its end. Its wait for the next bytes is woken by stop() (curl_multi_wakeup),
// so a stream stops at once, however long the cloud stays silent.
CURLcode perform(EventStream::Impl& s, CURL* e) {
    CURLM* m = curl_multi_init();
    if (!m) return CURLE_OUT_OF_MEMORY;
    curl_multi_add_handle(m, e);
    {
        std::lock_guard lock(s.mutex);
        // Published before the loop below first checks stopping. A stop() that came earlier found
        // no handle to wake, but its flag is seen there; a later one finds the handle and wakes
        // the poll.
        s.multi = m;
    }
    CURLcode rc = CURLE_OK;
    int running = 1;
    while (running && !s.stopping) {
        if (curl_multi_perform(m, &running) != CURLM_OK) {
            rc = CURLE_FAILED_INIT;
            break;
        }
        if (running) curl_multi_poll(m, nullptr, 0, 1000, nullptr);
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m, &left))
        if (msg->msg == CURLMSG_DONE) rc = msg->data.result;
    {
        std::lock_guard lock(s.mutex);
        // Withdrawn under the mutex before the cleanup, so stop() cannot wake a handle that is
        // already destroyed.
        s.multi = nullptr;
    }
    curl_multi_remove_handle(m, e);
    curl_multi_cleanup(m);
    return rc;
}

}  // namespace

// With the default options, failures in a row pause 100, 200, 400, 800, 1600, 3200 and then 5000
// ms, as 6400 is cut to the maximum.
std::chrono::milliseconds EventStream::nextPause(std::chrono::milliseconds last, bool held,
                                                 const Options& options) {
    if (held) return options.minPause;
    // The first failure starts from a last pause of 0, which the clamp lifts to minPause.
    // std::clamp needs minPause to be no greater than maxPause.
    return std::clamp(last * 2, options.minPause, options.maxPause);
}

EventStream::EventStream(MakeUrl url, std::string logUrl, OnEvent onEvent, OnBreak onBreak, Options options)
    : impl_(std::make_unique<Impl>()) {
    impl_->url = std::move(url);
    impl_->logUrl = std::move(logUrl);
    impl_->onEvent = std::move(onEvent);
    impl_->onBreak = std::move(onBreak);
    impl_->options = std::move(options);
}

// A fixed address is wrapped in a function that returns it at every connection.
EventStream::EventStream(std::string url, std::string logUrl, OnEvent onEvent, OnBreak onBreak,
                         Options options)
    : EventStream([url = std::move(url)] { return url; }, std::move(logUrl), std::move(onEvent),
                  std::move(onBreak), std::move(options)) {}

EventStream::~EventStream() {
    stop();
}

void EventStream::start() {
    // The thread stays joinable even after loop() has ended by itself, so stop() must come before
    // another start() can take effect.
    if (thread_.joinable()) return;
    impl_->stopping = false;
    thread_ = std::thread([this] { loop(); });
}

// May be called more than once and without a start(). It must not be called from the stream's own
// callbacks, since the thread would then join itself.
void EventStream::stop() {
    {
        std::lock_guard lock(impl_->mutex);
        // Set under the mutex, so the change cannot fall between loop()'s check of the flag and
        // its wait, where the notification would be missed.
        impl_->stopping = true;
        if (impl_->multi) curl_multi_wakeup(impl_->multi);
    }
    impl_->wake.notify_all();
    if (thread_.joinable()) thread_.join();
}

void EventStream::loop() {
    Impl& s = *impl_;
    std::chrono::milliseconds pause{0};
    while (!s.stopping) {
        CURL* e = curl_easy_init();
        if (!e) return;
        Connection c{&s, EventParser({}), e};
        // Set only now because the callback refers to c itself; c must therefore stay in place
        // until the connection is over.
        c.parser = EventParser([&c](StreamEvent&& ev) {
            c.held = true;  // the connection has held: the next pause starts small again
            if (ev.name == "auth_revoked") c.renew = true;
            // Events left in the same piece of bytes are dropped once a stop has been asked for.
            if (!c.impl->stopping) c.impl->onEvent(std::move(ev));
        });
        const std::string url = s.url();
        curl_slist* headers = curl_slist_append(nullptr, "Accept: text/event-stream");
        curl_easy_setopt(e, CURLOPT_URL, url.c_str());
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
        // Keeps libcurl from using signals for its time-outs, which is not sound with several
        // threads.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        // Only connecting has a time limit; the transfer as a whole has none, as a healthy stream
        // does not end.
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, 10'000L);
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);  // another host would receive the credential
        curl_easy_setopt(e, CURLOPT_USERAGENT, s.options.userAgent.c_str());
        curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
        // The cloud sends keep-alive every 30 s: a connection silent for 90 s is broken.
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, 90L);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBytes);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, static_cast<void*>(&c));
        // Counted before the attempt, so failed connections are included.
        ++connections_;
        CURLcode rc = perform(s, e);
        long status = c.status;
        // An answer without a body never reached onBytes(), so its status is read here; an empty
        // 404 is still recognised.
        if (!c.looked) curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
        // libcurl does not copy the header list, so it is freed only after the transfer is over.
        curl_slist_free_all(headers);
        curl_easy_cleanup(e);
        if (s.stopping) return;
        if (c.notStream || notServedAsStream(status)) {
            std::string why =
                c.notStream ? "the answer is not an event stream" : "HTTP " + std::to_string(status);
            engine::log::warnf("{} cannot be followed as a stream ({}): it is read once instead", s.logUrl,
                               why);
            // Set before the callback, so unavailable() already holds when the owner is told.
            unavailable_ = true;
            if (s.options.onUnavailable) s.options.onUnavailable(why);
            return;
        }
        // The stream's own reasons come first: after a renewal or unreadable text the transfer
        // ends because onBytes() refused bytes, and rc would only name a write error.
        std::string why = c.renew             ? std::string("the token ran out")
                          : c.parser.broken() ? std::string("the stream's text cannot be read")
                          : rc != CURLE_OK    ? curl_easy_strerror(rc)
                          : status == 200     ? std::string("the cloud ended the stream")
                                              : "HTTP " + std::to_string(status);
        engine::log::warnf("stream of {} broke ({}); connecting again", s.logUrl, why);
        if (s.onBreak) s.onBreak(why);
        // A renewal also resets the pause to 0, so a failure right after it starts again from
        // minPause.
        pause = c.renew ? std::chrono::milliseconds(0) : nextPause(pause, c.held, s.options);
        std::unique_lock lock(s.mutex);
        // Sleeps for the pause but returns early when stop() sets the flag, which the loop's
        // condition then sees.
        s.wake.wait_for(lock, pause, [&s] { return s.stopping.load(); });
    }
}

}  // namespace http
