/*
 * Decides claims on a cloud that several referees may share, and writes what follows from each
 * decision. A battle claim first gets a copy of the building's owner and layout; once its replay
 * is in, the judge function plays it against that copy, and the verdict goes out with its effects
 * in one patch of the root. Gold claims are decided by the time of the last collection in the
 * player's ledger. Referees agree through the cloud alone, by writes that carry the ETag read
 * before: a 412 leads to a new read.
 */
#include "referee/referee.hpp"

#include <algorithm>
#include <ctime>
#include <random>

#include "cloud/keys.hpp"
#include "cloud/rank_key.hpp"
#include "platform/engine/log.hpp"
#include "platform/http/url.hpp"
#include "state/DefenceTable.hpp"

namespace referee {

namespace {

using Json = records::Json;

// In the Firebase protocol this object is a placeholder: the cloud puts its own time in its place,
// so these times do not depend on a referee's clock.
Json serverTime() { return Json{{".sv", "timestamp"}}; }

template <class J>
std::string text(const J& object, const char* name) {
    if (!object.is_object()) return {};
    auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->template get<std::string>() : std::string();
}

// What is missing or no number reads as 0; fractions are cut off, 12.9 to 12.
template <class J>
std::int64_t number(const J& object, const char* name) {
    if (!object.is_object()) return 0;
    auto it = object.find(name);
    if (it == object.end() || !it->is_number()) return 0;
    return it->is_number_float() ? static_cast<std::int64_t>(it->template get<double>()) : it->template get<std::int64_t>();
}

void complain(const char* what, const std::string& path, const Answer& a) {
    engine::log::warnf("{} {}: {}", what, path, a.error.empty() ? "HTTP " + std::to_string(a.status) : a.error);
}
Status failed(const char* what, const std::string& path, const Answer& a) {
    complain(what, path, a);
    return Status::Failed;
}
bool refused(const char* what, const std::string& path, const Answer& a) {
    complain(what, path, a);
    return false;
}

// The zeros stand for a loss or a refusal; writeWon() puts the earnings over them.
Json verdict(Result result, const std::string& reason, const std::string& matchKey) {
    return Json{{"result", resultName(result)},
                {"reason", reason},
                {"hats", 0},
                {"coins", 0},
                {"matchKey", matchKey},
                {"judgedAt", serverTime()},
                {"by", "referee"}};
}

}  // namespace

const char* resultName(Result result) {
    switch (result) {
        case Result::Won: return "won";
        case Result::Lost: return "lost";
        case Result::Refused: break;
    }
    return "refused";
}

std::string matchStamp(std::time_t when) {
    return records::matchKey(when);
}

// The first match of a stamp takes it as it is, the next "<stamp> 2", then "<stamp> 3". A list
// that is null or did not parse counts as empty, so the caller still has to test the key it gets.
std::string freeMatchKey(const std::string& stamp, const nlohmann::json& taken) {
    auto used = [&](const std::string& key) { return taken.is_object() && taken.contains(key); };
    if (!used(stamp)) return stamp;
    for (int n = 2;; ++n)
        if (std::string key = stamp + " " + std::to_string(n); !used(key)) return key;
}

std::vector<CharacterPosition> layoutOf(const Json& copy) {
    std::vector<CharacterPosition> layout;
    if (!copy.is_object() || !copy.contains("layout")) return layout;
    // Read as the battle reads a stored layout: entry by entry, in the order the cloud answers.
    if (auto map = records::decodeMap<CharacterPosition>(records::dump(copy["layout"])))
        for (auto& [key, p] : *map) layout.push_back(p);
    return layout;
}

Referee::Referee(Rest& rest, JudgeFn judge, RefereeOptions options)
    : rest_(rest), judge_(std::move(judge)), options_(std::move(options)) {
    // Two processes may share a name; the random part makes their marks differ, and it is the mark
    // that tells whose run a copy is in.
    std::random_device random;
    mark_ = fmt::format("{}:{:08x}{:08x}", options_.name, random(), random());
}

std::chrono::steady_clock::time_point Referee::retryAt(const Key& key) const {
    auto it = tracked_.find(key);
    if (it == tracked_.end()) return std::chrono::steady_clock::now();
    return it->second.quietSince + options_.takeOver;
}

std::optional<ClaimFacts> Referee::facts(const Key& key, const nlohmann::json& claim) const {
    ClaimFacts f{key.first, key.second, {}, 0};
    auto building = claim.find("building");
    auto opened = claim.find("opened");
    if (building == claim.end() || !building->is_string() || opened == claim.end() ||
        !opened->is_number_integer())
        return std::nullopt;
    f.building = building->get<std::string>();
    f.opened = opened->get<std::int64_t>();
    // The ID goes into paths the referee writes with the admin credential: it must be one key.
    if (!cloud::keyProblem(f.building).empty()) return std::nullopt;
    return f;
}

// Takes one claim as far as it can go now. Without a replay it only sees to it that a copy stands,
// which fixes the layout before the replay comes in, and answers Open. With a replay it judges, or
// answers Waiting while another referee holds the copy. Failed leaves the claim undone, so another
// call starts over from what the cloud holds.
Status Referee::battle(const Key& key, const nlohmann::json& claim) {
    if (!claim.is_object()) {
        tracked_.erase(key);
        return Status::Done;
    }
    Tracked& t = tracked_[key];
    if (t.done) return Status::Done;
    const std::string base = key.first + "/" + key.second;
    const bool hasReplay = claim.contains("replay") && !claim["replay"].is_null();
    // Nothing to do before the replay comes; this spares the reads below on each call.
    if (!hasReplay && t.copyHeld) return Status::Open;
    const auto now = std::chrono::steady_clock::now();
    // The time for taking over runs from the first sight of the replay, as the holder had nothing
    // to judge before.
    if (hasReplay && !t.replaySeen) {
        t.replaySeen = true;
        t.quietSince = now;
    }
    const std::optional<ClaimFacts> f = facts(key, claim);
    if (!f) {
        if (!hasReplay) return Status::Open;
        engine::log::infof("claim {} names no building or opening time it can be judged by", base);
        // A null in a patch deletes its path, so the copy goes in the same write that brings the
        // verdict.
        Json update{{"verdicts/" + base, verdict(Result::Refused, kNotAccepted, "")},
                    {"refereeCopies/" + base, nullptr}};
        if (!patchRoot(update)) return Status::Failed;
        t.done = true;
        ++judged_;
        return Status::Done;
    }

    // Judged already (by this referee or another)? Then only the copy may be left over.
    auto verdictStands = [&]() -> std::optional<Status> {
        Answer v = rest_.get("verdicts/" + base);
        if (!v.ok()) return failed("reading", "verdicts/" + base, v);
        if (records::isNull(v.body)) return std::nullopt;
        rest_.del("refereeCopies/" + base);
        t.done = true;
        return Status::Done;
    };
    // Each round reads what stands and does one conditional step; a 412 means someone else moved
    // first, and the next round reads again.
    for (int round = 0; round < 6; ++round) {
        // The verdict is read before the copy, because the patch that writes a verdict removes the
        // copy: a copy that is missing may mean a claim already judged.
        if (hasReplay)
            if (std::optional<Status> s = verdictStands()) return *s;
        Answer c = rest_.getWithEtag("refereeCopies/" + base);
        if (!c.ok()) return failed("reading", "refereeCopies/" + base, c);
        Json copy = records::parse(c.body);
        if (copy.is_discarded()) return Status::Failed;
        // A new ETag shows that the copy was written since the last look, or is seen for the first
        // time, so its holder is given the full time again.
        if (c.etag != t.lastEtag) {
            t.lastEtag = c.etag;
            if (t.replaySeen) t.quietSince = std::chrono::steady_clock::now();
        }
        if (copy.is_null()) {
            // With the replay in, the copy is made already marked: it is judged at once.
            Json made;
            // The ETag is that of the missing copy, so of two referees who both found none only
            // one creates it.
            Answer p = takeCopy(*f, c.etag, hasReplay, made);
            if (!p.ok() && !p.conflict()) return failed("taking", "refereeCopies/" + base, p);
            t.copyHeld = true;
            if (!hasReplay) return Status::Open;
            if (p.conflict()) continue;
            // The copy read as missing may have been removed by another referee's verdict between
            // the two reads above; a copy made after it must not judge the claim again.
            if (std::optional<Status> s = verdictStands()) return *s;
            std::optional<Outcome> o = judgeAgainst(*f, claim, made);
            if (!o || !writeVerdict(*f, claim, made, *o)) return Status::Failed;
            return judgedNow(t, base, *o);
        }
        t.copyHeld = true;
        if (!hasReplay) return Status::Open;
        // A copy being judged by another process (even one of this name) is that process's.
        const bool markedByOther = copy.contains("judging") && text(copy["judging"], "by") != mark_;
        // A copy that bears this process's own name and mark is one whose verdict did not get
        // written in an earlier call: it is judged again at once, without waiting.
        if (text(copy, "referee") != options_.name || markedByOther) {
            // With 30 s to wait, a replay first seen at 0 s and a change of the copy noticed at 10
            // s make the copy free from 40 s on.
            if (std::chrono::steady_clock::now() < t.quietSince + options_.takeOver) return Status::Waiting;
            Json mine = copy;
            mine["referee"] = options_.name;
            mine["takenAt"] = serverTime();
            mine.erase("judging");
            // The ETag lets only one of several take over. The winner's next round finds its own
            // name and no mark, and judges; the others get a 412 and read whose copy it is now.
            Answer p = rest_.put("refereeCopies/" + base, records::dump(mine), c.etag);
            if (!p.ok() && !p.conflict()) return failed("taking over", "refereeCopies/" + base, p);
            if (p.ok()) engine::log::infof("took over claim {} from {}", base, text(copy, "referee"));
            continue;
        }
        std::optional<Outcome> o = judgeAgainst(*f, claim, copy);
        if (!o) return Status::Failed;
        // The last conditional step before the verdict: of two referees on one copy, one writes.
        Json marked = copy;
        marked["judging"] = Json{{"by", mark_}, {"at", serverTime()}};
        // The ETag is from before the run: if the copy was taken over or marked meanwhile, the
        // answer is a 412 and this outcome is dropped.
        Answer m = rest_.put("refereeCopies/" + base, records::dump(marked), c.etag);
        if (m.conflict()) continue;
        if (!m.ok()) return failed("marking", "refereeCopies/" + base, m);
        if (!writeVerdict(*f, claim, copy, *o)) return Status::Failed;
        return judgedNow(t, base, *o);
    }
    return Status::Failed;
}

// To be called only once the verdict is written: done makes later calls return without a look at
// the cloud.
Status Referee::judgedNow(Tracked& t, const std::string& base, const Outcome& o) {
    engine::log::infof("claim {}: {}{}{}", base, resultName(o.result), o.reason.empty() ? "" : ": ", o.reason);
    t.done = true;
    ++judged_;
    return Status::Done;
}

// Answers with the read that failed or else with the put, so the caller can tell a conflict from a
// failure. The copy handed back lacks the judging mark, which only the stored form carries.
Answer Referee::takeCopy(const ClaimFacts& f, const std::string& etag, bool marked, Json& copy) {
    Answer index = rest_.get("allOwnedProperties/ " + f.building);
    if (!index.ok()) return index;
    Json entry = records::parse(index.body);
    std::string owner = text(entry, "ownerProperty");
    std::string ownerName = text(entry, "ownerName");
    Json layout = nullptr;
    // The owner becomes part of a path, so one that is no proper key is not looked up, and the
    // layout stays null.
    if (!owner.empty() && cloud::keyProblem(owner).empty()) {
        Answer stored = rest_.get(owner + "/ownedProperties/" + f.building + "/characterPositions");
        if (!stored.ok()) return stored;
        layout = records::parse(stored.body);
        if (layout.is_discarded()) layout = nullptr;
        if (ownerName.empty()) {
            Answer name = rest_.get(owner + "/playerData/displayName");
            Json value = name.ok() ? records::parse(name.body) : Json();
            if (value.is_string()) ownerName = value.get<std::string>();
        }
    }
    copy = Json{{"referee", options_.name},
              {"owner", owner},
              {"ownerName", ownerName},
              {"buildingName", text(entry, "buildingName")},
              {"buildingType", text(entry, "buildingType")},
              {"layout", layout},
              {"layoutProblem", ""},
              {"takenAt", serverTime()}};
    // Said here for whoever looks at the copy; the battle itself falls back to the default layout.
    if (!layout.is_null()) {
        // An exception here is logged and leaves the note empty; the copy is still made.
        try {
            copy["layoutProblem"] = layoutProblem(layoutOf(copy));
        } catch (const std::exception& e) {
            engine::log::errorf("the defence table: {}", e.what());
        }
    }
    Json stored = copy;
    if (marked) stored["judging"] = Json{{"by", mark_}, {"at", serverTime()}};
    return rest_.put("refereeCopies/" + f.uid + "/" + f.claimId, records::dump(stored), etag);
}

// An empty result means that nothing was decided, because the statistics could not be read: no
// verdict may be written from it, and the claim stays undone.
std::optional<Outcome> Referee::judgeAgainst(const ClaimFacts& f, const nlohmann::json& claim, const Json& copy) {
    // A player's own building earns nothing by being won back.
    if (text(copy, "owner") == f.uid) return Outcome{Result::Refused, kNotAccepted};
    Answer g = rest_.get("GameStats");
    if (!g.ok()) {
        complain("reading", "GameStats", g);
        return std::nullopt;
    }
    nlohmann::json stats = nlohmann::json::parse(g.body, nullptr, false);
    if (stats.is_discarded()) return std::nullopt;
    return judge_(claim["replay"], f, stats, layoutOf(copy));
}

// A refusal writes the verdict alone, a loss also a match record, a win all that writeWon() adds;
// each removes the copy in the same patch.
bool Referee::writeVerdict(const ClaimFacts& f, const nlohmann::json& claim, const Json& copy,
                           const Outcome& o) {
    const std::string base = f.uid + "/" + f.claimId;
    if (o.result == Result::Won) return writeWon(f, claim, copy, o);
    Json update{{"refereeCopies/" + base, nullptr}};
    if (o.result == Result::Refused) {
        update["verdicts/" + base] = verdict(Result::Refused, o.reason, "");
        return patchRoot(update);
    }
    InfoMatch loss;
    loss.buildingName = text(copy, "buildingName");
    if (loss.buildingName.empty()) loss.buildingName = text(claim, "buildingName");
    loss.attackerName = f.uid;
    loss.defenderName = text(copy, "owner");
    loss.outcomeMatch = "Verlies";
    Json record = records::toJson(loss, InfoMatch::Form::Loss);
    // This already writes the record under the key; the patch below repeats it beside the verdict
    // that names the key.
    std::optional<std::string> key = reserveMatchKey(record);
    if (!key) return false;
    update["allPlayedMatches/" + *key] = record;
    update["verdicts/" + base] = verdict(Result::Lost, "", *key);
    return patchRoot(update);
}

// The owner is compared first, then come the player's figures, the match key and the ledger, and
// the patch with all the rest is last. The index is read again here, because the copy may be older
// than the latest change of owner.
bool Referee::writeWon(const ClaimFacts& f, const nlohmann::json& claim, const Json& copy, const Outcome& o) {
    const std::string base = f.uid + "/" + f.claimId;
    const std::string owner = text(copy, "owner");
    Answer index = rest_.get("allOwnedProperties/ " + f.building);
    if (!index.ok()) return refused("reading", "allOwnedProperties/ " + f.building, index);
    Json entry = records::parse(index.body);
    if (entry.is_discarded()) return false;
    // The refusal goes back through writeVerdict(), which calls this method for a win only, so the
    // recursion ends there.
    if (text(entry, "ownerProperty") != owner) {
        // The building changed hands while this battle was fought: the win was against a former owner.
        return writeVerdict(f, claim, copy, Outcome{Result::Refused, kTakenFirst});
    }

    std::string name = text(copy, "buildingName"), type = text(copy, "buildingType");
    if (name.empty()) name = text(claim, "buildingName");
    if (type.empty()) type = text(claim, "buildingType");

    Answer figures = rest_.get(f.uid + "/playerData");
    if (!figures.ok()) return refused("reading", f.uid + "/playerData", figures);
    Json player = records::parse(figures.body);
    // A figure below zero counts as zero before the reward is added: -3 hats become kWinHats.
    const std::int64_t hats = std::max<std::int64_t>(number(player, "numberOfHats"), 0) + kWinHats;
    const std::int64_t coins = std::max<std::int64_t>(number(player, "amountCoins"), 0) + kWinCoins;

    InfoMatch win{name, type, f.uid, owner, "Winst", o.timeLeft, o.colts, o.buffBills, o.marlons};
    Json record = records::toJson(win, InfoMatch::Form::Win);
    std::optional<std::string> key = reserveMatchKey(record);
    if (!key) return false;

    // The ledger by if-match: two wins of one player judged at once by two referees both count.
    Json ledger;
    // If both read 4 hats, the first put makes it 4 + kWinHats; the second gets a 412, reads that
    // sum and adds its own reward to it. After eight conflicts the call gives up.
    for (int round = 0;; ++round) {
        if (round == 8) return false;
        Answer l = rest_.getWithEtag("ledgers/" + f.uid);
        if (!l.ok()) return refused("reading", "ledgers/" + f.uid, l);
        ledger = records::parse(l.body);
        if (!ledger.is_object()) ledger = Json::object();
        ledger["hats"] = number(ledger, "hats") + kWinHats;
        ledger["coins"] = number(ledger, "coins") + kWinCoins;
        Answer p = rest_.put("ledgers/" + f.uid, records::dump(ledger), l.etag);
        if (p.ok()) break;
        if (!p.conflict()) return refused("writing", "ledgers/" + f.uid, p);
    }

    Json building = records::toJson(InfoBuilding{f.uid, name, f.building, type, text(player, "displayName")});
    Json won = verdict(Result::Won, "", *key);
    won["hats"] = kWinHats;
    won["coins"] = kWinCoins;
    won["totals"] = Json{{"hats", hats}, {"coins", coins}};
    // Each key is a path from the root, so building, figures, ranking, record and verdict change
    // together: no reader sees the building won and the hats not yet added.
    Json update{{"allOwnedProperties/ " + f.building, building},
                {f.uid + "/ownedProperties/" + f.building, records::toJson(OwnedBuilding{f.building, name, type, false})},
                {"allPlayedMatches/" + *key, record},
                {f.uid + "/playerData/numberOfHats", hats},
                {f.uid + "/playerData/amountCoins", coins},
                {"allUsers/" + f.uid + "/numberOfHats", hats},
                {"allUsers/" + f.uid + "/rankKey", cloud::rankKey(hats, f.uid)},  // the ranking's order
                {"ledgers/" + f.uid + "/hats", ledger["hats"]},
                {"ledgers/" + f.uid + "/coins", ledger["coins"]},
                {"verdicts/" + base, won},
                {"refereeCopies/" + base, nullptr}};
    // The former owner loses the building. If the owner were the player, this null would replace
    // the entry set above.
    if (!owner.empty() && owner != f.uid && cloud::keyProblem(owner).empty())
        update[owner + "/ownedProperties/" + f.building] = nullptr;
    return patchRoot(update);
}

// Returns the key under which the record now stands, or nothing after a failure or 20 lost rounds.
// The stamp is taken once, so later rounds search the same range.
std::optional<std::string> Referee::reserveMatchKey(const Json& record) {
    const std::string stamp = matchStamp(std::time(nullptr));
    // The range runs from the stamp to the stamp followed by a character that sorts after the
    // usual ones, which takes in "<stamp> 2" and its like. The values are JSON strings, hence the
    // quotes inside the encoding.
    const std::string range = "orderBy=" + http::encodeComponent("\"$key\"") + "&startAt=" +
                              http::encodeComponent("\"" + stamp + "\"") + "&endAt=" +
                              http::encodeComponent("\"" + stamp + "\xef\xa3\xbf\"");  // U+F8FF
    for (int round = 0; round < 20; ++round) {
        Answer list = rest_.get("allPlayedMatches", range);
        if (!list.ok()) {
            complain("reading", "allPlayedMatches", list);
            return std::nullopt;
        }
        std::string key = freeMatchKey(stamp, nlohmann::json::parse(list.body, nullptr, false));
        // Create-only: the null value's ETag.
        Answer free = rest_.getWithEtag("allPlayedMatches/" + key);
        if (!free.ok()) {
            complain("reading", "allPlayedMatches/" + key, free);
            return std::nullopt;
        }
        // Taken since the list was read: the next round lists again and counts further.
        if (!records::isNull(free.body)) continue;
        Answer p = rest_.put("allPlayedMatches/" + key, records::dump(record), free.etag);
        if (p.ok()) return key;
        if (!p.conflict()) {
            complain("writing", "allPlayedMatches/" + key, p);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The empty path is the root. A try that got no answer or a 5xx is repeated, up to three tries in
// all; another failing status ends it at once.
bool Referee::patchRoot(const Json& update) {
    // Every value is fixed before the first try, so a second try writes the same.
    for (int round = 0; round < 3; ++round) {
        Answer a = rest_.patch("", records::dump(update));
        if (a.ok()) return true;
        complain("writing", "the verdict", a);
        if (a.error.empty() && a.status < 500) return false;  // refused: trying again changes nothing
    }
    return false;
}

// Grants a collection when kCollectionPeriodMs have passed since the last one in the ledger, and
// otherwise answers early with the time of the next. The put of the ledger decides between claims
// handled at once: whoever loses it reads the ledger again and compares with the new time.
Status Referee::gold(const Key& key, const nlohmann::json& claim) {
    if (!claim.is_object()) {
        goldTracked_.erase(key);
        return Status::Done;
    }
    Tracked& t = goldTracked_[key];
    if (t.done) return Status::Done;
    const std::string base = key.first + "/" + key.second;
    auto opened = claim.find("opened");
    if (opened == claim.end() || !opened->is_number_integer()) {
        engine::log::infof("gold claim {} has no opening time; it is left alone", base);
        t.done = true;
        return Status::Done;
    }
    const std::int64_t at = opened->get<std::int64_t>();
    const std::string uid = key.first;
    for (int round = 0; round < 8; ++round) {
        Answer v = rest_.getWithEtag("goldVerdicts/" + base);
        if (!v.ok()) return failed("reading", "goldVerdicts/" + base, v);
        if (!records::isNull(v.body)) {
            t.done = true;
            return Status::Done;
        }
        Answer l = rest_.getWithEtag("ledgers/" + uid);
        if (!l.ok()) return failed("reading", "ledgers/" + uid, l);
        Json ledger = records::parse(l.body);
        if (!ledger.is_object()) ledger = Json::object();
        // Tells a first collection, which is granted whatever the time, from one recorded at 0,
        // for number() gives 0 for both.
        const bool collected = ledger.contains("lastCollection") && ledger["lastCollection"].is_number();
        const std::int64_t last = number(ledger, "lastCollection");
        if (collected && last == at) {
            // This very claim was just granted by another referee, whose verdict follows its ledger.
            t.done = true;
            return Status::Done;
        }
        // With P for the period and a last collection at 1000, a claim opened at 999 + P is early
        // and told 1000 + P; one opened at 1000 + P is granted. A claim older than the last
        // collection gives a negative difference and is early too.
        if (collected && at - last < kCollectionPeriodMs) {
            Json early{{"result", "early"}, {"gold", 0}, {"next", last + kCollectionPeriodMs}};
            // The verdict's ETag keeps this from replacing one written since it was read.
            Answer p = rest_.put("goldVerdicts/" + base, records::dump(early), v.etag);
            if (p.conflict()) continue;
            if (!p.ok()) return failed("writing", "goldVerdicts/" + base, p);
            t.done = true;
            ++judged_;
            return Status::Done;
        }
        // A shallow read lists the keys without what is under them, which is enough to count the
        // buildings: three give 3 * kGoldPerBuilding, and none, read as null, gives 0.
        Answer owned = rest_.get(uid + "/ownedProperties", "shallow=true");
        if (!owned.ok()) return failed("reading", uid + "/ownedProperties", owned);
        Json buildings = records::parse(owned.body);
        const std::int64_t bars = kGoldPerBuilding * (buildings.is_object() ? std::int64_t(buildings.size()) : 0);
        ledger["gold"] = number(ledger, "gold") + bars;
        ledger["lastCollection"] = at;
        Answer p = rest_.put("ledgers/" + uid, records::dump(ledger), l.etag);
        if (p.conflict()) continue;
        if (!p.ok()) return failed("writing", "ledgers/" + uid, p);
        Answer figure = rest_.get(uid + "/playerData/amountGold");
        Json gold = figure.ok() ? records::parse(figure.body) : Json();
        const std::int64_t had = gold.is_number() ? std::max<std::int64_t>(gold.get<std::int64_t>(), 0) : 0;
        Json update{{"ledgers/" + uid + "/gold", ledger["gold"]},
                    {"ledgers/" + uid + "/lastCollection", at},
                    {uid + "/playerData/amountGold", had + bars},
                    {"goldVerdicts/" + base,
                     Json{{"result", "granted"}, {"gold", bars}, {"next", at + kCollectionPeriodMs}}}};
        if (!patchRoot(update)) return Status::Failed;
        engine::log::infof("gold claim {}: {} bar(s)", base, bars);
        t.done = true;
        ++judged_;
        return Status::Done;
    }
    return Status::Failed;
}

}  // namespace referee
