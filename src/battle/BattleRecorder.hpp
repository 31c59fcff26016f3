#pragma once
// The battle's record: what the referee needs to play the battle again. One in the battle scene,
// beside its hand of cards and the defence's placement.
//
// The replay's form (JSON, a few hundred bytes; replay::toJson writes it, replay::parse reads it):
//   {"v": "wijk-battle 1",                 the game version that played it (kSimulationVersion)
//    "claim": "<claimId>",                 the claim the battle opened
//    "building": "<building ID>",
//    "opened": 1799999999999,              the claim's server time, ms since the epoch
//    "gameStats": "0123456789abcdef",      gameStatsHash of the unit balance fought with
//    "layout": "0123456789abcdef",         layoutHash of the defence fought
//    "cards": [[120, 2, 1.25, -3.5], ...], every card let go over the field, in order:
//                                          [step, hand slot 0..3, world x, world z of the drop]
//                                          (one that was not affordable too: it places nothing)
//    "giveUp": 5000,                       [opt] the step in which the player gave up
//    "end": 5400}                          the step on which the battle ended (won, lost or given up)
// Steps are battle steps of kFixedStep: step 0 is the step in which the defence was placed (the battle
// begins), and an input of step s happened in the input phase of step s. Limits: at most kMaxCards
// cards, steps non-decreasing, every step <= end, end <= kMaxEndStep, drop points finite, no other
// members. The version, the limits and the hashes are in replay/Replay.hpp.
//
// Steps. The battle begins in the step in which the defence is placed (battle step 0); the battle's
// clock, its elixir and card placement run from the step after it (running()), so the battle is the
// same however long the defence took to arrive. Each card let go over the field while the battle runs
// is recorded with the step in whose input phase it came, its hand slot and drop point, affordable or
// not; a give-up and the end step too. Once the battle has ended, finishedSTATIC holds the replay.
//
// Randomness. What the battle draws (the cards' units, the card manager's deal) comes from
// generators of the battle's own, seeded when the scene is built from claimIdSTATIC and openedSTATIC
// (replay::battleSeed); sound and effects keep engine::Random::global(). With no claim set (a battle
// without a cloud claim) the seed comes from the global generator, with a log line.

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/random.hpp"
#include "replay/Replay.hpp"

class DragGameObject;
class SpawningDefence;
class UIScript;

class BattleRecorder : public engine::Component {
public:
    static inline engine::Handle<BattleRecorder> instance;       // the battle scene's recorder
    static inline std::string claimIdSTATIC;                     // set by the client before the battle loads
    static inline std::int64_t openedSTATIC = 0;                 // the claim's server time, ms
    static inline std::optional<nlohmann::json> finishedSTATIC;  // the replay once the battle has ended

    std::array<engine::Handle<DragGameObject>, 4> hand;  // the hand's cards by slot 0..3
    engine::Handle<SpawningDefence> defence;             // places the defence fought
    engine::Handle<UIScript> ui;                         // decides the battle
    engine::Handle<engine::GameObject> giveUpControl;    // [opt] shown while the battle runs

    // The battle's generators: the cards' units, and the card manager's deal (a stream of its own, so
    // a deal that takes a few more frames never shifts the cards' draws).
    static engine::Random& cardRandom();
    static engine::Random& dealRandom();

    // The battle step of the step running now: -1 until the battle has begun.
    static int step();
    // The battle runs: from the step after the one in which it began. With no recorder (a part of the
    // battle on its own, in tests) as soon as a layout is placed.
    static bool running();

    void awake() override;
    void update() override;
    void lateUpdate() override;
    void onDestroy() override;

    // Records a card of hand slot `slot` let go over the field at world (x, z) while the battle runs.
    // False for a second card in one step (one pointer lets go of one card a step) and once the record
    // holds replay::kMaxCards cards: the card then places nothing, as it would not in the referee's run.
    bool cardLetGo(int slot, float x, float z);
    // The "Give up" control: the battle ends at once as a loss, and the give-up is recorded.
    void GiveUp();

    int slotOf(const DragGameObject& card) const;  // -1 when not in the hand
    const std::vector<replay::Card>& cards() const { return cards_; }
    const std::vector<CharacterPosition>& layoutFought() const { return fought_; }
    std::optional<int> endStep() const { return end_; }
    std::optional<int> giveUpStep() const { return giveUp_; }
    replay::Replay record() const;  // the replay as it stands

private:
    void notice();  // sees the battle begin and end
    std::optional<std::uint64_t> beganFrame_;
    std::vector<replay::Card> cards_;
    std::vector<CharacterPosition> fought_;
    std::optional<int> giveUp_, end_;
    std::string gameStats_;
    bool fullLogged_ = false;
};
