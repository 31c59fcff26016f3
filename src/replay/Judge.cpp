/*
 * Plays a recorded battle again in a fresh engine and reports whether it was won, with its end
 * step, clock, defenders and layout hash. judge fills the battle's shared fields, loads the scene
 * and steps it at the fixed step, while an input callback feeds in the recorded cards and give-up.
 * The battle keeps its state in statics, so these are reset before and after each run, and two
 * judgements must not overlap in one process.
 */
#include "replay/Judge.hpp"

#include <cmath>

#include "battle/BattleRecorder.hpp"
#include "battle/DragGameObject.hpp"
#include "battle/Elixir_Manager.hpp"
#include "battle/Kaarten_ManagerDYN.hpp"
#include "battle/Spawner.hpp"
#include "battle/SpawningDefence.hpp"
#include "battle/UIScript.hpp"
#include "content/BattleScene.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/fixed_step.hpp"
#include "platform/engine/input.hpp"
#include "state/GameData.hpp"
#include "state/GlobalVariablesState.hpp"

namespace replay {

// Adding 0.5 rounds to the nearest step: a float product of 299.99997 would otherwise be cut to
// 299 instead of 300.
static_assert(kClockSteps ==
                  static_cast<int>((UIScript::kOpeningSeconds + content::kBattleSeconds) * 60 + 0.5f),
              "the replay's clock limit follows the battle's clock");

namespace {

// Steps the defence may take to be placed (it is given, so it comes in the first steps).
constexpr int kBeginSteps = 120;

// Every shared field the battle reads, at its start value; the battle's own are set by its scene.
void resetShared() {
    engine::Input::reset();
    engine::Time::timeScale = 1;
    Spawner::instance = nullptr;
    UIScript::instance = nullptr;
    UIScript::timeInSecondsSTATIC = 0;
    Kaarten_ManagerDYN::begin = 0;
    Elixir_Manager::elixirs = 0;
    BattleRecorder::instance = nullptr;
    BattleRecorder::claimIdSTATIC.clear();
    BattleRecorder::openedSTATIC = 0;
    BattleRecorder::finishedSTATIC.reset();
    // A layout left here would still be set when the next battle starts.
    SpawningDefence::providedLayout.reset();
    SpawningDefence::layoutPlacedSTATIC = false;
    SpawningDefence::layoutFailureSTATIC.clear();
    SpawningDefence::coltCountSTATIC = SpawningDefence::buffBillCountSTATIC =
        SpawningDefence::marlonCountSTATIC = 0;
}

}  // namespace

void useBalance(const GameDataFireBase& record) {
    // Set on each call, so a judgement does not depend on levels left over in the process.
    GameDataStats::lvDon = GameDataStats::lvMarlonSquad = GameDataStats::lvBuffBill =
        GameDataStats::lvBlackHatGuy = 1;
    engine::GameObject& holder = engine::createObject("Balance");
    auto& data = holder.addComponent<GameData>();
    data.gameDataFireBase = record;
    // Called by hand, because the holder is destroyed before the engine would run it.
    data.update();
    engine::destroy(&holder);  // before it ever starts: it would read the cloud
}

Result judge(const Replay& replay, const nlohmann::json& gameStats,
             const std::vector<CharacterPosition>& storedLayout) {
    Result result;
    // Checked before any shared field is touched, so this early return leaves the process as it
    // was.
    auto balance = balanceOf(gameStats);
    if (!balance) {
        result.problem = "the unit balance is not a GameStats record";
        return result;
    }
    resetShared();
    // These must follow resetShared, which clears the same fields.
    BattleRecorder::claimIdSTATIC = replay.claim;
    BattleRecorder::openedSTATIC = replay.opened;
    SpawningDefence::providedLayout = storedLayout;
    // resetShared does not cover this field, so its value is saved here and put back at the end.
    const std::string building = GlobalVariablesState::buildingIDattack;
    GlobalVariablesState::buildingIDattack = replay.building;
    {
        // The inner block destroys the engine before the second resetShared, so anything its
        // teardown leaves in the shared fields is cleared too.
        engine::Engine engine;
        useBalance(*balance);
        std::size_t next = 0;
        // The replay's inputs, in the input phase of their step, as the pointer's would be.
        engine.addInputStep([&] {
            BattleRecorder* r = BattleRecorder::instance.get();
            int step = BattleRecorder::step();
            // Until the battle's step count begins, no input is used up.
            if (!r || step < 0) return;
            // Comparing with <= still catches a step that was passed over, and the giveUpStep
            // check keeps it to one give-up. It comes before the cards of the same step.
            if (replay.giveUp && *replay.giveUp <= step && !r->giveUpStep()) r->GiveUp();
            // Relies on cards being in step order, as a later one at the front holds back those
            // behind it. With steps 10, 10 and 25, both first cards are played at step 10 and next
            // stays at 2 until step 25.
            for (; next < replay.cards.size() && replay.cards[next].step <= step; ++next) {
                const Card& c = replay.cards[next];
                // An empty slot uses up the recorded card without effect; only a letGo that
                // succeeds is counted.
                if (DragGameObject* card = r->hand[static_cast<std::size_t>(c.slot)].get())
                    result.cardsPlaced += card->letGo(c.x, c.z) ? 1 : 0;
            }
        });
        engine.scenes().add("Aanval30", [](engine::Scene& s) { content::buildBattleScene(s); });
        engine.scenes().loadNow("Aanval30", engine::LoadMode::Single);
        int steps = 0;
        // Bounds the loop, so a battle that never reaches an end still stops; it then counts as
        // not won.
        const int limit = kBeginSteps + kMaxEndStep;
        UIScript* ui = nullptr;
        for (; steps < limit; ++steps) {
            engine.step(engine::kFixedStep);
            ui = UIScript::instance.get();
            if (ui && (ui->won() || ui->lost())) break;
            if (steps >= kBeginSteps && BattleRecorder::step() < 0) break;  // never began
        }
        // The results are read while the engine, and with it the scene, still exists.
        BattleRecorder* r = BattleRecorder::instance.get();
        if (!r || BattleRecorder::step() < 0) {
            result.problem = "the battle did not begin";
        } else {
            result.won = ui && ui->won() && !ui->givenUp();
            // Without a recorded end step, the step reached so far is used.
            result.endStep = r->endStep().value_or(BattleRecorder::step());
            result.timeLeft = ui ? ui->timeInSeconds : 0;
            for (const CharacterPosition& p : r->layoutFought()) {
                // Each comparison adds 0 or 1: sets 0, 0 and 2 give two colts and one marlon.
                // Other sets are not counted but still enter the hash.
                result.colts += p.characterSet == 0;
                result.buffBills += p.characterSet == 1;
                result.marlons += p.characterSet == 2;
            }
            result.layoutFought = layoutHash(r->layoutFought());
        }
    }
    resetShared();
    GlobalVariablesState::buildingIDattack = building;
    return result;
}

}  // namespace replay
