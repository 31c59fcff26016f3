/*
 * Checks a battle record strictly on the way in, writes it back out as JSON, and computes the
 * hashes and the seed that tie it to its battle. parse() fills a local Replay and hands it over
 * only when the last check has passed, so a caller never sees a half-read one. The hashes and the
 * seed all go through fnv1a64() over a text built the same way each time, so changing such a text
 * changes its result. The functions keep no state between calls.
 */
#include "replay/Replay.hpp"

#include <fmt/format.h>

#include <cmath>
#include <set>

#include "cloud/record_json.hpp"

namespace replay {

namespace {

// Upper-case digits are refused because hex16() writes lower case only, so one hash has one
// spelling.
bool isHash(const nlohmann::json& j) {
    if (!j.is_string()) return false;
    const std::string& s = j.get_ref<const std::string&>();
    if (s.size() != 16) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// A number written with a fraction, such as 2.0, is a float to the JSON library and gives none,
// even though its value is whole.
std::optional<std::int64_t> integer(const nlohmann::json& j) {
    if (j.is_number_integer()) return j.get<std::int64_t>();
    if (j.is_number_unsigned() && j.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
        return static_cast<std::int64_t>(j.get<std::uint64_t>());
    return std::nullopt;
}

// The range is checked on the 64-bit value, before the cast to int could cut it. kMaxEndStep is
// 129 * 60 + 60 = 7800, so 7800 passes and 7801 gives none.
std::optional<int> step(const nlohmann::json& j) {
    auto v = integer(j);
    if (!v || *v < 0 || *v > kMaxEndStep) return std::nullopt;
    return static_cast<int>(*v);
}

// The limit is tested on the double: 1e300 is finite there but does not fit a float. Both 1e6 and
// -1e6 still pass.
std::optional<float> finite(const nlohmann::json& j) {
    if (!j.is_number()) return std::nullopt;
    double d = j.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 1e6) return std::nullopt;
    return static_cast<float>(d);
}

}  // namespace

// Stops at the first failed check and writes *error only then; on success *error keeps what it
// held. "end" has to be read before "giveUp" and "cards", since both are checked against r.end.
std::optional<Replay> parse(const nlohmann::json& json, std::string* error) {
    auto fail = [error](std::string why) -> std::optional<Replay> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (!json.is_object()) return fail("the replay is not an object");
    static const std::set<std::string> kMembers = {"v",      "claim", "building", "opened", "gameStats",
                                                   "layout", "cards", "giveUp",   "end"};
    for (const auto& [key, value] : json.items())
        if (!kMembers.count(key)) return fail(fmt::format("unknown member \"{}\"", key));
    Replay r;
    auto text = [&](const char* name, std::string& out) {
        auto it = json.find(name);
        if (it == json.end() || !it->is_string()) return false;
        out = it->get<std::string>();
        return true;
    };
    if (!text("v", r.version)) return fail("\"v\" is missing or not a text");
    if (!text("claim", r.claim) || r.claim.empty()) return fail("\"claim\" is missing or empty");
    if (!text("building", r.building) || r.building.empty()) return fail("\"building\" is missing or empty");
    auto opened = json.find("opened");
    auto openedMs = opened != json.end() ? integer(*opened) : std::nullopt;
    if (!openedMs || *openedMs < 0) return fail("\"opened\" is missing or not a time in ms");
    r.opened = *openedMs;
    // Each name is paired with the address of its field in r, so the write through out fills
    // r.gameStats first and r.layout second.
    for (auto [name, out] : {std::pair{"gameStats", &r.gameStats}, std::pair{"layout", &r.layout}}) {
        auto it = json.find(name);
        if (it == json.end() || !isHash(*it))
            return fail(fmt::format("\"{}\" is not a hash of 16 hex digits", name));
        *out = it->get<std::string>();
    }
    auto end = json.find("end");
    auto endStep = end != json.end() ? step(*end) : std::nullopt;
    if (!endStep) return fail(fmt::format("\"end\" is missing or not a step from 0 to {}", kMaxEndStep));
    r.end = *endStep;
    if (auto g = json.find("giveUp"); g != json.end()) {
        auto s = step(*g);
        if (!s || *s > r.end) return fail("\"giveUp\" is not a step up to \"end\"");
        r.giveUp = *s;
    }
    // A battle in which no card was let go: the cloud's tree keeps no empty list, so a replay read
    // back from it has no "cards" at all.
    static const nlohmann::json kNoCards = nlohmann::json::array();
    auto found = json.find("cards");
    const nlohmann::json* cards = found == json.end() ? &kNoCards : &*found;
    if (!cards->is_array()) return fail("\"cards\" is not a list");
    if (cards->size() > kMaxCards) return fail(fmt::format("more than {} cards", kMaxCards));
    int last = 0;
    // Steps may repeat but not fall: 5, 5, 9 passes, while 5, 4 fails at card 1, the index
    // counting from 0.
    for (std::size_t i = 0; i < cards->size(); ++i) {
        const auto& c = (*cards)[i];
        if (!c.is_array() || c.size() != 4) return fail(fmt::format("card {} is not [step, slot, x, z]", i));
        auto s = step(c[0]);
        auto slot = integer(c[1]);
        auto x = finite(c[2]), z = finite(c[3]);
        if (!s || *s > r.end) return fail(fmt::format("card {}: the step is not from 0 to \"end\"", i));
        if (*s < last) return fail(fmt::format("card {}: its step comes before the card before it", i));
        if (!slot || *slot < 0 || *slot > 3)
            return fail(fmt::format("card {}: the hand slot is not 0 to 3", i));
        if (!x || !z) return fail(fmt::format("card {}: the drop point is not a finite number", i));
        last = *s;
        r.cards.push_back(Card{*s, static_cast<int>(*slot), *x, *z});
    }
    return r;
}

nlohmann::json toJson(const Replay& r) {
    nlohmann::json cards = nlohmann::json::array();
    for (const Card& c : r.cards)
        cards.push_back({c.step, c.slot, records::jsonFloat(c.x), records::jsonFloat(c.z)});
    nlohmann::json j = {
        {"v", r.version},           {"claim", r.claim},   {"building", r.building},    {"opened", r.opened},
        {"gameStats", r.gameStats}, {"layout", r.layout}, {"cards", std::move(cards)}, {"end", r.end}};
    // Left out when there was no give-up: parse() takes a missing "giveUp" as none but refuses a
    // null one.
    if (r.giveUp) j["giveUp"] = *r.giveUp;
    return j;
}

std::uint64_t fnv1a64(const std::string& text) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    // The bytes are read as unsigned: a signed char above 127 would be sign-extended and flip the
    // upper bits of h, giving other hashes on platforms where char is signed. The multiplication
    // wraps modulo 2^64, as unsigned arithmetic does.
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    return h;
}

// Padded with zeros to the 16 digits isHash() asks for: 255 becomes 00000000000000ff.
std::string hex16(std::uint64_t value) {
    return fmt::format("{:016x}", value);
}

// Claim "a" opened at 12 hashes the text "a:12". Both sides need the same id and the same
// millisecond, as one digit more or less gives an unrelated seed.
std::uint64_t battleSeed(const std::string& claimId, std::int64_t openedMs) {
    std::uint64_t z = fnv1a64(claimId + ":" + std::to_string(openedMs)) + 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::optional<GameDataFireBase> balanceOf(const nlohmann::json& gameStats) {
    if (!gameStats.is_object()) return std::nullopt;
    // A new record starts from the process's shared statistics: start from zeros instead.
    GameDataFireBase record;
    // The member names come from writing the record itself, so a statistic added to that form is
    // zeroed here without a second list to maintain.
    records::Json zeros = records::toJson(record);
    for (auto& [key, value] : zeros.items()) value = 0;
    records::readInto(zeros, record);
    if (!records::readInto(records::Json(gameStats), record)) return std::nullopt;
    return record;
}

// Going through the record drops the members it does not know, so adding one to gameStats leaves
// the hash unchanged. In the fallback for JSON that is no such record, every member counts.
std::string gameStatsHash(const nlohmann::json& gameStats) {
    auto record = balanceOf(gameStats);
    if (!record) return hex16(fnv1a64(gameStats.dump()));
    // Written again as plain (sorted) JSON.
    nlohmann::json canonical = nlohmann::json::parse(records::dump(records::toJson(*record)));
    return hex16(fnv1a64(canonical.dump()));
}

// A defender with code 7 at x 1.5, z -2 adds "7:1.500:-2.000;". The order counts, so the same
// defenders listed differently hash differently, while positions that round to the same three
// decimals hash alike.
std::string layoutHash(const std::vector<CharacterPosition>& fought) {
    std::string text;
    for (const CharacterPosition& p : fought)
        text += fmt::format("{}:{:.3f}:{:.3f};", p.characterSet, p.positionX, p.positionZ);
    return hex16(fnv1a64(text));
}

}  // namespace replay
