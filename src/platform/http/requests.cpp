#include "platform/http/requests.hpp"

#include <atomic>

#include "platform/engine/log.hpp"
#include "platform/http/url.hpp"

namespace http {

namespace {

std::atomic<Client*> current{nullptr};

Client* clientFor(Method method, const std::string& url) {
    Client* c = current.load(std::memory_order_acquire);
    if (!c)
        engine::log::errorf("http: no client is set; {} {} not sent", methodName(method), forLog(url));
    return c;
}

}  // namespace

Client* defaultClient() {
    return current.load(std::memory_order_acquire);
}

void setDefaultClient(Client* client) {
    current.store(client, std::memory_order_release);
}

void send(Request request, DoneCallback onDone, FailCallback onFail) {
    if (Client* c = clientFor(request.method, request.url))
        c->send(std::move(request), std::move(onDone), std::move(onFail));
}

void get(std::string url, DoneCallback onDone, FailCallback onFail) {
    if (Client* c = clientFor(Method::Get, url)) c->get(std::move(url), std::move(onDone), std::move(onFail));
}

void getDecoded(std::string url, DecodeStep decode, FailCallback onFail) {
    if (Client* c = clientFor(Method::Get, url))
        c->sendDecoded(Request{Method::Get, std::move(url), {}, {}, Delivery::MainThread}, std::move(decode),
                       std::move(onFail));
}

void put(std::string url, std::string json, DoneCallback onDone, FailCallback onFail) {
    if (Client* c = clientFor(Method::Put, url))
        c->put(std::move(url), std::move(json), std::move(onDone), std::move(onFail));
}

void del(std::string url, DoneCallback onDone, FailCallback onFail) {
    if (Client* c = clientFor(Method::Delete, url))
        c->del(std::move(url), std::move(onDone), std::move(onFail));
}

void patch(std::string url, std::string json, DoneCallback onDone, FailCallback onFail) {
    if (Client* c = clientFor(Method::Patch, url))
        c->patch(std::move(url), std::move(json), std::move(onDone), std::move(onFail));
}

void post(std::string url, std::string body, std::string contentType, DoneCallback onDone,
          FailCallback onFail) {
    if (Client* c = clientFor(Method::Post, url))
        c->post(std::move(url), std::move(body), std::move(contentType), std::move(onDone),
                std::move(onFail));
}

}  // namespace http
