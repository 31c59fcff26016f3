#include "streams.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

namespace cloud {

namespace {

using Replacement = TreeDb::Prepared::Replacement;
using Taken = StreamSink::Taken;

bool atOrAbove(const tree::Path& a, const tree::Path& b) {  // a is b or lies above it
    return a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// The keys of path, each after a "/"; "/" when there are none.
std::string shown(const tree::Path& path) {
    std::string out;
    for (const std::string& key : path) out += "/" + key;
    return out.empty() ? "/" : out;
}

tree::Path tail(const tree::Path& path, std::size_t from) {
    return tree::Path(path.begin() + static_cast<std::ptrdiff_t>(std::min(from, path.size())), path.end());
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

// The event one write gives a subscription of path (storage key key), or none when it does not
// concern it.
std::optional<StreamEvent> eventFor(const TreeDb::Prepared& write, const tree::Path& path, const std::string& key) {
    std::vector<const Replacement*> below;
    for (const Replacement& r : write.all) {
        if (atOrAbove(r.path, path)) return StreamEvent{StreamEvent::Kind::put, {}, valueAt(r.rows, key)};
        if (atOrAbove(path, r.path)) below.push_back(&r);
    }
    if (below.empty()) return std::nullopt;
    if (!write.multiPath && below.size() == 1) {
        const Replacement& r = *below.front();
        return StreamEvent{StreamEvent::Kind::put, tail(r.path, path.size()), valueAt(r.rows, r.key)};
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
    return StreamEvent{StreamEvent::Kind::patch, tail(base, path.size()), std::move(data)};
}

// What a query (or shallow) subscription shows: the children of an object, or a value whole.
struct Window {
    bool object = false;
    std::map<std::string, std::string> children;  // when object: key -> value as JSON text
    std::string whole;                            // the answer text
};

Window windowOf(std::string text) {
    Window w;
    if (!text.empty() && text.front() == '{') {
        nlohmann::json value = nlohmann::json::parse(text);
        w.object = true;
        for (auto& [key, child] : value.items()) w.children.emplace(key, child.dump());
    }
    w.whole = std::move(text);
    return w;
}

// The event that takes a subscription from showing before to showing after, if they differ.
std::optional<StreamEvent> change(const Window& before, const Window& after) {
    if (!before.object || !after.object) {
        if (before.object == after.object && before.whole == after.whole) return std::nullopt;
        return StreamEvent{StreamEvent::Kind::put, {}, after.whole};
    }
    std::vector<std::pair<const std::string*, const std::string*>> changed;  // key, new value (null: gone)
    static const std::string kNull = "null";
    for (const auto& [key, value] : before.children) {
        auto it = after.children.find(key);
        if (it == after.children.end()) changed.emplace_back(&key, &kNull);
        else if (it->second != value) changed.emplace_back(&key, &it->second);
    }
    for (const auto& [key, value] : after.children)
        if (!before.children.contains(key)) changed.emplace_back(&key, &value);
    if (changed.empty()) return std::nullopt;
    if (changed.size() == 1) return StreamEvent{StreamEvent::Kind::put, {*changed.front().first}, *changed.front().second};
    std::sort(changed.begin(), changed.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
    std::string data = "{";
    for (const auto& [key, value] : changed) {
        if (data.size() > 1) data += ',';
        data += nlohmann::json(*key).dump();
        data += ':';
        data += *value;
    }
    data += '}';
    return StreamEvent{StreamEvent::Kind::patch, {}, std::move(data)};
}

// One text for one query, so subscriptions of one path through the same query share their reads.
std::string signatureOf(const Watch& w) {
    if (w.shallow) return "shallow";
    if (!w.query) return {};
    const query::Query& q = *w.query;
    nlohmann::json s = {static_cast<int>(q.order), q.child, q.startAt.value_or(nullptr), q.endAt.value_or(nullptr),
                        q.startAt.has_value(), q.endAt.has_value(), q.limitToFirst.value_or(0), q.limitToLast.value_or(0), q.shallow};
    return s.dump();
}

std::vector<std::string> keysOf(const rules::Verdict& verdict) {
    std::vector<std::string> keys;
    if (!verdict.readStored) return keys;
    for (const tree::Path& p : verdict.read) keys.push_back(tree::storageKey(p));
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

}  // namespace

// The subscriptions of one path through one query: one read of the query's answer serves them all.
struct Streams::Group {
    std::string signature;
    tree::Path path;
    std::optional<query::Query> query;
    bool shallow = false;
    TreeDb* tree = nullptr;
    // Held through each read and the telling of what it found, and through a new subscription's
    // first read: so each read sees a state no older than what any subscription already shows.
    std::mutex reading;
    std::vector<std::shared_ptr<Sub>> subs;  // under Core::mutex

    std::string read() const { return shallow ? tree->get(path, true) : tree->query(path, *query); }
};

struct Streams::Sub {
    tree::Path path;
    std::string key;  // storage key of path
    std::function<rules::Verdict()> judge;
    std::optional<std::int64_t> expiresAt;
    std::shared_ptr<Group> group;        // for a query or shallow subscription
    std::uint64_t from = 0;              // the first commit it hears of (set before it is registered)
    std::vector<std::string> ruleKeys;   // what its last verdict read (under Core::mutex)
    bool registered = false;             // under Core::mutex

    std::recursive_mutex m;  // every call to the sink; a Subscription may end from within one
    std::shared_ptr<StreamSink> sink;  // none once ended
    bool started = false;              // its first event has gone to the sink
    bool overflow = false;             // more came before it started than it may hold
    bool judgeOnStart = false;         // the rules are to judge it again once it has started
    std::vector<std::shared_ptr<const StreamEvent>> early;  // events of commits before it started
    std::size_t earlyBytes = 0;
    Window window;  // what a query subscription shows
};

struct Streams::Core {
    explicit Core(Options o) : options(o) {}

    Options options;

    struct Node {  // the subscriptions at one storage key
        std::vector<std::shared_ptr<Sub>> plain;
        std::vector<std::shared_ptr<Group>> groups;
        std::vector<std::shared_ptr<Sub>> ruled;  // whose verdict read the value there
        bool empty() const { return plain.empty() && groups.empty() && ruled.empty(); }
    };
    mutable std::mutex mutex;  // byKey, expiries, Sub::ruleKeys and Sub::registered; never held while a sink is called
    std::map<std::string, Node> byKey;
    std::multimap<std::int64_t, std::weak_ptr<Sub>> expiries;
    std::atomic<std::size_t> count{0};
    std::atomic<std::uint64_t> nextCommit{1};
    std::atomic<std::uint64_t> serial{0};

    struct Commit {
        std::uint64_t seq;
        std::vector<std::shared_ptr<const TreeDb::Prepared>> writes;
    };
    // Writes queued and not yet told: past kMaxQueued the writer waits for the thread telling them,
    // so a load the streams cannot follow slows the writes instead of holding memory without bound.
    static constexpr std::size_t kMaxQueued = 100000;
    std::mutex queueMutex;  // the queue, queuedWrites, rejudgeAll, stopping
    std::condition_variable queued, keeperWake, taken;
    std::deque<Commit> queue;
    std::size_t queuedWrites = 0;
    std::vector<std::function<void()>> afterwards;  // afterTold(): run once the queue before them is told
    bool rejudgeAll = false;
    bool stopping = false;
    std::thread worker, keeper;

    void add(Node& node, const std::shared_ptr<Sub>& sub);
    void setRuleKeys(const std::shared_ptr<Sub>& sub, std::vector<std::string> keys);
    void unregister(const std::shared_ptr<Sub>& sub);
    // Ends sub (its lock held): end(reason) to its sink unless it is gone, then unregistered.
    void finish(const std::shared_ptr<Sub>& sub, std::optional<StreamEnd> reason);
    void handle(const std::shared_ptr<Sub>& sub, Taken taken);  // its lock held
    void tell(const std::shared_ptr<Sub>& sub, const std::shared_ptr<const StreamEvent>& event);
    void judgeAgain(const std::shared_ptr<Sub>& sub);
    void refresh(const std::shared_ptr<Group>& group);
    void process(std::deque<Commit>& batch, bool all);
    void workLoop();
    void keepLoop();
    std::vector<std::shared_ptr<Sub>> everyone() const;
};

void Streams::Core::add(Node& node, const std::shared_ptr<Sub>& sub) {
    if (sub->group) {
        auto it = std::find_if(node.groups.begin(), node.groups.end(),
                               [&](const auto& g) { return g->signature == sub->group->signature; });
        if (it == node.groups.end()) node.groups.push_back(sub->group);
        else sub->group = *it;
        sub->group->subs.push_back(sub);
    } else {
        node.plain.push_back(sub);
    }
    sub->registered = true;
    ++count;
}

void Streams::Core::setRuleKeys(const std::shared_ptr<Sub>& sub, std::vector<std::string> keys) {
    std::lock_guard lock(mutex);
    if (!sub->registered || keys == sub->ruleKeys) return;
    for (const std::string& k : sub->ruleKeys) {
        auto it = byKey.find(k);
        if (it == byKey.end()) continue;
        std::erase(it->second.ruled, sub);
        if (it->second.empty()) byKey.erase(it);
    }
    sub->ruleKeys = std::move(keys);
    for (const std::string& k : sub->ruleKeys) byKey[k].ruled.push_back(sub);
}

void Streams::Core::unregister(const std::shared_ptr<Sub>& sub) {
    std::lock_guard lock(mutex);
    if (!sub->registered) return;
    sub->registered = false;
    --count;
    auto drop = [this](const std::string& key, auto&& f) {
        auto it = byKey.find(key);
        if (it == byKey.end()) return;
        f(it->second);
        if (it->second.empty()) byKey.erase(it);
    };
    drop(sub->key, [&](Node& node) {
        if (!sub->group) return (void)std::erase(node.plain, sub);
        std::erase(sub->group->subs, sub);
        if (sub->group->subs.empty()) std::erase(node.groups, sub->group);
    });
    for (const std::string& k : sub->ruleKeys) drop(k, [&](Node& node) { std::erase(node.ruled, sub); });
    sub->ruleKeys.clear();
    if (sub->expiresAt)
        for (auto [it, end] = expiries.equal_range(*sub->expiresAt); it != end; ++it)
            if (it->second.lock() == sub) {
                expiries.erase(it);
                break;
            }
}

void Streams::Core::finish(const std::shared_ptr<Sub>& sub, std::optional<StreamEnd> reason) {
    std::shared_ptr<StreamSink> sink = std::move(sub->sink);
    sub->early.clear();
    if (sink && reason) sink->end(*reason);
    unregister(sub);
}

void Streams::Core::handle(const std::shared_ptr<Sub>& sub, Taken taken) {
    if (taken == Taken::ok) return;
    if (taken == Taken::full)
        spdlog::warn("an event stream of {} was cut off: its reader fell too far behind", shown(sub->path));
    finish(sub, taken == Taken::full ? std::optional(StreamEnd::cutOff) : std::nullopt);
}

void Streams::Core::tell(const std::shared_ptr<Sub>& sub, const std::shared_ptr<const StreamEvent>& event) {
    std::lock_guard lock(sub->m);
    if (!sub->sink) return;
    if (!sub->started) {
        if (sub->overflow) return;
        if (sub->earlyBytes + event->data.size() > options.maxUnsentBytes) {
            sub->overflow = true;
            sub->early.clear();
            return;
        }
        sub->earlyBytes += event->data.size();
        sub->early.push_back(event);
        return;
    }
    auto sink = sub->sink;  // kept while it is called, should the subscription end from within
    handle(sub, sink->event(*event));
}

void Streams::Core::judgeAgain(const std::shared_ptr<Sub>& sub) {
    std::lock_guard lock(sub->m);
    if (!sub->sink) return;
    if (!sub->started) {  // subscribe() ends one before its first event: it judges it then
        sub->judgeOnStart = true;
        return;
    }
    rules::Verdict verdict;
    try {
        verdict = sub->judge();
    } catch (const std::exception& e) {
        spdlog::error("judging an event stream of {} again failed: {}", shown(sub->path), e.what());
        verdict.allowed = false;
    }
    if (!verdict.allowed) return finish(sub, StreamEnd::cancelled);
    setRuleKeys(sub, keysOf(verdict));
}

void Streams::Core::refresh(const std::shared_ptr<Group>& group) {
    std::lock_guard reading(group->reading);
    std::vector<std::shared_ptr<Sub>> subs;
    {
        std::lock_guard lock(mutex);
        subs = group->subs;
    }
    if (subs.empty()) return;
    std::optional<Window> now;
    try {
        now = windowOf(group->read());
    } catch (const std::exception& e) {
        spdlog::error("reading the query of an event stream of {} failed: {}", shown(group->path), e.what());
    }
    for (const auto& sub : subs) {
        std::lock_guard lock(sub->m);
        if (!sub->sink || !sub->started) continue;  // one not started reads after this
        if (!now) {
            finish(sub, StreamEnd::closed);  // it cannot be kept up to date: the client subscribes again
            continue;
        }
        std::optional<StreamEvent> e = change(sub->window, *now);
        if (!e) continue;
        sub->window = *now;
        auto sink = sub->sink;
        handle(sub, sink->event(*e));
    }
}

void Streams::Core::process(std::deque<Commit>& batch, bool all) {
    std::vector<std::pair<std::shared_ptr<Sub>, std::shared_ptr<const StreamEvent>>> deliveries;
    std::vector<std::shared_ptr<Group>> dirty;
    std::vector<std::shared_ptr<Sub>> rejudge;
    {
        std::lock_guard lock(mutex);
        if (all)
            for (auto& [key, node] : byKey) {
                for (const auto& s : node.plain)
                    if (s->judge) rejudge.push_back(s);
                for (const auto& g : node.groups)
                    for (const auto& s : g->subs)
                        if (s->judge) rejudge.push_back(s);
            }
        using Entry = decltype(byKey)::iterator;
        std::vector<Entry> concerned;
        for (const Commit& commit : batch)
            for (const auto& write : commit.writes) {
                concerned.clear();
                for (const Replacement& r : write->all) {
                    // The subscriptions at the path and above it, then those below it.
                    std::string above;
                    for (std::size_t i = 0;; ++i) {
                        if (auto it = byKey.find(above); it != byKey.end()) concerned.push_back(it);
                        if (i == r.path.size()) break;
                        above += '\x01';
                        above += r.path[i];
                    }
                    for (auto it = byKey.lower_bound(r.key + '\x01'), end = byKey.lower_bound(tree::storageKeyEnd(r.key));
                         it != end; ++it)
                        concerned.push_back(it);
                }
                std::sort(concerned.begin(), concerned.end(), [](Entry a, Entry b) { return a->first < b->first; });
                concerned.erase(std::unique(concerned.begin(), concerned.end()), concerned.end());
                for (Entry entry : concerned) {
                    Node& node = entry->second;
                    for (const auto& s : node.ruled)
                        if (s->from <= commit.seq) rejudge.push_back(s);
                    for (const auto& g : node.groups)
                        if (std::any_of(g->subs.begin(), g->subs.end(), [&](const auto& s) { return s->from <= commit.seq; }))
                            dirty.push_back(g);
                    if (node.plain.empty()) continue;
                    std::optional<StreamEvent> e = eventFor(*write, node.plain.front()->path, entry->first);
                    if (!e) continue;
                    e->serial = ++serial;
                    auto event = std::make_shared<const StreamEvent>(std::move(*e));
                    for (const auto& s : node.plain)
                        if (s->from <= commit.seq) deliveries.emplace_back(s, event);
                }
            }
    }
    // The rules first, on the tree as the batch left it (or later): a subscription they no longer
    // let read is cancelled before it is told what it may not see.
    std::sort(rejudge.begin(), rejudge.end());
    rejudge.erase(std::unique(rejudge.begin(), rejudge.end()), rejudge.end());
    for (const auto& s : rejudge) judgeAgain(s);
    for (const auto& [sub, event] : deliveries) tell(sub, event);
    std::sort(dirty.begin(), dirty.end());
    dirty.erase(std::unique(dirty.begin(), dirty.end()), dirty.end());
    for (const auto& g : dirty) refresh(g);
}

void Streams::Core::workLoop() {
    for (;;) {
        std::deque<Commit> batch;
        bool all = false;
        std::vector<std::function<void()>> then;
        {
            std::unique_lock lock(queueMutex);
            queued.wait(lock, [this] { return stopping || rejudgeAll || !queue.empty() || !afterwards.empty(); });
            if (stopping) return;
            batch.swap(queue);
            queuedWrites = 0;
            then.swap(afterwards);
            all = std::exchange(rejudgeAll, false);
        }
        taken.notify_all();
        process(batch, all);
        for (auto& f : then) f();
    }
}

std::vector<std::shared_ptr<Streams::Sub>> Streams::Core::everyone() const {
    std::vector<std::shared_ptr<Sub>> subs;
    std::lock_guard lock(mutex);
    subs.reserve(count);
    for (const auto& [key, node] : byKey) {
        subs.insert(subs.end(), node.plain.begin(), node.plain.end());
        for (const auto& g : node.groups) subs.insert(subs.end(), g->subs.begin(), g->subs.end());
    }
    return subs;
}

void Streams::Core::keepLoop() {
    using Clock = std::chrono::steady_clock;
    auto nextKeepAlive = Clock::now() + options.keepAlive;
    std::unique_lock lock(queueMutex);
    for (;;) {
        auto wait = nextKeepAlive - Clock::now();
        {
            std::lock_guard registry(mutex);
            if (!expiries.empty()) {
                auto left = std::chrono::seconds(expiries.begin()->first) -
                            std::chrono::system_clock::now().time_since_epoch();
                wait = std::min<Clock::duration>(wait, std::chrono::duration_cast<Clock::duration>(left));
            }
        }
        if (wait > Clock::duration::zero()) keeperWake.wait_for(lock, wait);
        if (stopping) return;
        lock.unlock();
        // Tokens that have expired: their subscriptions end.
        std::vector<std::shared_ptr<Sub>> expired;
        {
            const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
            std::lock_guard registry(mutex);
            while (!expiries.empty() && expiries.begin()->first <= now) {
                if (auto sub = expiries.begin()->second.lock()) expired.push_back(std::move(sub));
                expiries.erase(expiries.begin());
            }
        }
        for (const auto& sub : expired) {
            std::lock_guard l(sub->m);
            if (sub->sink) finish(sub, StreamEnd::authRevoked);
        }
        if (Clock::now() >= nextKeepAlive) {
            for (const auto& sub : everyone()) {
                std::lock_guard l(sub->m);
                if (!sub->sink || !sub->started) continue;
                auto sink = sub->sink;
                handle(sub, sink->idle());
            }
            nextKeepAlive = Clock::now() + options.keepAlive;
        }
        lock.lock();
    }
}

Streams::Subscription& Streams::Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        cancel();
        core_ = std::move(other.core_);
        sub_ = std::move(other.sub_);
    }
    return *this;
}

void Streams::Subscription::cancel() {
    if (!sub_) return;
    std::shared_ptr<Sub> sub = std::move(sub_);
    std::shared_ptr<StreamSink> sink;  // let go of after the lock
    {
        std::lock_guard lock(sub->m);
        sink = std::move(sub->sink);
        sub->early.clear();
    }
    if (auto core = core_.lock()) core->unregister(sub);
}

Streams::Streams(Options options) : core_(std::make_shared<Core>(options)) {
    core_->worker = std::thread([core = core_.get()] { core->workLoop(); });
    core_->keeper = std::thread([core = core_.get()] { core->keepLoop(); });
}

Streams::~Streams() {
    stop();
}

void Streams::stop() {
    {
        std::lock_guard lock(core_->queueMutex);
        if (core_->stopping) return;
        core_->stopping = true;
        core_->queue.clear();
    }
    core_->queued.notify_all();
    core_->keeperWake.notify_all();
    core_->taken.notify_all();
    core_->worker.join();
    core_->keeper.join();
    // What waited for commits that will not be told now runs, as afterTold() runs it after stop().
    std::vector<std::function<void()>> waiting;
    {
        std::lock_guard lock(core_->queueMutex);
        waiting.swap(core_->afterwards);
    }
    for (auto& f : waiting) f();
    for (const auto& sub : core_->everyone()) {
        std::lock_guard lock(sub->m);
        if (sub->sink) core_->finish(sub, StreamEnd::closed);
        else core_->unregister(sub);
    }
}

Streams::Subscription Streams::subscribe(Store& store, TreeDb& tree, Watch watch, std::shared_ptr<StreamSink> sink) {
    Core& core = *core_;
    auto sub = std::make_shared<Sub>();
    sub->path = watch.path;
    sub->key = tree::storageKey(watch.path);
    sub->judge = std::move(watch.judge);
    sub->expiresAt = watch.expiresAt;
    sub->sink = std::move(sink);
    std::vector<std::string> ruleKeys;
    if (sub->judge) {
        rules::Verdict verdict = sub->judge();
        if (!verdict.allowed) throw ReadRefused();
        ruleKeys = keysOf(verdict);
    }
    const std::string signature = signatureOf(watch);
    if (!signature.empty()) {
        sub->group = std::make_shared<Group>();
        sub->group->signature = signature;
        sub->group->path = watch.path;
        sub->group->query = watch.query;
        sub->group->shallow = watch.shallow;
        sub->group->tree = &tree;
    }
    // Registered with the rules' keys at once, so a change of what they read is heard from then on.
    auto enroll = [&] {
        std::lock_guard lock(core.mutex);
        sub->from = core.nextCommit;
        core.add(core.byKey[sub->key], sub);
        sub->ruleKeys = ruleKeys;
        for (const std::string& k : ruleKeys) core.byKey[k].ruled.push_back(sub);
    };
    std::string first;
    std::unique_lock<std::mutex> reading;
    try {
        if (sub->group) {
            // Registered first: each commit after this makes the group read again, and this read
            // (no older than any commit before it) is what it shows until then.
            enroll();
            reading = std::unique_lock(sub->group->reading);
            first = sub->group->read();
            sub->window = windowOf(first);
        } else {
            first = tree::render(store.readPublished(sub->key, enroll));
        }
        // Judged again once registered: a change between the first verdict and now is not missed.
        if (sub->judge) {
            rules::Verdict verdict = sub->judge();
            if (!verdict.allowed) throw ReadRefused();
            core.setRuleKeys(sub, keysOf(verdict));
        }
    } catch (...) {
        core.unregister(sub);
        throw;
    }
    Subscription handle;
    handle.core_ = core_;
    handle.sub_ = sub;
    std::lock_guard lock(sub->m);
    auto target = sub->sink;
    if (!target) throw std::runtime_error("event streams are closing: the server stops");
    if (sub->expiresAt) {
        {
            std::lock_guard registry(core.mutex);
            core.expiries.emplace(*sub->expiresAt, sub);
        }
        // The keeper holds queueMutex from reading the expiries until it waits: taken here, the
        // wake-up cannot fall between the two and be lost (the keeper sleeping past this expiry).
        { std::lock_guard keeper(core.queueMutex); }
        core.keeperWake.notify_all();
    }
    Taken taken = target->event(StreamEvent{StreamEvent::Kind::put, {}, std::move(first), 0});
    sub->started = true;
    if (taken != Taken::ok) {
        core.handle(sub, taken);
        return handle;
    }
    if (sub->overflow) {
        // Commits came faster than its first event was read: it shows that state, then ends, and
        // the client subscribes again.
        spdlog::warn("an event stream of {} ends after its first event: more than {} bytes of events came "
                     "while it was read",
                     shown(sub->path), core.options.maxUnsentBytes);
        core.finish(sub, StreamEnd::cutOff);
        return handle;
    }
    std::vector<std::shared_ptr<const StreamEvent>> early = std::move(sub->early);
    sub->early = {};
    for (const auto& e : early) {
        if (!sub->sink) break;
        core.handle(sub, target->event(*e));
    }
    if (sub->judgeOnStart) core.judgeAgain(sub);
    return handle;
}

namespace {

const std::string kKeepAlive = "event: keep-alive\ndata: null\n\n";

// The answer of GET with Accept: text/event-stream: its events written into the transport's outbox.
class EventStreamSink : public StreamSink {
public:
    explicit EventStreamSink(std::size_t maxUnsent) : maxUnsent_(maxUnsent) {}

    Taken event(const StreamEvent& e) override {
        const std::string& text = render(e);
        if (!out_) {
            out_ = std::make_shared<http::Outbox>(text, maxUnsent_);  // the first event, not counted
            return Taken::ok;
        }
        return add(text);
    }
    Taken idle() override { return add(kKeepAlive); }
    void end(StreamEnd reason) override {
        if (!out_) return;
        if (reason == StreamEnd::cancelled) out_->add("event: cancel\ndata: null\n\n");
        if (reason == StreamEnd::authRevoked) out_->add("event: auth_revoked\ndata: \"credential is no longer valid\"\n\n");
        out_->close();
    }
    const std::shared_ptr<http::Outbox>& outbox() const { return out_; }

private:
    Taken add(const std::string& text) {
        switch (out_->add(text)) {
            case http::Outbox::Added::ok:
                return Taken::ok;
            case http::Outbox::Added::ended:
                return Taken::gone;
            case http::Outbox::Added::cutOff:
                return Taken::full;
        }
        return Taken::gone;
    }

    // The event's text; one event told to many streams is written out once per thread.
    static const std::string& render(const StreamEvent& e) {
        thread_local std::uint64_t lastSerial = 0;
        thread_local std::string last;
        if (e.serial != 0 && e.serial == lastSerial) return last;
        last = "event: ";
        last += e.kind == StreamEvent::Kind::put ? "put" : "patch";
        last += "\ndata: {\"path\":";
        last += nlohmann::json(shown(e.path)).dump();
        last += ",\"data\":";
        last += e.data;
        last += "}\n\n";
        lastSerial = e.serial;
        return last;
    }

    std::size_t maxUnsent_;
    std::shared_ptr<http::Outbox> out_;
};

}  // namespace

std::shared_ptr<http::Outbox> Streams::openEventStream(Store& store, TreeDb& tree, Watch watch) {
    auto sink = std::make_shared<EventStreamSink>(core_->options.maxUnsentBytes);
    auto subscription = std::make_shared<Subscription>(subscribe(store, tree, std::move(watch), sink));
    std::shared_ptr<http::Outbox> out = sink->outbox();
    out->onEnd([subscription] { subscription->cancel(); });
    return out;
}

void Streams::afterTold(std::function<void()> f) {
    {
        std::lock_guard lock(core_->queueMutex);
        if (!core_->stopping) {
            core_->afterwards.push_back(std::move(f));
            f = nullptr;
        }
    }
    if (f) return f();  // stopped: nothing more is told
    core_->queued.notify_one();
}

void Streams::landed(const std::vector<std::shared_ptr<const WriteNote>>& notes) {
    Core& core = *core_;
    const std::uint64_t seq = core.nextCommit++;
    if (core.count == 0) return;  // a subscription registered later reads a state after this commit
    Core::Commit commit{seq, {}};
    for (const auto& note : notes)
        if (auto write = std::dynamic_pointer_cast<const TreeDb::Prepared>(note)) commit.writes.push_back(std::move(write));
    if (commit.writes.empty()) return;
    {
        std::unique_lock lock(core.queueMutex);
        core.taken.wait(lock, [&] { return core.stopping || core.queuedWrites < Core::kMaxQueued; });
        if (core.stopping) return;
        core.queuedWrites += commit.writes.size();
        core.queue.push_back(std::move(commit));
    }
    core.queued.notify_one();
}

void Streams::rulesChanged() {
    {
        std::lock_guard lock(core_->queueMutex);
        core_->rejudgeAll = true;
    }
    core_->queued.notify_one();
}

std::size_t Streams::count() const {
    return core_->count;
}

}  // namespace cloud
