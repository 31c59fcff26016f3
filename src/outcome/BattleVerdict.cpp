/*
 * Carries a battle's outcome to and from the cloud and tells the player about it. sendReplay()
 * stores the replay under the claim, waitForVerdict() has a CloudWait pass it the values read
 * until parseVerdict() accepts one, and writeMatchRecord() stores a record through writeFrom(),
 * which calls itself for the next key. Results come back through callbacks, so whatever a later
 * step needs is captured by value. OutcomeMessage makes its text and button on first need.
 */
#include "outcome/BattleVerdict.hpp"

#include <memory>

#include "platform/engine/log.hpp"
#include "platform/http/requests.hpp"
#include "startup/SceneLoading.hpp"

namespace outcome {

// Only the result is required, and it must be one of the three known words. Any other member that
// is missing or of the wrong type falls back to an empty text, 0 or nullopt instead of spoiling
// the verdict.
std::optional<Verdict> parseVerdict(const records::Json& value) {
    if (!value.is_object()) return std::nullopt;
    auto text = [&](const char* member) {
        auto it = value.find(member);
        return it != value.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    // Takes the object as an argument because the totals are nested one level down; totals that
    // are no object give nullopt. Reading as double accepts 30 and 30.0 alike, and the cast drops
    // a fraction: 30.9 gives 30.
    auto number = [](const records::Json& in, const char* member) -> std::optional<int> {
        if (!in.is_object()) return std::nullopt;
        auto it = in.find(member);
        if (it == in.end() || !it->is_number()) return std::nullopt;
        return static_cast<int>(it->get<double>());
    };
    Verdict v;
    v.result = text("result");
    if (v.result != "won" && v.result != "lost" && v.result != "refused") return std::nullopt;
    v.reason = text("reason");
    v.hats = number(value, "hats").value_or(0);
    v.coins = number(value, "coins").value_or(0);
    // Missing totals stay nullopt, not 0, so a caller can tell an unknown figure from a total of
    // zero.
    if (auto totals = value.find("totals"); totals != value.end()) {
        v.totalHats = number(*totals, "hats");
        v.totalCoins = number(*totals, "coins");
    }
    v.matchKey = text("matchKey");
    v.by = text("by");
    return v;
}

std::string matchKeyWithSuffix(const std::string& stamp, int n) {
    return n <= 1 ? stamp : stamp + " " + std::to_string(n);
}

bool isRefusal(const std::string& error) {
    // rfind with position 0 tests the start only, so the error text must open with the status. A
    // 412 is not a refusal here; writeFrom() deals with it.
    return error.rfind("HTTP 401", 0) == 0 || error.rfind("HTTP 403", 0) == 0;
}

std::string claimPath(const std::string& player, const std::string& claimId) {
    return "claims/" + player + "/" + claimId;
}

std::string verdictPath(const std::string& player, const std::string& claimId) {
    return "verdicts/" + player + "/" + claimId;
}

namespace {

// One key of the series after another: a key that holds a record is passed over. The write is
// create-only: conditional on the version (ETag) of the empty key just read, so a record written there
// meanwhile (the cloud answers 412) sends it on to the next key. A cloud that gives no versions gets a
// plain write after the read.
void writeFrom(std::shared_ptr<const std::string> base, std::shared_ptr<const std::string> stamp,
               std::shared_ptr<const std::string> body, int n, std::function<void(const std::string&)> done,
               std::function<void(const std::string&)> failed) {
    // Ends the recursion: n runs from 1 to 100, and at 101 the write is given up. With the plain
    // stamp and " 2" taken, n reaches 3 and the record goes under " 3".
    if (n > kMaxMatchSuffix) {
        if (failed) failed("every key of " + *stamp + " is taken");
        return;
    }
    std::string key = matchKeyWithSuffix(*stamp, n);
    std::string url = *base + "allPlayedMatches/" + key + ".json";
    http::Request read{http::Method::Get, url};
    // Firebase returns the ETag only when this header asks for it; without it the write below
    // would not be conditional.
    read.headers = {"X-Firebase-ETag: true"};
    // The caller may pass no failed callback, and calling an empty std::function throws, hence the
    // wrapper.
    auto fail = [failed](const std::string& e) {
        if (failed) failed(e);
    };
    http::send(
        std::move(read),
        [=](const http::Response& r) {
            if (!records::isNull(r.body)) return writeFrom(base, stamp, body, n + 1, done, failed);
            http::Request write{http::Method::Put, url, *body};
            if (!r.etag.empty()) write.headers = {"if-match: " + r.etag};
            http::send(
                std::move(write),
                [done, key](const http::Response&) {
                    if (done) done(key);
                },
                [=](const std::string& e) {
                    if (e.rfind("HTTP 412", 0) == 0) return writeFrom(base, stamp, body, n + 1, done, failed);
                    fail(e);
                });
        },
        fail);
}

}  // namespace

// Both callbacks must be set: they are called without a check.
void sendReplay(const std::string& base, const std::string& player, const std::string& claimId,
                const records::Json& replay, std::function<void()> stored,
                std::function<void(const std::string& error)> failed) {
    std::string url = base + claimPath(player, claimId) + "/replay.json";
    http::put(
        url, records::dump(replay), [stored](const http::Response&) { stored(); },
        [url, replay, stored, failed](const std::string& e) {
            // Other failures go straight back to the caller, who may try again. A refusal is
            // looked into first by reading what the claim already holds.
            if (!isRefusal(e)) return failed(e);
            http::get(
                url,
                [replay, stored, failed, e](const http::Response& r) {
                    // Compares parsed values, not text, so different spacing in the stored copy
                    // does not matter.
                    if (records::parse(r.body) == replay) return stored();
                    // Another replay is stored there, or none: the caller gets the error of the
                    // write, which is the one that counts.
                    failed(e);
                },
                [failed, e](const std::string&) { failed(e); });
        });
}

void waitForVerdict(CloudWait& wait, const std::string& base, const std::string& player,
                    const std::string& claimId, std::function<void(const Verdict&)> onVerdict,
                    std::function<void()> onNone) {
    std::string claimUrl = base + claimPath(player, claimId) + ".json";
    wait.begin(
        base + verdictPath(player, claimId) + ".json",
        [claimUrl, claimId, onVerdict](const records::Json& value) {
            std::optional<Verdict> v = parseVerdict(value);
            // False tells the wait that this value settles nothing, so it goes on; the true below
            // ends it.
            if (!v) return false;
            engine::log::infof("verdict on claim {}: {}{}{} (by {})", claimId, v->result,
                               v->reason.empty() ? "" : ": ", v->reason, v->by.empty() ? "?" : v->by);
            // The claim has served: it goes, the verdict stays.
            http::del(claimUrl, {}, [claimId](const std::string& e) {
                engine::log::warnf("claim {} not removed: {}", claimId, e);
            });
            if (onVerdict) onVerdict(*v);
            return true;
        },
        [claimId, onNone] {
            engine::log::warnf("no verdict on claim {}", claimId);
            if (onNone) onNone();
        });
}

void writeMatchRecord(const std::string& base, const std::string& stamp, const records::Json& record,
                      std::function<void(const std::string& key)> done,
                      std::function<void(const std::string& error)> failed) {
    // Every step of the series captures these three; sharing them copies pointers instead of the
    // whole record for each key.
    writeFrom(std::make_shared<const std::string>(base), std::make_shared<const std::string>(stamp),
              std::make_shared<const std::string>(records::dump(record)), 1, std::move(done),
              std::move(failed));
}

}  // namespace outcome

void OutcomeMessage::say(const std::string& message) {
    // make() also creates a missing button, but hidden, so say() alone shows no way back.
    if (!text) make();
    text->text = message;
    text->gameObject().setActive(true);
}

void OutcomeMessage::offerBack(const std::string& caption, std::function<void()> onBack) {
    if (!back) make();
    if (auto* t = back->gameObject().getComponentInChildren<engine::Text>(true)) t->text = caption;
    // Without this, a second offer would run the first offer's onBack as well.
    back->onClick.removeAllListeners();
    engine::Handle<engine::Button> self = back;
    back->onClick.addListener([self, onBack = std::move(onBack)] {
        // Hidden before onBack runs, so the button takes no second press while the way back is
        // under way.
        if (self) self->gameObject().setActive(false);  // one-shot
        if (onBack) onBack();
    });
    back->gameObject().setActive(true);
}

void OutcomeMessage::make() {
    engine::GameObject& layer = startup::messageLayer();
    // Each part is made only when unset, so one assigned beforehand is kept.
    if (!text)
        text = engine::Handle<engine::Text>(
            &startup::messageText(layer, kTextName, engine::Color::rgb(255, 235, 200)));
    if (!back) {
        back = engine::Handle<engine::Button>(&startup::messageButton(layer, kBackName, "", {}));
        // Stays hidden until offerBack() has given it a caption and an action.
        back->gameObject().setActive(false);
    }
}
