#include "world/LivePath.hpp"

#include <deque>
#include <mutex>

#include "platform/engine/log.hpp"
#include "platform/http/event_stream.hpp"
#include "platform/http/requests.hpp"
#include "platform/http/url.hpp"
#include "state/GlobalVariablesState.hpp"

namespace world {

namespace {

// The keys of a path relative to the stream ("/", "/a/b", "a/b"); empty ones are skipped.
std::vector<std::string> keysOf(std::string_view path) {
    std::vector<std::string> keys;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > at) keys.emplace_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return keys;
}

// Puts v at keys below node (null removes it, and an object left empty with it).
void setAt(records::Json& node, const std::vector<std::string>& keys, std::size_t i, records::Json v) {
    if (i == keys.size()) {
        node = std::move(v);
        return;
    }
    if (!node.is_object()) {
        if (v.is_null()) return;  // nothing there to remove
        node = records::Json::object();
    }
    records::Json& child = node[keys[i]];
    setAt(child, keys, i + 1, std::move(v));
    if (child.is_null() || (child.is_object() && child.empty())) node.erase(keys[i]);
    if (node.empty()) node = nullptr;
}

// The path's base address, read on the main thread when the stream is made.
std::string addressOf(const std::string& path) {
    std::string base = GlobalVariablesState::firebaseLinkToBeUsed;
    if (!base.empty() && base.back() != '/') base += '/';
    return base + path + ".json";
}

// On the stream's thread at every connection: the address with the token in use now.
std::string signedUrl(const std::string& address, const std::string& query) {
    std::string url = http::encodeUrl(address);
    if (!query.empty()) url += "?" + query;
    http::Client* client = http::defaultClient();
    std::string token = client ? client->authToken() : std::string();
    return token.empty() ? url : http::withQueryParameter(url, "auth", token);
}

}  // namespace

bool applyEvent(records::Json& value, std::string_view name, std::string_view data) {
    if (name != "put" && name != "patch") return false;
    records::Json event = records::Json::parse(data, nullptr, false);
    if (event.is_discarded() || !event.is_object() || !event.contains("path") || !event["path"].is_string() ||
        !event.contains("data"))
        return false;
    const std::vector<std::string> at = keysOf(event["path"].get<std::string>());
    records::Json& d = event["data"];
    if (name == "put") {
        setAt(value, at, 0, std::move(d));
        return true;
    }
    if (!d.is_object()) return false;
    for (auto& [key, v] : d.items()) {
        std::vector<std::string> keys = at;
        for (std::string& k : keysOf(key)) keys.push_back(std::move(k));
        setAt(value, keys, 0, v);
    }
    return true;
}

struct LivePath::Shared {
    std::mutex mutex;
    std::deque<http::StreamEvent> events;
    std::unique_ptr<http::EventStream> stream;
};

LivePath::LivePath(std::string path, std::string query)
    : path_(std::move(path)), shared_(std::make_shared<Shared>()) {
    std::weak_ptr<Shared> to = shared_;
    auto onEvent = [to](http::StreamEvent&& e) {
        if (e.name == "keep-alive") return;
        if (auto s = to.lock()) {
            std::lock_guard lock(s->mutex);
            s->events.push_back(std::move(e));
        }
    };
    const std::string address = addressOf(path_);
    http::EventStream::Options options;
    options.maxPause = std::chrono::milliseconds(8000);
    shared_->stream = std::make_unique<http::EventStream>(
        [address, query] { return signedUrl(address, query); }, http::forLog(address), onEvent,
        http::EventStream::OnBreak{}, options);
    shared_->stream->start();
}

LivePath::~LivePath() {
    shared_->stream->stop();
}

bool LivePath::pump(double gameTime) {
    {
        std::lock_guard lock(shared_->mutex);
        for (http::StreamEvent& e : shared_->events) held_.push_back({gameTime, std::move(e)});
        shared_->events.clear();
    }
    if (held_.empty()) return false;  // the usual frame: the client (and its lock) is not asked
    // Events are due as the client's answers are: once the network's latency has passed.
    http::Client* client = http::defaultClient();
    const double latency = client ? client->latency() : 0;
    std::vector<http::StreamEvent> events;
    while (!held_.empty() && held_.front().first + latency <= gameTime + 1e-9) {
        events.push_back(std::move(held_.front().second));
        held_.pop_front();
    }
    bool changed = false;
    for (const http::StreamEvent& e : events) {
        if (e.name == "cancel") {
            engine::log::infof("the cloud no longer lets the hub follow {}", path_);
            continue;
        }
        if (e.name == "auth_revoked") continue;  // the stream connects again with the renewed token
        records::Json before = value_;
        if (!applyEvent(value_, e.name, e.data)) {
            engine::log::debugf("an event on {} the hub cannot read: {}", path_, e.name);
            continue;
        }
        changed = changed || !live_ || before != value_;
        live_ = true;
    }
    return changed;
}

bool LivePath::unavailable() const {
    return shared_->stream->unavailable();
}

int LivePath::connections() const {
    return shared_->stream->connections();
}

}  // namespace world
