#pragma once
// The referee: judges the battles players claim and the gold they ask for, and writes what they
// earned. It holds the admin credential, so it is the only writer of the building index, the match
// records and the ledgers (the most a player's own figures may show).
//
// A battle claim (claims/<uid>/<claimId>) is handled in two moments:
// 1. When it opens, the referee takes it: a create-only conditional PUT of refereeCopies/<uid>/<claimId>
//    holding the building's owner (by the index) and that owner's stored layout. The battle is judged
//    against this copy, so whatever the owner stores later does not change the fight. A 412 means
//    another referee took it.
// 2. When its replay comes, the referee that holds the copy plays the battle again and writes the
//    verdict with everything it grants in one multi-path PATCH, removing the copy. A copy whose
//    referee stays silent for takeOver after the replay (or after the copy last changed) is taken
//    over by if-match on its ETag. Before the PATCH the copy is marked by if-match once more, with a
//    mark of this Referee's own, so of two referees (even of one name) only one writes: judging twice
//    does no harm.
//
// A gold claim (goldClaims/<uid>/<id> with the cloud's "opened" time) is granted 3 gold bars per
// owned building when the ledger's last collection is missing or at least 24 hours older; else it is
// answered "early" with the time the next collection is due.
//
// Not thread-safe: one Referee runs on one thread (the battle's simulation is per process).

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cloud/record_json.hpp"
#include "referee/mirror.hpp"
#include "referee/rest.hpp"

namespace referee {

// The sentences a refused player is shown.
inline constexpr const char* kTakenFirst = "Someone else took this building first";
inline constexpr const char* kNotAccepted = "The cloud did not accept this win";
inline constexpr const char* kOtherVersion = "This battle was played with another version of the game";

inline constexpr int kWinHats = 30;
inline constexpr int kWinCoins = 100;
inline constexpr int kGoldPerBuilding = 3;
inline constexpr std::int64_t kCollectionPeriodMs = 24LL * 60 * 60 * 1000;

enum class Result { Won, Lost, Refused };
const char* resultName(Result result);  // "won", "lost", "refused"

// What the referee's own run of a battle says.
struct Outcome {
    Result result = Result::Refused;
    std::string reason;  // for Refused: one of the sentences above
    float timeLeft = 0;  // battle clock at the end [seconds]
    int colts = 0, buffBills = 0, marlons = 0;  // defenders placed, per kind
};

// The claim as the player opened it.
struct ClaimFacts {
    std::string uid, claimId, building;
    std::int64_t opened = 0;  // the cloud's time of the opening [ms since the epoch]
};

// Plays the battle of replay again against layout (the copy's, in stored order) and decides.
using JudgeFn = std::function<Outcome(const nlohmann::json& replay, const ClaimFacts& claim,
                                      const nlohmann::json& gameStats,
                                      const std::vector<CharacterPosition>& layout)>;

struct RefereeOptions {
    std::string name = "referee";                // written into the copies it takes
    std::chrono::milliseconds takeOver{30'000};  // silence after which another's copy is taken over
};

// What became of a claim after one look at it.
enum class Status {
    Open,     // no replay yet; the copy is held (by this referee or another)
    Waiting,  // another referee holds the copy: look again at retryAt()
    Done,     // judged (by anyone), or gone
    Failed,   // the cloud did not answer as it should: look again later
};

class Referee {
public:
    Referee(Rest& rest, JudgeFn judge, RefereeOptions options);

    // Looks at claims/<key> whose current value is claim (null: it is gone) and does what is due.
    Status battle(const Key& key, const nlohmann::json& claim);
    // The same for goldClaims/<key>.
    Status gold(const Key& key, const nlohmann::json& claim);

    // When the claim that battle() left Waiting should be looked at again.
    std::chrono::steady_clock::time_point retryAt(const Key& key) const;

    int judged() const { return judged_; }  // verdicts written by this referee

private:
    struct Tracked {
        bool copyHeld = false;  // a copy exists (anyone's)
        bool done = false;
        std::string lastEtag;  // of the copy, when it was last seen
        std::chrono::steady_clock::time_point quietSince{};  // the replay came, or the copy last changed
        bool replaySeen = false;
    };

    std::optional<ClaimFacts> facts(const Key& key, const nlohmann::json& claim) const;
    // Makes the copy (into copy) and writes it create-only; marked: with this Referee's mark.
    Answer takeCopy(const ClaimFacts& facts, const std::string& etag, bool marked, records::Json& copy);
    Status judgedNow(Tracked& t, const std::string& base, const Outcome& o);
    bool writeVerdict(const ClaimFacts& facts, const nlohmann::json& claim, const records::Json& copy,
                      const Outcome& outcome);
    bool writeWon(const ClaimFacts& facts, const nlohmann::json& claim, const records::Json& copy,
                  const Outcome& outcome);
    std::optional<std::string> reserveMatchKey(const records::Json& record);
    std::optional<Outcome> judgeAgainst(const ClaimFacts& facts, const nlohmann::json& claim,
                                        const records::Json& copy);
    bool patchRoot(const records::Json& update);

    Rest& rest_;
    JudgeFn judge_;
    RefereeOptions options_;
    std::string mark_;  // this object's own: written into a copy just before its verdict
    std::map<Key, Tracked> tracked_;  // battle claims
    std::map<Key, Tracked> goldTracked_;
    int judged_ = 0;
};

// "yyyy-MM-dd HH:mm:ss" of when in local time: the key of a match record.
std::string matchStamp(std::time_t when);
// The first of stamp, "stamp 2", "stamp 3", ... that taken does not hold.
std::string freeMatchKey(const std::string& stamp, const nlohmann::json& taken);

// The layout of a copy (characterPositions as stored) in stored order; unreadable entries left out.
std::vector<CharacterPosition> layoutOf(const records::Json& copy);

}  // namespace referee
