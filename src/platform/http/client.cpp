/*
 * Sends HTTP requests through one libcurl multi handle and hands each finished answer to the
 * thread its request named. A request becomes a Transfer in makeTransfer(), gets its token in
 * queue(), is started and watched by run(), and ends in finish(), which decodes it if asked and
 * turns it into an Answer. Worker answers run their callbacks right there; the others rest in
 * `ready` until deliver() finds them due. One mutex guards the lists, the count and the settings,
 * and it is released before a callback or the observer runs, so these may call the client again.
 */
#include "platform/http/client.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/engine/log.hpp"
#include "platform/http/transfer.hpp"
#include "platform/http/url.hpp"

// The worker thread owns the multi handle and every easy handle. Other threads talk to it through
// `incoming` (new requests) and curl_multi_wakeup(); it talks back through `ready` (answers for the
// main thread) and the `settled` condition (a request stopped being in flight).

namespace http {

namespace {

// Shared by all clients of the process, so that libcurl's global set-up runs once however many are
// made.
std::once_flag curlInitialized;

// What is left of a request once its Transfer is gone: the callbacks, the outcome, and the method
// and address for the error log.
struct Answer {
    DoneCallback onDone;
    FailCallback onFail;
    detail::Outcome outcome;
    Method method = Method::Get;
    std::string logUrl;
    std::optional<double> arrival;  // game time of the first deliver() that saw it [seconds]
};

// Calls at most one of the two callbacks. An exception derived from std::exception ends here, so
// one failing handler neither keeps deliver() from the answers after it nor escapes from the
// worker thread, which would end the program.
void runCallbacks(Answer& a) {
    try {
        if (a.outcome.ok) {
            if (a.onDone) a.onDone(a.outcome.response);
        } else if (a.onFail) {
            a.onFail(a.outcome.error);
        }
    } catch (const std::exception& e) {
        engine::log::errorf("http: the answer handler of {} {} failed: {}", methodName(a.method), a.logUrl,
                            e.what());
    }
}

}  // namespace

std::string_view methodName(Method method) {
    switch (method) {
        case Method::Get:
            return "GET";
        case Method::Put:
            return "PUT";
        case Method::Delete:
            return "DELETE";
        case Method::Patch:
            return "PATCH";
        case Method::Post:
            return "POST";
    }
    // Reached only by a value that is none of the enumerators; the switch has no default, so
    // compilers can warn when a new method is not handled.
    return "GET";
}

// The mutex guards `incoming`, `ready`, `inFlight`, `latency`, `token`, `observer` and `stopping`.
// `options` and `multi` are set before the worker starts and stay unchanged until it has been
// joined, so they are read without it.
struct Client::Impl {
    ClientOptions options;
    CURLM* multi = nullptr;

    mutable std::mutex mutex;
    std::condition_variable settled;  // inFlight went down
    std::deque<std::unique_ptr<detail::Transfer>> incoming;
    std::deque<Answer> ready;
    // Counts a request from queue() until finish() is through with it, so it covers those still in
    // `incoming` as well as those handed to libcurl.
    std::size_t inFlight = 0;
    double latency = 0;  // seconds of game time
    std::string token;   // ID token for auth=; empty: none
    Observer observer;   // [opt] hears every request queued
    bool stopping = false;

    std::thread worker;

    void run();
    void finish(std::unique_ptr<detail::Transfer> t, detail::Outcome o);
    void queue(std::unique_ptr<detail::Transfer> t);
};

// Ends a request on the worker thread, whether it was answered, failed, or could not be started.
// Must be called without the mutex held, as it locks it itself and may run callbacks that send
// again.
void Client::Impl::finish(std::unique_ptr<detail::Transfer> t, detail::Outcome o) {
    if (o.ok) {
        engine::log::debugf("http: {} {} -> {}", methodName(t->request.method), t->logUrl, o.response.status);
    } else {
        engine::log::debugf("http: {} {} failed: {}", methodName(t->request.method), t->logUrl, o.error);
    }
    if (o.ok && t->decode) {
        // Decoded here, so the thread that runs the callbacks only takes the result.
        try {
            std::function<void()> step = t->decode(o.response);
            // The decoded step takes the place of onDone, so deliver() and runCallbacks() need not
            // know that the answer was decoded. An empty step does nothing.
            t->onDone = [step = std::move(step)](const Response&) {
                if (step) step();
            };
        } catch (const std::exception& e) {
            engine::log::errorf("http: the answer to {} {} could not be decoded: {}",
                                methodName(t->request.method), t->logUrl, e.what());
            // With onDone empty and the outcome still ok, neither callback runs, but the answer is
            // queued and counted like any other.
            t->onDone = {};
        }
        // Frees the text before the answer waits in `ready`. The step must therefore not keep
        // views into the body it was decoded from.
        o.response.body = std::string();  // the decoded records stand for it now
    }
    Answer a{std::move(t->onDone), std::move(t->onFail), std::move(o),
             t->request.method,    std::move(t->logUrl), std::nullopt};
    // Read before the transfer is destroyed on the next line.
    Delivery delivery = t->request.delivery;
    t.reset();
    if (delivery == Delivery::Worker) {
        // Counted in flight until its callbacks have run, so that a follow-up request they send
        // keeps waitForAnswers() waiting.
        runCallbacks(a);
        std::lock_guard<std::mutex> lock(mutex);
        // If the only request under way sends another from its callback, the count goes 1, 2, 1
        // and never touches 0 in between.
        --inFlight;
    } else {
        std::lock_guard<std::mutex> lock(mutex);
        // The answer is added and the count lowered under one lock, so whoever sees the count at 0
        // also finds the answer in `ready`.
        ready.push_back(std::move(a));
        --inFlight;
    }
    settled.notify_all();
}

// The worker's loop: start what is new, let libcurl move data, finish what is done, sleep. The map
// owns each transfer while libcurl works on its easy handle.
void Client::Impl::run() {
    std::unordered_map<CURL*, std::unique_ptr<detail::Transfer>> active;
    for (;;) {
        std::deque<std::unique_ptr<detail::Transfer>> fresh;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) break;
            // Takes the whole list at once, so the lock is not held while the transfers are
            // prepared and senders are not kept waiting.
            fresh.swap(incoming);
        }
        for (auto& t : fresh) {
            std::string error;
            if (!detail::prepare(*t, options, error)) {
                finish(std::move(t), detail::Outcome{false, {}, error});
                continue;
            }
            CURLMcode mc = curl_multi_add_handle(multi, t->easy);
            if (mc != CURLM_OK) {
                finish(std::move(t), detail::Outcome{false, {}, curl_multi_strerror(mc)});
                continue;
            }
            // Copied out first, so that the key does not depend on `t`, which the next line moves
            // from.
            CURL* easy = t->easy;
            active.emplace(easy, std::move(t));
        }

        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            CURLcode result = msg->data.result;  // msg is invalid once the handle is removed
            // The handle leaves the multi handle before finish() destroys the transfer it belongs
            // to.
            curl_multi_remove_handle(multi, easy);
            auto it = active.find(easy);
            if (it == active.end()) continue;
            std::unique_ptr<detail::Transfer> t = std::move(it->second);
            active.erase(it);
            detail::Outcome o = detail::outcome(*t, result);
            finish(std::move(t), std::move(o));
        }
        // Sleeps until a socket is ready, a libcurl timer is due, or wakeup() is called.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Stopping: requests still on their way are dropped without callback.
    for (auto& entry : active) curl_multi_remove_handle(multi, entry.first);
}

Client::Client(ClientOptions options) : impl_(std::make_unique<Impl>()) {
    std::call_once(curlInitialized, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    impl_->options = options;
    impl_->multi = curl_multi_init();
    if (!impl_->multi) throw std::runtime_error("http: could not start the transfer pool");
    curl_multi_setopt(impl_->multi, CURLMOPT_MAX_HOST_CONNECTIONS, options.maxHostConnections);
    curl_multi_setopt(impl_->multi, CURLMOPT_MAXCONNECTS, options.maxHostConnections * 4);
    // Started last, because run() uses the multi handle and the options at once. The bare pointer
    // stays valid since the destructor joins the worker before impl_ goes.
    impl_->worker = std::thread([impl = impl_.get()] { impl->run(); });
}

// The order matters: the flag is set and the worker woken from its poll, then joined, and only
// then are the lists and the multi handle it used cleared away. A callback running on the worker
// must not destroy the client, as the thread would then join itself.
Client::~Client() {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->stopping = true;
    }
    curl_multi_wakeup(impl_->multi);
    impl_->worker.join();
    impl_->incoming.clear();
    impl_->ready.clear();
    curl_multi_cleanup(impl_->multi);
}

namespace {

// Reads the address and the query before the request is moved into the transfer. The query is
// joined on after encodeUrl(), so its pairs, encoded already, are not encoded twice: "a=1&b=2" is
// sent as "?a=1&b=2".
std::unique_ptr<detail::Transfer> makeTransfer(Request request, FailCallback onFail) {
    auto t = std::make_unique<detail::Transfer>();
    t->logUrl = forLog(request.url);
    t->sentUrl = encodeUrl(request.url);
    if (!request.query.empty()) t->sentUrl += "?" + request.query;
    t->onFail = std::move(onFail);
    t->request = std::move(request);
    return t;
}

}  // namespace

void Client::Impl::queue(std::unique_ptr<detail::Transfer> t) {
    Observer seen;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Copied so that it can be called without the lock; an observer that calls the client
        // would otherwise block on the mutex.
        seen = observer;
    }
    if (seen) seen(t->request.method, t->logUrl);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The token is fixed here: a later setAuthToken() does not change requests already queued.
        // logUrl was made earlier and does not get it.
        if (!token.empty()) t->sentUrl = withQueryParameter(t->sentUrl, "auth", token);
        incoming.push_back(std::move(t));
        // Counted under the same lock that makes the request visible to the worker; otherwise
        // finish() could lower the count first and wrap it below zero.
        ++inFlight;
    }
    // A wakeup sent while the worker is not polling makes its next poll return at once, so a
    // request queued just before the worker sleeps is not held up.
    curl_multi_wakeup(multi);
}

void Client::send(Request request, DoneCallback onDone, FailCallback onFail) {
    auto t = makeTransfer(std::move(request), std::move(onFail));
    t->onDone = std::move(onDone);
    impl_->queue(std::move(t));
}

// Leaves onDone empty; finish() fills it with the step that decode returns.
void Client::sendDecoded(Request request, DecodeStep decode, FailCallback onFail) {
    auto t = makeTransfer(std::move(request), std::move(onFail));
    t->decode = std::move(decode);
    impl_->queue(std::move(t));
}

// This and the four shorthands below go through send() with main-thread delivery; only post()
// names a content type.
void Client::get(std::string url, DoneCallback onDone, FailCallback onFail) {
    send(Request{Method::Get, std::move(url), {}, {}, Delivery::MainThread}, std::move(onDone),
         std::move(onFail));
}

void Client::put(std::string url, std::string json, DoneCallback onDone, FailCallback onFail) {
    send(Request{Method::Put, std::move(url), std::move(json), {}, Delivery::MainThread}, std::move(onDone),
         std::move(onFail));
}

void Client::del(std::string url, DoneCallback onDone, FailCallback onFail) {
    send(Request{Method::Delete, std::move(url), {}, {}, Delivery::MainThread}, std::move(onDone),
         std::move(onFail));
}

void Client::patch(std::string url, std::string json, DoneCallback onDone, FailCallback onFail) {
    send(Request{Method::Patch, std::move(url), std::move(json), {}, Delivery::MainThread}, std::move(onDone),
         std::move(onFail));
}

void Client::post(std::string url, std::string body, std::string contentType, DoneCallback onDone,
                  FailCallback onFail) {
    send(Request{Method::Post, std::move(url), std::move(body), std::move(contentType), Delivery::MainThread},
         std::move(onDone), std::move(onFail));
}

std::size_t Client::deliver(double gameTimeNow) {
    std::vector<Answer> due;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        std::deque<Answer> waiting;
        for (Answer& a : impl_->ready) {
            if (!a.arrival) a.arrival = gameTimeNow;
            // The latency is read at each call, so a change also applies to answers already
            // waiting. With 0.5 s, an answer first seen at 10.0 is due from 10.5 on; with 0 it is
            // due in the call that first sees it.
            if (gameTimeNow >= *a.arrival + impl_->latency) {
                due.push_back(std::move(a));
            } else {
                waiting.push_back(std::move(a));
            }
        }
        impl_->ready.swap(waiting);
    }
    // Outside the lock: a callback may send new requests.
    for (Answer& a : due) runCallbacks(a);
    // Counts answers, including those whose callback was empty. Answers that come in while the
    // callbacks run wait for the next call.
    return due.size();
}

// The lock is released while waiting, so the worker can go on. Called from a callback on the
// worker, it would wait out the whole bound, since that request is itself still counted.
bool Client::waitForAnswers(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    return impl_->settled.wait_for(lock, bound, [this] { return impl_->inFlight == 0; });
}

void Client::setLatency(double seconds) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // A negative number or NaN fails the comparison and becomes 0.
    impl_->latency = seconds > 0 ? seconds : 0;
}

double Client::latency() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->latency;
}

void Client::setAuthToken(std::string token) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->token = std::move(token);
}

void Client::setObserver(Observer observer) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->observer = std::move(observer);
}

std::string Client::authToken() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->token;
}

std::size_t Client::inFlight() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->inFlight;
}

// Includes answers held back by the latency, so it can be above 0 right after deliver().
std::size_t Client::readyCount() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->ready.size();
}

}  // namespace http
