// The gate: claims on the paths granted writes read and write, so that a grant still holds when its
// write lands.

#include <algorithm>
#include <atomic>

#include "rules_expr.hpp"

namespace cloud::rules {

namespace {

// Paths standing for their subtrees, sorted, none inside another (it would add nothing). In this
// order a path's subtree follows right after it, so whether a path meets the set takes one binary
// search, and a large claim meets another in time n log n rather than n * m.
class Subtrees {
public:
    Subtrees() = default;
    explicit Subtrees(std::vector<tree::Path> paths) : paths_(std::move(paths)) { tidy(); }

    const std::vector<tree::Path>& paths() const { return paths_; }
    bool empty() const { return paths_.empty(); }

    void add(const std::vector<tree::Path>& more) {
        paths_.insert(paths_.end(), more.begin(), more.end());
        tidy();
    }

    // p lies in one of the subtrees.
    bool covers(const tree::Path& p) const {
        auto it = std::upper_bound(paths_.begin(), paths_.end(), p);
        return it != paths_.begin() && isPrefix(*std::prev(it), p);
    }
    bool covers(const std::vector<tree::Path>& all) const {
        return std::all_of(all.begin(), all.end(), [&](const tree::Path& p) { return covers(p); });
    }

    // p lies in one of the subtrees, or one of them in p.
    bool meets(const tree::Path& p) const {
        auto it = std::upper_bound(paths_.begin(), paths_.end(), p);
        return (it != paths_.begin() && isPrefix(*std::prev(it), p)) ||
               (it != paths_.end() && isPrefix(p, *it));
    }
    bool meets(const Subtrees& other) const {
        const Subtrees& small = paths_.size() <= other.paths_.size() ? *this : other;
        const Subtrees& large = &small == this ? other : *this;
        return std::any_of(small.paths_.begin(), small.paths_.end(),
                           [&](const tree::Path& p) { return large.meets(p); });
    }

private:
    void tidy() {
        std::sort(paths_.begin(), paths_.end());
        std::size_t kept = 0;
        for (std::size_t i = 0; i < paths_.size(); ++i)
            if (kept == 0 || !isPrefix(paths_[kept - 1], paths_[i])) {
                if (kept != i) paths_[kept] = std::move(paths_[i]);
                ++kept;
            }
        paths_.resize(kept);
    }

    std::vector<tree::Path> paths_;
};

}  // namespace

struct Gate::Claim {
    Subtrees reads, writes;
    std::list<Claim*>::iterator at;  // its place in claims_ while it is there
    std::function<void()> resume;    // a writeThen waiting for its turn: what goes on once it has it
};

namespace {

// Two claims must not be held at once when one writes where the other read.
bool conflict(const Gate::Claim& a, const Gate::Claim& b) {
    return a.reads.meets(b.writes) || b.reads.meets(a.writes);
}

std::vector<tree::Path> pathsOf(const std::vector<Write>& writes) {
    std::vector<tree::Path> out;
    out.reserve(writes.size());
    for (const Write& w : writes) out.push_back(w.path);
    return out;
}

constexpr int kClaimAttempts = 3;  // then the claim takes the whole tree

}  // namespace

Gate::Gate(Rules rules, ReadValue read, Commits commits)
    : rules_(std::move(rules)),
      read_(std::move(read)),
      commits_(std::move(commits)),
      thread_([this] { runResumed(); }) {}

Gate::~Gate() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (Claim* c : claims_) c->resume = nullptr;  // each holds its write, which holds its claim
    }
    resumable_.notify_one();
    thread_.join();
}

bool Gate::read(const std::optional<std::string>& uid, const tree::Path& path) const {
    return rules_.canRead(uid, path, read_).allowed;
}

Verdict Gate::judgeRead(const std::optional<std::string>& uid, const tree::Path& path) const {
    return rules_.canRead(uid, path, read_);
}

// No claim that came earlier (held or still waiting) conflicts with this one. Only a claim that
// read stored data conflicts with any, so without one there is nothing to look at.
bool Gate::mayGo(std::list<Claim*>::iterator mine) const {
    if (reading_ == 0 || !mayConflict(**mine)) return true;
    return std::none_of(claims_.cbegin(), std::list<Claim*>::const_iterator(mine),
                        [&](const Claim* c) { return conflict(*c, **mine); });
}

void Gate::count(const Claim& claim, int by) {
    auto add = [by](std::unordered_map<std::string, std::size_t>& roots, std::size_t& all,
                    const std::vector<tree::Path>& paths) {
        for (const tree::Path& p : paths) {
            if (p.empty()) {
                all += by;
                continue;
            }
            auto it = roots.try_emplace(p.front(), 0).first;
            if ((it->second += by) == 0) roots.erase(it);
        }
    };
    add(readRoots_, readsAll_, claim.reads.paths());
    add(writeRoots_, writesAll_, claim.writes.paths());
}

// Counting the claim itself: it may meet its own paths, which only makes this say yes.
bool Gate::mayConflict(const Claim& claim) const {
    auto meets = [](const std::vector<tree::Path>& paths,
                    const std::unordered_map<std::string, std::size_t>& roots, std::size_t all) {
        return std::any_of(paths.begin(), paths.end(), [&](const tree::Path& p) {
            return all > 0 || (p.empty() ? !roots.empty() : roots.count(p.front()) > 0);
        });
    };
    return meets(claim.writes.paths(), readRoots_, readsAll_) ||
           meets(claim.reads.paths(), writeRoots_, writesAll_);
}

// Waits until the claim may go, so a claim is never overtaken for ever; claims only wait for earlier
// ones, so none waits in a circle.
void Gate::acquire(Claim& claim) {
    std::unique_lock lock(mutex_);
    claim.at = claims_.insert(claims_.end(), &claim);
    if (!claim.reads.empty()) ++reading_;
    count(claim, 1);
    if (mayGo(claim.at)) return;
    ++blocked_;
    released_.wait(lock, [&] { return mayGo(claim.at); });
    --blocked_;
}

bool Gate::tryAcquire(Claim& claim) {
    std::lock_guard lock(mutex_);
    claim.at = claims_.insert(claims_.end(), &claim);
    if (!claim.reads.empty()) ++reading_;
    count(claim, 1);
    if (mayGo(claim.at)) {
        claim.resume = nullptr;
        return true;
    }
    ++parked_;
    return false;
}

void Gate::release(Claim& claim) {
    bool wake, resumed = false;
    {
        std::lock_guard lock(mutex_);
        claims_.erase(claim.at);
        if (!claim.reads.empty()) --reading_;
        count(claim, -1);
        if (parked_ > 0)
            for (auto it = claims_.begin(); it != claims_.end(); ++it)
                if ((*it)->resume && mayGo(it)) {
                    resumed_.push_back(std::move((*it)->resume));
                    (*it)->resume = nullptr;
                    --parked_;
                    resumed = true;
                }
        wake = blocked_ > 0;
    }
    if (resumed) resumable_.notify_one();
    if (wake) released_.notify_all();
}

void Gate::runResumed() {
    std::vector<std::function<void()>> run;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            resumable_.wait(lock, [this] { return stopping_ || !resumed_.empty(); });
            if (resumed_.empty()) return;
            run.swap(resumed_);
        }
        for (auto& go : run) go();
        run.clear();
    }
}

bool Gate::write(const std::optional<std::string>& uid, const std::vector<Write>& writes,
                 const std::function<void()>& apply, std::optional<double> now) {
    // A refusal stands even when it read stored data: at worst it judged a tree that was changing and
    // the caller tries again; refusals never hold up other writes.
    if (!now) now = nowMs();  // one time for every judging of it
    Verdict v = rules_.canWrite(uid, writes, read_, now);
    if (!v.allowed) return false;
    Claim claim;
    claim.writes = Subtrees(pathsOf(writes));
    struct Held {
        Gate& gate;
        Claim& claim;
        Held(Gate& g, Claim& c) : gate(g), claim(c) { gate.acquire(claim); }
        ~Held() { gate.release(claim); }
    };
    if (!v.readStored) {  // granted by auth and path alone: it holds whatever the tree is
        Held held(*this, claim);
        apply();
        return true;
    }
    // Granted on stored data: judge again while holding what it read, and write before letting go.
    claim.reads = Subtrees(std::move(v.read));
    for (int attempt = 1;; ++attempt) {
        std::vector<tree::Path> more;
        {
            Held held(*this, claim);
            Verdict again = rules_.canWrite(uid, writes, read_, now);
            if (!again.allowed) return false;
            if (claim.reads.covers(again.read)) {
                apply();
                return true;
            }
            more = std::move(again.read);
        }
        // The tree changed so that judging read elsewhere: hold that too (at last, all of it). The
        // claim changes only once let go, so the gate's counts of held paths stay true.
        if (attempt < kClaimAttempts)
            claim.reads.add(more);
        else
            claim.reads = Subtrees({tree::Path{}});
    }
}

// The same steps as write(), each going on from where the last left off: on the caller's thread as
// long as nothing holds it up, then on the gate's thread.
struct Gate::Later {
    Later(std::optional<std::string> u, const std::vector<Write>& w, std::function<void(Release)> a,
          std::function<void(std::exception_ptr)> d, double n)
        : uid(std::move(u)), writes(w), apply(std::move(a)), denied(std::move(d)), now(n) {}
    std::optional<std::string> uid;
    const std::vector<Write>& writes;
    std::function<void(Release)> apply;
    std::function<void(std::exception_ptr)> denied;
    double now;  // the time every judging of it sees
    Claim claim;
    bool stored = false;  // granted on stored data: judged again under its claim
    int attempt = 0;
};

void Gate::writeThen(const std::optional<std::string>& uid, const std::vector<Write>& writes,
                     std::function<void(Release)> apply, std::function<void(std::exception_ptr)> denied,
                     std::optional<double> now) {
    const std::uint64_t judgedAt = commits_ ? commits_() : 0;  // before the first read
    if (!now) now = nowMs();
    Verdict v;
    try {
        v = rules_.canWrite(uid, writes, read_, now);
    } catch (...) {
        return denied(std::current_exception());
    }
    if (!v.allowed) return denied(nullptr);
    auto later = std::make_shared<Later>(uid, writes, std::move(apply), std::move(denied), *now);
    later->claim.writes = Subtrees(pathsOf(writes));
    if (v.readStored) {
        later->stored = true;
        later->claim.reads = Subtrees(std::move(v.read));
    }
    waitLater(later, commits_ ? std::optional(judgedAt) : std::nullopt);
}

void Gate::waitLater(const std::shared_ptr<Later>& later, std::optional<std::uint64_t> judgedAt) {
    ++later->attempt;
    later->claim.resume = [this, later] { later->stored ? judgeLater(later) : grantLater(later); };
    if (!tryAcquire(later->claim)) return;
    // Claimed at once with no commit counted since it was judged: what it read cannot have changed.
    // A write landing there held those paths until its commit was counted, and one that claims
    // them now waits for this one.
    if (!later->stored || (judgedAt && commits_() == *judgedAt)) return grantLater(later);
    judgeLater(later);
}

void Gate::judgeLater(const std::shared_ptr<Later>& later) {
    Claim& claim = later->claim;
    Verdict again;
    try {
        again = rules_.canWrite(later->uid, later->writes, read_, later->now);
    } catch (...) {
        release(claim);
        return later->denied(std::current_exception());
    }
    if (!again.allowed) {
        release(claim);
        return later->denied(nullptr);
    }
    if (claim.reads.covers(again.read)) return grantLater(later);
    release(claim);
    if (later->attempt < kClaimAttempts)
        claim.reads.add(again.read);
    else
        claim.reads = Subtrees({tree::Path{}});
    waitLater(later);
}

void Gate::grantLater(const std::shared_ptr<Later>& later) {
    // Lets go when called, or at the latest when the last copy goes (a write that was dropped).
    struct Held {
        Held(Gate& g, std::shared_ptr<Later> l) : gate(g), later(std::move(l)) {}
        Gate& gate;
        std::shared_ptr<Later> later;
        std::atomic<bool> released{false};
        void letGo() {
            if (!released.exchange(true)) gate.release(later->claim);
        }
        ~Held() { letGo(); }
    };
    auto held = std::make_shared<Held>(*this, later);
    later->apply([held] { held->letGo(); });
}

}  // namespace cloud::rules
