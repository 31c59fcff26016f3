/*
 * Sends a claim to the cloud and polls for a value, turning each into callbacks that run at most
 * once per wait. Answers come back through HTTP callbacks while update() watches the time, and
 * waiting_ decides between them: whichever settles the wait first clears it, and the later one
 * returns without effect. The callbacks hold a handle to the component instead of a bare pointer,
 * so they can tell when it has gone.
 */
#include "startup/CloudClaim.hpp"

#include <chrono>

#include "platform/engine/log.hpp"
#include "platform/http/requests.hpp"
#include "server/lib/push_id.hpp"

namespace startup {

double realSeconds() {
    using namespace std::chrono;
    // The clock's starting point is arbitrary: only differences between two readings mean
    // something.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string newClaimId() {
    static cloud::PushIds ids;
    return ids.next();
}

std::optional<std::int64_t> resolvedTimestamp(const records::Json& answer, const char* member) {
    if (!answer.is_object()) return std::nullopt;
    auto it = answer.find(member);
    // A timestamp still in its unresolved form is an object, not a number, and gives none.
    if (it == answer.end() || !it->is_number()) return std::nullopt;
    return it->get<std::int64_t>();
}

}  // namespace startup

void CloudClaim::open(const std::string& url, const records::Json& body, Opened onOpened, Refused onRefused) {
    onOpened_ = std::move(onOpened);
    onRefused_ = std::move(onRefused);
    waiting_ = true;
    giveUpAt_ = startup::realSeconds() + answerSeconds;
    engine::Handle<CloudClaim> self(this);
    http::put(
        url, records::dump(body),
        [self](const http::Response& r) {
            if (!self || !self->waiting_) return;
            auto opened = startup::resolvedTimestamp(records::parse(r.body), "opened");
            // Both callbacks are moved out before finish() clears them and called after it, so the
            // claim is already closed when they run and no member is touched afterwards.
            auto onOpened = std::move(self->onOpened_);
            auto onRefused = std::move(self->onRefused_);
            self->finish();
            if (!opened) {
                if (onRefused) onRefused("the cloud's answer holds no opening time");
            } else if (onOpened) {
                onOpened(*opened);
            }
        },
        [self](const std::string& error) {
            if (!self || !self->waiting_) return;
            auto onRefused = std::move(self->onRefused_);
            self->finish();
            engine::log::warnf("claim refused: {}", error);
            if (onRefused) onRefused(error);
        });
}

void CloudClaim::update() {
    if (!waiting_ || startup::realSeconds() < giveUpAt_) return;
    // A late answer finds the claim closed and opens nothing; a claim left unfinished is never judged.
    auto onRefused = std::move(onRefused_);
    finish();
    engine::log::warn("claim: no answer from the cloud");
    if (onRefused) onRefused(kNoAnswer);
}

void CloudClaim::finish() {
    waiting_ = false;
    onOpened_ = {};
    onRefused_ = {};
}

void CloudWait::begin(std::string url, Take take, std::function<void()> onNone) {
    url_ = std::move(url);
    take_ = std::move(take);
    onNone_ = std::move(onNone);
    waiting_ = true;
    inFlight_ = false;
    until_ = startup::realSeconds() + waitSeconds;
    ask();
}

void CloudWait::update() {
    if (!waiting_) return;
    double now = startup::realSeconds();
    // With the default times, an ask sent at 7.9 s may still be answered until 18 s. With
    // waitSeconds at 0, the one ask from begin() still gets its chance.
    if (now >= until_) {
        // Over, unless the last ask is still on its way: its answer decides, within answerSeconds.
        if (!inFlight_ || now >= until_ + answerSeconds) none();
        return;
    }
    // One ask at a time, spaced from start to start: an answer after 0.02 s leaves the next ask
    // for 0.1 s, one after 0.3 s lets it go at the next update.
    if (!inFlight_ && now >= nextAsk_) ask();
}

void CloudWait::none() {
    // A late answer finds the wait over and changes nothing.
    waiting_ = false;
    take_ = {};
    auto onNone = std::move(onNone_);
    if (onNone) onNone();
}

void CloudWait::ask() {
    inFlight_ = true;
    ++asks_;
    nextAsk_ = startup::realSeconds() + pollSeconds;
    engine::Handle<CloudWait> self(this);
    http::get(
        url_,
        [self](const http::Response& r) {
            if (!self || !self->waiting_) return;
            self->inFlight_ = false;
            // Copied, not moved, because a value that is turned down leaves take_ needed for the
            // next ask.
            Take take = self->take_;  // what it starts may end this wait's object
            if (take && take(records::parse(r.body))) {
                if (!self) return;
                self->waiting_ = false;
                self->take_ = {};
                self->onNone_ = {};
            } else if (self && startup::realSeconds() >= self->until_) {
                self->none();
            }
        },
        [self](const std::string& error) {
            if (!self || !self->waiting_) return;
            // A failed ask does not end the wait: update() asks again while time remains.
            self->inFlight_ = false;
            engine::log::debugf("waiting for {}: {}", self->url_, error);
            if (startup::realSeconds() >= self->until_) self->none();
        });
}
