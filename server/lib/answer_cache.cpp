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

    void invalidate(const Touched& t) {
        erase(std::string_view());  // the root is above everything
        for (std::size_t i = 1; i < t.key.size(); ++i)
            if (t.key[i] == '\x01') erase(std::string_view(t.key).substr(0, i));
        if (!t.key.empty()) erase(t.key);
        if (!t.subtree) return;
        auto it = entries.lower_bound(t.key + '\x01');
        const std::string end = t.key + '\x02';
        while (it != entries.end() && it->first < end) erase(it++);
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

void AnswerCache::invalidate(const std::vector<Touched>& touched) {
    if (touched.empty()) return;
    {
        std::lock_guard lock(log_->mutex);
        const Ticket generation = log_->generation.load(std::memory_order_relaxed) + 1;
        for (const Touched& t : touched) log_->records.emplace_back(generation, t);
        while (log_->records.size() > kLogRecords) {
            log_->forgotten = log_->records.front().first;
            log_->records.pop_front();
        }
        log_->generation.store(generation, std::memory_order_release);
    }
    for (auto& s : shards_) {
        std::lock_guard lock(s->mutex);
        if (s->entries.empty()) continue;
        for (const Touched& t : touched) s->invalidate(t);
    }
}

}  // namespace cloud
