/*
 * Keeps one HTTP request to the cloud open on a thread of its own and turns the bytes of the
 * answer into events. curl hands each piece to the write callback, which feeds the connection's
 * parser, and the parser passes an event on at the blank line that ends it. When the request ends,
 * the loop reports why, waits and asks again, until stop() raises the stopping flag, which the
 * curl callbacks, the loop and the wait look at.
 */
#include "referee/event_stream.hpp"

#include <curl/curl.h>

#include <condition_variable>
#include <mutex>

#include "platform/engine/log.hpp"

namespace referee {

// Lines are cut byte by byte, so a piece may end anywhere. The afterCr_ flag outlives the call:
// "data: a\r" followed by "\n\r\n" gives the line "data: a", skips the \n that belongs to it, and
// then gives one blank line.
void EventParser::feed(std::string_view bytes) {
    for (char c : bytes) {
        if (afterCr_) {
            afterCr_ = false;
            if (c == '\n') continue;
        }
        if (c == '\r' || c == '\n') {
            afterCr_ = c == '\r';
            std::string text = std::move(pending_);
            pending_.clear();
            line(text);
        } else {
            pending_ += c;
        }
    }
}

void EventParser::reset() {
    pending_.clear();
    name_.clear();
    data_.clear();
    hasData_ = afterCr_ = false;
}

void EventParser::line(std::string_view text) {
    if (text.empty()) {
        // A name alone is enough for an event, and so is an empty data line. Blank lines in a row
        // yield nothing more, since name and data are cleared after each.
        if (hasData_ || !name_.empty()) onEvent_(StreamEvent{name_.empty() ? "message" : name_, data_});
        name_.clear();
        data_.clear();
        hasData_ = false;
        return;
    }
    if (text.front() == ':') return;
    std::string_view field = text, value;
    if (auto colon = text.find(':'); colon != std::string_view::npos) {
        field = text.substr(0, colon);
        value = text.substr(colon + 1);
        if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    }
    if (field == "event") {
        name_ = value;
    } else if (field == "data") {
        // hasData_ rather than the text tells whether a line came before, so an empty first line
        // counts: "data:" and "data: x" give "\nx".
        if (hasData_) data_ += '\n';
        data_ += value;
        hasData_ = true;
    }
}

struct EventStream::Impl {
    std::string url, logUrl;
    OnEvent onEvent;
    OnBreak onBreak;
    Options options;
    std::mutex mutex;
    std::condition_variable wake;
    std::atomic<bool> stopping{false};
    bool connected = false;  // an event came through this connection
};

namespace {

struct Connection {
    EventStream::Impl* impl;
    EventParser parser;
    long status = 0;
    CURL* easy;
};

}  // namespace

EventStream::EventStream(std::string url, std::string logUrl, OnEvent onEvent, OnBreak onBreak, Options options)
    : impl_(std::make_unique<Impl>()) {
    impl_->url = std::move(url);
    impl_->logUrl = std::move(logUrl);
    impl_->onEvent = std::move(onEvent);
    impl_->onBreak = std::move(onBreak);
    impl_->options = options;
}

EventStream::~EventStream() { stop(); }

void EventStream::start() {
    // The thread stays joinable until stop() joins it, so a second start() does nothing, while
    // start() after stop() runs the loop again.
    if (thread_.joinable()) return;
    impl_->stopping = false;
    thread_ = std::thread([this] { loop(); });
}

// Not for use inside a callback: those run on the thread joined here.
void EventStream::stop() {
    {
        // Set under the mutex the pause waits with: otherwise the flag could change between the
        // loop's test of it and its sleep, the notify would be lost and stop() would sit out the
        // pause.
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    if (thread_.joinable()) thread_.join();
}

void EventStream::loop() {
    Impl& s = *impl_;
    auto pause = s.options.minPause;
    while (!s.stopping) {
        CURL* e = curl_easy_init();
        if (!e) return;
        // A connection has held once an event came through it: then the pause starts small again.
        Connection c{&s, EventParser([&s](StreamEvent&& ev) {
                         s.connected = true;
                         if (!s.stopping) s.onEvent(ev);
                     }),
                     0, e};
        curl_slist* headers = curl_slist_append(nullptr, "Accept: text/event-stream");
        curl_easy_setopt(e, CURLOPT_URL, s.url.c_str());
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, 10'000L);
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);  // another host would receive the credential
        curl_easy_setopt(e, CURLOPT_USERAGENT, "wijk-referee");
        curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
        // The cloud sends keep-alive every 30 s: a connection silent for 90 s is broken.
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, 90L);
        curl_easy_setopt(
            e, CURLOPT_WRITEFUNCTION, +[](char* data, std::size_t size, std::size_t n, void* user) -> std::size_t {
                auto* conn = static_cast<Connection*>(user);
                if (conn->status == 0) curl_easy_getinfo(conn->easy, CURLINFO_RESPONSE_CODE, &conn->status);
                // A count other than the one given makes curl end the transfer.
                if (conn->impl->stopping) return 0;
                if (conn->status != 200) return size * n;  // an error answer's body: not events
                conn->parser.feed(std::string_view(data, size * n));
                return size * n;
            });
        curl_easy_setopt(e, CURLOPT_WRITEDATA, static_cast<void*>(&c));
        // Lets stop() end a connection that is waiting for the next event.
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(
            e, CURLOPT_XFERINFOFUNCTION,
            +[](void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
                return static_cast<Impl*>(user)->stopping ? 1 : 0;
            });
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, static_cast<void*>(&s));
        s.connected = false;
        ++connections_;
        CURLcode rc = curl_easy_perform(e);
        long status = 0;
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
        // curl keeps only a pointer to this list, so it is freed after the transfer.
        curl_slist_free_all(headers);
        curl_easy_cleanup(e);
        if (s.stopping) return;
        std::string why = rc != CURLE_OK ? curl_easy_strerror(rc)
                                         : status == 200 ? std::string("the cloud ended the stream")
                                                         : "HTTP " + std::to_string(status);
        engine::log::warnf("stream of {} broke ({}); connecting again", s.logUrl, why);
        if (s.onBreak) s.onBreak(why);
        if (s.connected) pause = s.options.minPause;
        std::unique_lock lock(s.mutex);
        // With the default options, connections that bring no event are followed by pauses of 100,
        // 200, 400, 800, 1600, 3200 and then 5000 ms. stop() cuts a pause short.
        s.wake.wait_for(lock, pause, [&s] { return s.stopping.load(); });
        pause = std::min(pause * 2, s.options.maxPause);
    }
}

}  // namespace referee
