// Battle journeys: attack a demo rival's building from the hub and win it by playing cards until the
// Don falls, lose it by playing none until the clock runs out, or give it up; all go back to the hub.
#include "app/journeys_battle.hpp"

#include <memory>
#include <string>

#include "app/journey_steps.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/input_driver.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "state/GameDataStats.hpp"
#include "state/GlobalVariablesState.hpp"

namespace app {

namespace {

using engine::InputDriver;
using G = GlobalVariablesState;

constexpr double kBattleSeconds = 142;  // the battle clock (2:07) and the opening, with room

// Hub to battle: the balance record is in, then the first listed rival's building is attacked.
void enterBattle(std::vector<BotStep>& steps) {
    startUp(steps);
    waitForBalance(steps);
    attackListedRival(steps);
    steps.push_back({"the opening text plays", {}, [] { return shown("OpeningText/Line1"); }, 2});
    steps.push_back({"the hand is dealt",
                     {},
                     [] {
                         for (const char* card : {"Card1", "Card2", "Card3", "Card4"})
                             if (!shown(std::string(card) + "/Cost")) return false;
                         return shown("NextCard");
                     },
                     2});
}

// Back to the hub through the panel's control, at normal speed.
void leaveBattle(std::vector<BotStep>& steps, const char* control) {
    steps.push_back({std::string("press ") + control, [control] { InputDriver::tap(control); },
                     [] { return shown("HubCanvas") && !shown("BattleCanvas") && !G::InAttack; },
                     kJudgedLimit});
    steps.push_back(check("the hub runs at normal speed", [] { return engine::Time::timeScale == 1; }));
}

// A card whose face shows its unit (not greyed) can be played.
engine::GameObject* playableCard() {
    for (const char* name : {"Card1", "Card2", "Card3", "Card4"}) {
        engine::GameObject* card = InputDriver::findShown(name);
        auto* face = card ? card->getComponent<engine::Image>() : nullptr;
        if (face && face->enabled() && !face->sprite.empty() &&
            face->sprite.find("Disabled") == std::string::npos)
            return card;
    }
    return nullptr;
}

}  // namespace

void attackListedRival(std::vector<BotStep>& steps) {
    steps.push_back(
        {"go to the rivals page", [] { InputDriver::tap("PageButton3"); }, [] { return onPage(3); }, 3});
    steps.push_back({"a rival's building is listed", [] { InputDriver::tap("TabOwners"); },
                     [] { return shown("OwnersRow/AttackButton"); }, 10});
    steps.push_back({"attack the rival's building", [] { InputDriver::tap("OwnersRow/AttackButton"); },
                     [] { return shown("BattleCanvas") && !shown("HubCanvas"); }, 10});
}

void waitForBalance(std::vector<BotStep>& steps) {
    auto since = std::make_shared<double>(0);
    // The record is asked for 3 s after the hub starts; a slow network (--net-latency) brings it later.
    steps.push_back({"the hub runs 4 s and the balance record is in",
                     [since] { *since = engine::Time::time; },
                     [since] { return engine::Time::time - *since > 4 && GameDataStats::lv1hpBuffBill > 0; }, 30});
}

void playUntilWon(std::vector<BotStep>& steps) {
    steps.push_back(
        {"the stored defence stands on the field with the Don",
         {},
         [] { return engine::findWithTag("Don") && engine::findAllWithTag("DefendingChar").size() >= 2; },
         5});
    // One drag at a time: a card is dragged over the border and let go, then the bot waits for it to
    // rest again before the next. Drops go left, middle and right in turn.
    struct Play {
        double busyUntil = 0;
        int drops = 0;
    };
    auto play = std::make_shared<Play>();
    steps.push_back({"play affordable cards until the Don falls",
                     {},
                     [play] {
                         if (shown("WinPanel")) return true;
                         if (shown("LosePanel") || engine::Time::time < play->busyUntil) return false;
                         engine::GameObject* card = playableCard();
                         auto from = card ? InputDriver::screenPointOf(*card) : std::nullopt;
                         if (!from) return false;
                         const float xs[] = {330, 540, 750};
                         engine::Vector2 to{xs[play->drops % 3], 640};
                         InputDriver::drag(*from, to, 12);
                         engine::log::infof("bot: card {} dropped at {:.0f}, {:.0f}", card->name, to.x, to.y);
                         ++play->drops;
                         play->busyUntil = engine::Time::time + 0.6;
                         return false;
                     },
                     kBattleSeconds});
    steps.push_back(check("the win panel shows with time left on the clock, the Don gone", [] {
        return shown("WinPanel") && !shown("LosePanel") && textOf("BattleClock") != "00:00" &&
               engine::Time::timeScale == 0.5f && !engine::findWithTag("Don");
    }));
}

namespace {

Bot battleWin() {
    std::vector<BotStep> steps;
    enterBattle(steps);
    playUntilWon(steps);
    leaveBattle(steps, "WinButton");
    return Bot("battle-win", std::move(steps));
}

Bot battleLoss() {
    std::vector<BotStep> steps;
    enterBattle(steps);
    steps.push_back(
        {"play no card: the clock runs out", {}, [] { return shown("LosePanel"); }, kBattleSeconds});
    steps.push_back(check("the loss panel shows with the clock at 00:00", [] {
        return shown("LosePanel") && !shown("WinPanel") && textOf("BattleClock") == "00:00" &&
               engine::Time::timeScale == 0.5f;
    }));
    leaveBattle(steps, "LossButton");
    return Bot("battle-loss", std::move(steps));
}

// Loss records in the cloud's match records.
int lossRecords(const nlohmann::json& matches) {
    int n = 0;
    if (matches.is_object())
        for (const auto& [key, m] : matches.items()) n += m.value("outcomeMatch", "") == "Verlies";
    return n;
}

Bot giveUp() {
    std::vector<BotStep> steps;
    auto before = std::make_shared<CloudRead>();
    startUp(steps);
    steps.push_back(
        readCloud("read the match records", before, [] { return std::string("allPlayedMatches.json"); }));
    waitForBalance(steps);
    attackListedRival(steps);
    steps.push_back(
        {"the Give up control shows once the battle runs", {}, [] { return shown("GiveUpButton"); }, 5});
    steps.push_back(
        {"give up after a few seconds of battle", {}, [] { return textOf("BattleClock") == "02:00"; }, 20});
    steps.push_back({"tap Give up: the loss panel says so", [] { InputDriver::tap("GiveUpButton"); },
                     [] {
                         return shown("LosePanel") && !shown("WinPanel") && !shown("GiveUpButton") &&
                                textOf("LosePanel/Line") == "You gave up" && engine::Time::timeScale == 0.5f;
                     },
                     1});
    // Nothing counts on behind the panel: the clock stands where it was, and so does the elixir.
    struct Stood {
        double since = 0;
        std::string clock, elixir;
        bool moved = false;
    };
    auto stood = std::make_shared<Stood>();
    steps.push_back({"for 2 s the clock and the elixir stand",
                     [stood] {
                         *stood = {engine::Time::time, textOf("BattleClock"), textOf("ElixirNumber"), false};
                     },
                     [stood] {
                         stood->moved = stood->moved || textOf("BattleClock") != stood->clock ||
                                        textOf("ElixirNumber") != stood->elixir;
                         return !stood->moved && engine::Time::time - stood->since > 2;
                     },
                     3});
    leaveBattle(steps, "LossButton");
    auto after = std::make_shared<CloudRead>();
    steps.push_back(readCloud("read the match records again", after,
                              [] { return std::string("allPlayedMatches.json"); }));
    steps.push_back(check("the give-up is recorded as a loss", [before, after] {
        return lossRecords(after->value) == lossRecords(before->value) + 1;
    }));
    return Bot("give-up", std::move(steps));
}

const JourneyRegistration kBattleWin("battle-win", battleWin);
const JourneyRegistration kBattleLoss("battle-loss", battleLoss);
const JourneyRegistration kGiveUp("give-up", giveUp);

}  // namespace

}  // namespace app
