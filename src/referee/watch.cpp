/*
 * Drives a Referee over the cloud's claims, either once (judgeOpen) or continuously (watch). In
 * watch the stream callbacks only queue events; the calling thread applies them to one mirror per
 * kind, gathers the keys they touched and shows the referee each key's current value. Keys left
 * waiting or failed are kept with a time and join a later round when it comes. The queue is shared
 * with the receivers and is touched only under the mutex.
 */
#include "referee/watch.hpp"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "platform/engine/log.hpp"
#include "platform/http/event_stream.hpp"
#include "platform/http/url.hpp"

namespace referee {

using http::EventStream;
using http::StreamEvent;

namespace {

enum class Kind { Battle, Gold };

Status look(Referee& referee, Kind kind, const Key& key, const nlohmann::json& claim) {
    return kind == Kind::Battle ? referee.battle(key, claim) : referee.gold(key, claim);
}

// Every <uid>/<id> of a whole subtree, as a stream's first put would touch them.
bool lookAtAll(Referee& referee, Kind kind, const nlohmann::json& tree) {
    bool ok = true;
    // Anything but an object, such as the null of an empty subtree, holds no claims and counts as
    // success.
    if (!tree.is_object()) return true;
    for (const auto& [uid, claims] : tree.items()) {
        if (!claims.is_object()) continue;
        for (const auto& [id, claim] : claims.items()) {
            Status s = look(referee, kind, Key{uid, id}, claim);
            // One failure does not end the round: the remaining claims are still looked at, and
            // the result only reports it. Waiting is no failure.
            if (s == Status::Failed) ok = false;
            if (s == Status::Waiting) engine::log::infof("claim {}/{} is held by another referee", uid, id);
        }
    }
    return ok;
}

}  // namespace

bool judgeOpen(Rest& rest, Referee& referee) {
    bool ok = true;
    for (auto [path, kind] : {std::pair{"claims", Kind::Battle}, std::pair{"goldClaims", Kind::Gold}}) {
        Answer a = rest.get(path);
        // With exceptions off, bad JSON gives a discarded value instead of throwing; a failed
        // request gives null and is caught by a.ok(). Either way the other path still gets its
        // turn.
        nlohmann::json tree = a.ok() ? nlohmann::json::parse(a.body, nullptr, false) : nlohmann::json();
        if (!a.ok() || tree.is_discarded()) {
            engine::log::errorf("reading {}: {}", path, a.error.empty() ? "HTTP " + std::to_string(a.status) : a.error);
            ok = false;
            continue;
        }
        if (!lookAtAll(referee, kind, tree)) ok = false;
    }
    return ok;
}

void watch(Rest& rest, Referee& referee, const std::atomic<bool>& stop) {
    struct Received {
        Kind kind;
        StreamEvent event;
    };
    // The receivers hold references to these three, so they are declared before the streams and
    // outlive them.
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Received> queue;
    auto receiver = [&](Kind kind) {
        return [&, kind](StreamEvent&& e) {
            if (e.name == "keep-alive") return;
            {
                std::lock_guard lock(mutex);
                queue.push_back({kind, std::move(e)});
            }
            // Notified after the lock is released, so the woken thread does not run straight into
            // it.
            arrived.notify_one();
        };
    };
    EventStream::Options options;
    options.userAgent = "wijk-referee";
    EventStream claims(rest.signedUrl("claims"), http::forLog(rest.baseUrl() + "claims.json"),
                       receiver(Kind::Battle), {}, options);
    EventStream gold(rest.signedUrl("goldClaims"), http::forLog(rest.baseUrl() + "goldClaims.json"),
                     receiver(Kind::Gold), {}, options);
    claims.start();
    gold.start();

    Mirror mirrors[2];
    std::map<std::pair<Kind, Key>, std::chrono::steady_clock::time_point> later;  // looked at again then
    while (!stop) {
        std::deque<Received> batch;
        {
            std::unique_lock lock(mutex);
            // Setting stop notifies nobody, so the wait is capped at 200 ms to notice it. A retry
            // due sooner shortens it: one due in 50 ms ends the wait after 50 ms.
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
            for (const auto& [what, when] : later) until = std::min(until, when);
            arrived.wait_until(lock, until, [&] { return !queue.empty() || stop; });
            // Takes the whole queue at once, so the lock is free during judging and the receivers
            // can go on queueing.
            batch.swap(queue);
        }
        // As a set, it has a claim touched by several events of the batch looked at once, with its
        // latest value.
        std::set<std::pair<Kind, Key>> due;
        for (Received& r : batch) {
            std::set<Key> touched;
            Mirror& m = mirrors[r.kind == Kind::Battle ? 0 : 1];
            if (r.event.name == "put" || r.event.name == "patch") {
                if (!m.apply(r.event.name, r.event.data, touched))
                    engine::log::warnf("an event the referee cannot read: {}", r.event.name);
            } else {
                // cancel, auth_revoked: the stream ends and is made again.
                engine::log::warnf("the cloud sent {}: {}", r.event.name, r.event.data);
            }
            for (const Key& k : touched) due.emplace(r.kind, k);
        }
        const auto now = std::chrono::steady_clock::now();
        for (auto it = later.begin(); it != later.end();) {
            if (it->second <= now) {
                // A key that an event has just touched may be due here too; the set merges them.
                due.insert(it->first);
                it = later.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& [kind, key] : due) {
            // Checked between claims, so a stop waits for at most the look in progress.
            if (stop) break;
            const nlohmann::json& claim = mirrors[kind == Kind::Battle ? 0 : 1].at(key);
            Status s = look(referee, kind, key, claim);
            // The old entry goes first, so this look alone decides whether the key comes back: an
            // event that settles a claim also cancels its pending retry.
            later.erase({kind, key});
            if (s == Status::Waiting) later[{kind, key}] = referee.retryAt(key);
            // Counted from the start of the round: if the round itself takes longer than a second,
            // the key is due at once in the next.
            if (s == Status::Failed) later[{kind, key}] = now + std::chrono::seconds(1);
        }
    }
    claims.stop();
    gold.stop();
}

}  // namespace referee
