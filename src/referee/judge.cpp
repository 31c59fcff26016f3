/*
 * Turns a replay and the facts of its claim into an outcome: the fields are compared first, then
 * the battle is run, and its result counts only if the run had no problem and fought the layout
 * the replay names.
 */
#include "referee/judge.hpp"

#include "platform/engine/log.hpp"
#include "replay/Judge.hpp"
#include "replay/Replay.hpp"

namespace referee {

namespace {

// The log gets the exact cause, the outcome only the general reason.
Outcome refused(const std::string& why, const char* reason) {
    engine::log::infof("replay refused: {}", why);
    return Outcome{Result::Refused, reason};
}

}  // namespace

Outcome judgeReplay(const nlohmann::json& json, const ClaimFacts& claim, const nlohmann::json& gameStats,
                    const std::vector<CharacterPosition>& layout) {
    std::string error;
    std::optional<replay::Replay> r = replay::parse(json, &error);  // reads a replay without "cards" too
    if (!r) return refused("it does not read: " + error, kNotAccepted);
    if (r->version != replay::kSimulationVersion)
        return refused("version \"" + r->version + "\"", kOtherVersion);
    // A replay of another battle (another claim, building or opening, so another hand) proves nothing.
    if (r->claim != claim.claimId || r->building != claim.building || r->opened != claim.opened)
        return refused("it belongs to another claim", kNotAccepted);
    if (r->gameStats != replay::gameStatsHash(gameStats))
        return refused("fought with other unit statistics", kNotAccepted);

    replay::Result run = replay::judge(*r, gameStats, layout);
    if (!run.problem.empty()) return refused(run.problem, kNotAccepted);
    // Known only now, as the run itself tells which layout it fought.
    if (r->layout != run.layoutFought) return refused("fought against another layout", kNotAccepted);

    Outcome o;
    // A give-up makes a loss even of a run that ends in a win; the figures below are filled in for
    // both.
    o.result = run.won && !r->giveUp ? Result::Won : Result::Lost;
    o.timeLeft = run.timeLeft;
    o.colts = run.colts;
    o.buffBills = run.buffBills;
    o.marlons = run.marlons;
    return o;
}

}  // namespace referee
