#include "answer_cache.hpp"

#include <algorithm>
#include <atomic>
#include <deque>
#include <list>
#include <map>
#include <mutex>

namespace cloud {

namespace {

constexpr std::size_t kEntryOverhead = 160;  // map node, list node and string headers, about
constexpr std::size_t kLogRecords = 4096;    // touched keys remembered for the fills still under way

// a is b or lies above it (storage keys: each key of a path preceded by 0x01; the root is "").
bool atOrAbove(std::string_view a, std::string_view b) {
    return b.size() >= a.size() && b.compare(0, a.size(), a) == 0 && (b.size() == a.size() || b[a.size()] == '\x01');
}

bool overlaps(std::string_view key, const AnswerCache::Touched& t) {
    return atOrAbove(key, t.key) || (t.subtree && atOrAbove(t.key, key));
}

}  // namespace

struct AnswerCache::Shard {
    struct Entry {
        std::string answer;
        std::list<std::string>::iterator used;  // its place in recent
    };
    std::mutex mutex;
    std::map<std::string, Entry, std::less<>> entries;
    std::list<std::string> recent;  // keys, the last used first
    std::size_t bytes = 0;
    std::size_t maxBytes = 0;

    void erase(std::map<std::string, Entry, std::less<>>::iterator it) {
        bytes -= 2 * it->first.size() + it->second.answer.size() + kEntryOverhead;
        recent.erase(it->second.used);
        entries.erase(it);
    }

    void erase(std::string_view key) {
        if (auto it = entries.find(key); it != entries.end()) erase(it);
    }

    // Voids the answers at the keys at, and below the keys under, as a commit's Voids gives them.
    void invalidate(const std::vector<std::string_view>& at, const std::vector<std::string_view>& under) {
        for (std::string_view key : at) erase(key);
        for (std::string_view key : under) {
            auto it = entries.lower_bound(std::string(key) + '\x01');
            const std::string end = std::string(key) + '\x02';
            while (it != entries.end() && it->first < end) erase(it++);
        }
    }
};

// What the commits touched, newest last, so that a fill can tell whether its read may be older
// than one of them. The generation counts the commits that touched something.
struct AnswerCache::Log {
    std::mutex mutex;
    std::deque<std::pair<AnswerCache::Ticket, AnswerCache::Touched>> records;
    AnswerCache::Ticket forgotten = 0;  // records of this generation and older may be gone
    std::atomic<AnswerCache::Ticket> generation{0};
};

AnswerCache::AnswerCache(std::size_t maxBytes, std::size_t maxAnswerBytes, std::size_t shards)
    : maxAnswer_(maxAnswerBytes), log_(std::make_unique<Log>()) {
    for (std::size_t i = 0; i < std::max<std::size_t>(shards, 1); ++i) shards_.push_back(std::make_unique<Shard>());
    for (auto& s : shards_) s->maxBytes = maxBytes / shards_.size();
}

AnswerCache::~AnswerCache() = default;

AnswerCache::Shard& AnswerCache::mine() {
    static std::atomic<std::size_t> threads{0};
    thread_local const std::size_t index = threads.fetch_add(1, std::memory_order_relaxed);
    return *shards_[index % shards_.size()];
}

bool AnswerCache::find(const std::string& key, std::string& out, Ticket& ticket) {
    // Taken before the store is read: a commit counted after it is seen by the fill.
    ticket = log_->generation.load(std::memory_order_acquire);
    Shard& s = mine();
    std::lock_guard lock(s.mutex);
    auto it = s.entries.find(key);
    if (it == s.entries.end()) return false;
    s.recent.splice(s.recent.begin(), s.recent, it->second.used);
    out = it->second.answer;
    return true;
}

void AnswerCache::fill(const std::string& key, std::string_view answer, Ticket ticket) {
    if (answer.size() > maxAnswer_) return;
    Shard& s = mine();
    std::lock_guard lock(s.mutex);
    {
        // Under the shard's lock: a commit logged after this check voids the shard after it, so
        // it also voids what is kept here.
        std::lock_guard logLock(log_->mutex);
        if (log_->generation.load(std::memory_order_relaxed) != ticket) {
            if (ticket < log_->forgotten) return;
            for (auto r = log_->records.rbegin(); r != log_->records.rend() && r->first > ticket; ++r)
                if (overlaps(key, r->second)) return;
        }
    }
    if (auto it = s.entries.find(key); it != s.entries.end()) s.erase(it);
    s.recent.push_front(key);
    s.entries.emplace(key, Shard::Entry{std::string(answer), s.recent.begin()});
    s.bytes += 2 * key.size() + answer.size() + kEntryOverhead;
    while (s.bytes > s.maxBytes && !s.recent.empty()) s.erase(s.recent.back());
}

namespace {

// What one commit voids, worked out once for every shard: the keys at or above what it touched,
// each once, and the subtrees it replaced. A commit of many writes (a large update, a full group)
// is taken as one replaced subtree at the deepest path above them all: it voids more, but it keeps
// the writer's share of the work small.
struct Voids {
    std::vector<AnswerCache::Touched> touched;  // as logged
    std::vector<std::string_view> at, under;

    explicit Voids(const std::vector<AnswerCache::Touched>& all) {
        constexpr std::size_t kMostKeys = 256;
        touched = all;
        std::sort(touched.begin(), touched.end(), [](const auto& a, const auto& b) {
            return a.key != b.key ? a.key < b.key : a.subtree > b.subtree;
        });
        touched.erase(std::unique(touched.begin(), touched.end(),
                                  [](const auto& a, const auto& b) { return a.key == b.key; }),
                      touched.end());
        if (touched.size() > kMostKeys) {
            std::string_view common = touched.front().key;
            for (const auto& t : touched) {
                std::size_t n = 0;
                while (n < common.size() && n < t.key.size() && common[n] == t.key[n]) ++n;
                common = common.substr(0, n);
            }
            // Back to a whole key: the common part ends where a key of the last one ends.
            const std::string& last = touched.back().key;
            if (!(common.size() == last.size() || last[common.size()] == '\x01'))
                common = common.substr(0, common.rfind('\x01') == std::string_view::npos ? 0 : common.rfind('\x01'));
            touched = {{std::string(common), true}};
        }
        for (const auto& t : touched) {
            std::string_view key = t.key;
            at.push_back(key.substr(0, 0));  // the root is above everything
            for (std::size_t i = 1; i < key.size(); ++i)
                if (key[i] == '\x01') at.push_back(key.substr(0, i));
            if (!key.empty()) at.push_back(key);
            if (t.subtree) under.push_back(key);
        }
        std::sort(at.begin(), at.end());
        at.erase(std::unique(at.begin(), at.end()), at.end());
    }
};

}  // namespace

void AnswerCache::invalidate(const std::vector<Touched>& touched) {
    if (touched.empty()) return;
    const Voids voids(touched);
    {
        std::lock_guard lock(log_->mutex);
        const Ticket generation = log_->generation.load(std::memory_order_relaxed) + 1;
        for (const Touched& t : voids.touched) log_->records.emplace_back(generation, t);
        while (log_->records.size() > kLogRecords) {
            log_->forgotten = log_->records.front().first;
            log_->records.pop_front();
        }
        log_->generation.store(generation, std::memory_order_release);
    }
    for (auto& s : shards_) {
        std::lock_guard lock(s->mutex);
        if (!s->entries.empty()) s->invalidate(voids.at, voids.under);
    }
}

}  // namespace cloud
