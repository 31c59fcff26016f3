// The referee's judgement of real replays: a win only for a battle its own run wins, with the balance
// the cloud holds, against the copy's layout; every other replay is a loss or refused with the
// sentence the player is shown.

#include <functional>

#include "referee/judge.hpp"
#include "replays.hpp"

namespace refereetest {
namespace {

using referee::Result;

// Used both to record the win and as the stored layout given to judgeReplay; a win needs the two
// to agree.
const std::vector<CharacterPosition> kStored = {{1.5f, -2.0f, 0}, {-1.0f, 3.0f, 2}};
constexpr std::int64_t kOpened = 1'790'000'000'000;

// Every case starts from the same recorded win and edits the replay or the statistics before
// judging, so a changed result comes from that edit.
TEST(JudgeReplay, should_win_only_an_honest_win_and_say_why_every_other_replay_is_not_one) {
    const nlohmann::json stats = shippedGameStats();
    const replay::Replay won = wonReplay("c1", "w1", kOpened, stats, kStored);
    const referee::ClaimFacts claim{"att", "c1", "w1", kOpened};
    // An empty change leaves the recorded win as it is. The reason is compared exactly, and is
    // empty for wins and losses alike.
    struct Case {
        const char* name;
        std::function<void(nlohmann::json& replay, nlohmann::json& gameStats)> change;
        Result result;
        const char* reason;
    };
    // The rows separate a loss from a refusal: giving up or playing no card is a valid battle that
    // was not won, while a replay that is malformed or does not match the claim, the version, the
    // statistics or the layout is refused. The statistics row edits the judge's side instead of
    // the replay, adding 1 to a single value, which must be enough to break the match.
    const std::vector<Case> cases{
        {"an honest win", {}, Result::Won, ""},
        {"malformed", [](auto& r, auto&) { r["cards"] = "all of them"; }, Result::Refused, referee::kNotAccepted},
        {"not JSON of a replay", [](auto& r, auto&) { r = 5; }, Result::Refused, referee::kNotAccepted},
        {"a give-up claimed as a win", [&](auto& r, auto&) { r["giveUp"] = won.end; }, Result::Lost, ""},
        {"given up early, the same cards after it", [](auto& r, auto&) { r["giveUp"] = 100; }, Result::Lost, ""},
        {"another version", [](auto& r, auto&) { r["v"] = "wijk-battle 0"; }, Result::Refused, referee::kOtherVersion},
        {"other unit statistics", [](auto&, auto& s) { s["lv1hpDon"] = s["lv1hpDon"].template get<int>() + 1; }, Result::Refused,
         referee::kNotAccepted},
        {"a GameStats hash of its own", [](auto& r, auto&) { r["gameStats"] = "0123456789abcdef"; }, Result::Refused,
         referee::kNotAccepted},
        {"the layout hash of a made-up layout",
         [](auto& r, auto&) { r["layout"] = replay::layoutHash({{0.0f, 0.0f, 0}}); }, Result::Refused,
         referee::kNotAccepted},
        {"another claim's battle", [](auto& r, auto&) { r["claim"] = "c0"; }, Result::Refused, referee::kNotAccepted},
        {"another building", [](auto& r, auto&) { r["building"] = "w2"; }, Result::Refused, referee::kNotAccepted},
        {"another opening", [](auto& r, auto&) { r["opened"] = kOpened + 1; }, Result::Refused, referee::kNotAccepted},
        {"no card played", [](auto& r, auto&) { r["cards"] = nlohmann::json::array(); r["end"] = replay::kClockSteps; },
         Result::Lost, ""},
        {"no card played, as the cloud keeps it (no empty list)",
         [](auto& r, auto&) { r.erase("cards"); r["end"] = replay::kClockSteps; }, Result::Lost, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh copies for each case, since change edits them in place and would otherwise carry
        // over into the next row.
        nlohmann::json r = replay::toJson(won), s = stats;
        if (c.change) c.change(r, s);
        referee::Outcome o = referee::judgeReplay(r, claim, s, kStored);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.reason, c.reason);
        // The time left and the counts are checked for a win only; this battle gives 1, 0 and 1.
        if (c.result == Result::Won) {
            EXPECT_GT(o.timeLeft, 0);
            EXPECT_EQ(o.colts, 1);
            EXPECT_EQ(o.buffBills, 0);
            EXPECT_EQ(o.marlons, 1);
        }
    }
    // The same win against another stored layout than the one it was fought against is refused.
    EXPECT_EQ(referee::judgeReplay(replay::toJson(won), claim, stats, {{0.5f, 1.0f, 1}}).reason, referee::kNotAccepted);
}

}  // namespace
}  // namespace refereetest
