#include "streams.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "tree_db.hpp"

namespace cloud {

namespace {

using Replacement = TreeDb::Prepared::Replacement;

const std::string kKeepAlive = "event: keep-alive\ndata: null\n\n";

bool atOrAbove(const tree::Path& a, const tree::Path& b) {  // a is b or lies above it
    return a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// The keys of path from index from on, each after a "/"; "/" when there are none.
std::string shown(const tree::Path& path, std::size_t from = 0) {
    std::string out;
    for (std::size_t i = from; i < path.size(); ++i) out += "/" + path[i];
    return out.empty() ? "/" : out;
}

// shown(path, from) as a JSON string.
std::string pathText(const tree::Path& path, std::size_t from) {
    return nlohmann::json(shown(path, from)).dump();
}

std::string event(std::string_view type, const std::string& path, const std::string& data) {
    std::string out = "event: ";
    out += type;
    out += "\ndata: {\"path\":";
    out += path;
    out += ",\"data\":";
    out += data;
    out += "}\n\n";
    return out;
}

// The value the rows of a replacement (full storage keys, in key order) leave at key, which lies at
// or below the replacement's own key, as answer text.
std::string valueAt(const std::vector<tree::Row>& rows, const std::string& key) {
    auto it = std::lower_bound(rows.begin(), rows.end(), key,
                               [](const tree::Row& row, const std::string& k) { return row.key < k; });
    std::vector<tree::Row> inside;
    for (; it != rows.end(); ++it) {
        const std::string& k = it->key;
        if (k.compare(0, key.size(), key) != 0 || (k.size() > key.size() && k[key.size()] != '\x01')) break;
        inside.push_back({k.substr(key.size()), it->value});
    }
    return tree::render(inside);
}

// The event one write gives a stream at path (storage key key), or "" when it does not concern it.
std::string eventFor(const TreeDb::Prepared& write, const tree::Path& path, const std::string& key) {
    std::vector<const Replacement*> below;
    for (const Replacement& r : write.all) {
        if (atOrAbove(r.path, path)) return event("put", "\"/\"", valueAt(r.rows, key));
        if (atOrAbove(path, r.path)) below.push_back(&r);
    }
    if (below.empty()) return "";
    if (!write.multiPath) {
        const Replacement& r = *below.front();
        return event("put", pathText(r.path, path.size()), valueAt(r.rows, r.key));
    }
    // A patch at the deepest path that holds every changed path's parent.
    tree::Path base(below.front()->path.begin(), below.front()->path.end() - 1);
    for (const Replacement* r : below) {
        std::size_t same = 0;
        while (same < base.size() && same + 1 < r->path.size() && base[same] == r->path[same]) ++same;
        base.resize(same);
    }
    std::string data = "{";
    for (const Replacement* r : below) {
        if (data.size() > 1) data += ',';
        std::string relative;
        for (std::size_t i = base.size(); i < r->path.size(); ++i) relative += (relative.empty() ? "" : "/") + r->path[i];
        data += nlohmann::json(relative).dump();
        data += ':';
        data += valueAt(r->rows, r->key);
    }
    data += '}';
    return event("patch", pathText(base, path.size()), data);
}

}  // namespace

struct Streams::Stream {
    tree::Path path;
    std::shared_ptr<http::Outbox> out;  // once its first event is made
    // Until then, the events of the commits after the state its first event shows.
    std::string early;
    bool tooFarBehind = false;
};

Streams::Streams(Options options) : options_(options), keepAlive_([this] { keepAliveLoop(); }) {}

Streams::~Streams() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    keepAlive_.join();
}

std::shared_ptr<http::Outbox> Streams::open(Store& store, const tree::Path& path) {
    auto stream = std::make_shared<Stream>();
    stream->path = path;
    const std::string key = tree::storageKey(path);
    bool registered = false;
    std::vector<tree::Row> rows;
    try {
        rows = store.readPublished(key, [&] {
            std::lock_guard lock(mutex_);
            byKey_[key].push_back(stream);
            ++count_;
            registered = true;
        });
    } catch (...) {
        if (registered) remove(key, stream.get());
        throw;
    }
    auto out = std::make_shared<http::Outbox>(event("put", "\"/\"", tree::render(rows)), options_.maxUnsentBytes);
    out->onEnd([this, key, raw = stream.get()] { remove(key, raw); });
    std::lock_guard lock(mutex_);
    if (stream->tooFarBehind) {
        // Commits came faster than its first event was read: it shows that state, then ends, and
        // the client opens it again.
        spdlog::warn("an event stream of {} ends after its first event: more than {} bytes of events came "
                     "while it was read",
                     shown(path), options_.maxUnsentBytes);
        out->close();
        return out;
    }
    if (!stream->early.empty()) out->add(stream->early);  // within the bound: send() kept it there
    stream->early = {};
    stream->out = out;
    return out;
}

bool Streams::send(Stream& stream, const std::string& text) {
    if (!stream.out) {
        if (stream.early.size() + text.size() > options_.maxUnsentBytes) {
            stream.tooFarBehind = true;
            stream.early = {};
            return false;
        }
        stream.early += text;
        return true;
    }
    switch (stream.out->add(text)) {
        case http::Outbox::Added::ok:
            return true;
        case http::Outbox::Added::ended:
            return false;
        case http::Outbox::Added::cutOff:
            spdlog::warn("an event stream of {} was cut off: its reader fell more than {} bytes behind",
                         shown(stream.path), options_.maxUnsentBytes);
            return false;
    }
    return false;
}

void Streams::landed(const std::vector<const WriteNote*>& notes) {
    std::lock_guard lock(mutex_);
    if (byKey_.empty()) return;
    using Entry = decltype(byKey_)::iterator;
    std::vector<Entry> concerned;
    for (const WriteNote* note : notes) {
        const auto* write = dynamic_cast<const TreeDb::Prepared*>(note);
        if (!write) continue;
        concerned.clear();
        for (const Replacement& r : write->all) {
            // The streams at the path and above it, then those below it.
            std::string above;
            for (std::size_t i = 0;; ++i) {
                if (auto it = byKey_.find(above); it != byKey_.end()) concerned.push_back(it);
                if (i == r.path.size()) break;
                above += '\x01';
                above += r.path[i];
            }
            for (auto it = byKey_.lower_bound(r.key + '\x01'), end = byKey_.lower_bound(tree::storageKeyEnd(r.key));
                 it != end; ++it)
                concerned.push_back(it);
        }
        std::sort(concerned.begin(), concerned.end(), [](Entry a, Entry b) { return a->first < b->first; });
        concerned.erase(std::unique(concerned.begin(), concerned.end()), concerned.end());
        for (Entry entry : concerned) {
            auto& streams = entry->second;
            const std::string text = eventFor(*write, streams.front()->path, entry->first);
            if (text.empty()) continue;
            count_ -= std::erase_if(streams, [&](const auto& s) { return !send(*s, text); });
        }
        for (Entry entry : concerned)
            if (entry->second.empty()) byKey_.erase(entry);
    }
}

void Streams::remove(const std::string& key, const Stream* stream) {
    std::lock_guard lock(mutex_);
    auto it = byKey_.find(key);
    if (it == byKey_.end()) return;
    auto& streams = it->second;
    count_ -= std::erase_if(streams, [&](const std::shared_ptr<Stream>& s) { return s.get() == stream; });
    if (streams.empty()) byKey_.erase(it);
}

std::size_t Streams::count() const {
    std::lock_guard lock(mutex_);
    return count_;
}

void Streams::keepAliveLoop() {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, options_.keepAlive, [this] { return stopping_; })) {
        for (auto it = byKey_.begin(); it != byKey_.end();) {
            auto& streams = it->second;
            count_ -= std::erase_if(streams, [&](const auto& s) { return !send(*s, kKeepAlive); });
            it = streams.empty() ? byKey_.erase(it) : std::next(it);
        }
    }
}

}  // namespace cloud
