#pragma once
// The cloud's judgement of a finished battle. The battle's claim ("claims/<player>/<claim id>") gets
// its replay ("claims/<player>/<claim id>/replay"); the referee plays the battle again and writes its
// verdict to "verdicts/<player>/<claim id>":
//   {"result": "won" | "lost" | "refused", "reason": text for the player or "", "hats": 30,
//    "coins": 100, "totals": {"hats": H, "coins": C}, "matchKey": ..., "judgedAt": ms,
//    "by": "referee" | "client"}
// The device asks for that verdict again and again on the wall clock (waitForVerdict, a CloudWait),
// for a few seconds; once a verdict is read the claim is removed; the verdict and the match record
// stay.
//
// Where no referee runs, the client may judge the battle itself, if the cloud lets it: the verdict it
// writes then says by "client", so a referee that starts later sees the claim judged. Match records
// never overwrite one another: a record goes under "yyyy-MM-dd HH:mm:ss" of its moment and, when that
// key is taken, under the same stamp with " 2", " 3", ... (matchKeyWithSuffix, writeMatchRecord).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "cloud/record_json.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/ui_controls.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "startup/CloudClaim.hpp"

namespace outcome {

struct Verdict {
    std::string result;  // "won", "lost" or "refused"
    std::string reason;  // shown to the player as it stands; "" when there is none
    int hats = 0, coins = 0;
    std::optional<int> totalHats, totalCoins;  // the player's figures once the reward is in
    std::string matchKey, by;

    bool won() const { return result == "won"; }
};

// A verdict read from the cloud; none for null or for something that is no verdict.
std::optional<Verdict> parseVerdict(const records::Json& value);

// The key of the n-th record made in one second (n from 1): the stamp, then "stamp 2", "stamp 3"...
std::string matchKeyWithSuffix(const std::string& stamp, int n);
constexpr int kMaxMatchSuffix = 100;  // more records in one second than this are not kept

// Writes record under the first free key of stamp's series, never over another record; done(key)
// once stored, failed(error) when the cloud refuses it (or every key of the series is taken).
void writeMatchRecord(const std::string& base, const std::string& stamp, const records::Json& record,
                      std::function<void(const std::string& key)> done,
                      std::function<void(const std::string& error)> failed);

// A refusal by the cloud's rules (as opposed to a network failure, which is worth trying again).
bool isRefusal(const std::string& error);

// Paths of a claim and its verdict, below the base address.
std::string claimPath(const std::string& player, const std::string& claimId);
std::string verdictPath(const std::string& player, const std::string& claimId);

// Adds the replay to the player's claim ("claims/<player>/<claim id>/replay"), once: a write refused
// because an earlier attempt already stored this very replay counts as stored.
void sendReplay(const std::string& base, const std::string& player, const std::string& claimId,
                const records::Json& replay, std::function<void()> stored,
                std::function<void(const std::string& error)> failed);

// Asks for the verdict of the player's claim until it comes (onVerdict, and the claim is removed) or
// the wait's time is up (onNone). base ends with "/".
void waitForVerdict(CloudWait& wait, const std::string& base, const std::string& player,
                    const std::string& claimId, std::function<void(const Verdict&)> onVerdict,
                    std::function<void()> onNone);

}  // namespace outcome

// A line on the battle's loading screen (or, without one, on a canvas of its own) that says what the
// outcome is waiting for or what came of it, with a control back to the hub when one is given.
class OutcomeMessage : public engine::Component {
public:
    engine::Handle<engine::Text> text;
    engine::Handle<engine::Button> back;

    void say(const std::string& message);
    void offerBack(const std::string& caption, std::function<void()> onBack);

    static constexpr const char* kTextName = "OutcomeText";
    static constexpr const char* kBackName = "OutcomeBackButton";
    static constexpr const char* kWaitText = "The cloud is checking the battle...";

private:
    void make();
};
