// The journeys of `wijk --bot NAME`: they play through input events only (taps and typing at screen
// positions found by object name) and check what the screen shows and what the cloud holds.
#include <memory>
#include <nlohmann/json.hpp>

#include "app/bot.hpp"
#include "app/journey_steps.hpp"
#include "app/journeys_battle.hpp"
#include "platform/engine/camera.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/input_driver.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/settings.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "platform/engine/ui_scroll.hpp"
#include "platform/http/requests.hpp"
#include "state/GlobalVariablesState.hpp"

namespace app {

namespace {

using engine::InputDriver;
using G = GlobalVariablesState;

// The name the new player types: the setting "botPlayerName", else this one.
const std::string kTypedName = "Bot Tester";

// The steps run only after this function has returned, so whatever one step learns for a later one
// (the typed name, the popup flag, the cloud answers) lives in shared pointers that the lambdas
// copy.
Bot newPlayer() {
    std::vector<BotStep> steps;
    auto name = std::make_shared<std::string>(kTypedName);
    auto player = std::make_shared<CloudRead>();
    auto ranking = std::make_shared<CloudRead>();
    startUp(steps);
    // A fresh device shows the first-run popup and starts the game again once.
    auto firstRun = std::make_shared<bool>(false);
    // Either screen ends the step, and its last look decides the path: with the popup up, firstRun
    // stays true and the restart steps below run; with the panel up, they are skipped.
    steps.push_back({"the first-run popup or the new-player panel shows",
                     {},
                     [firstRun] {
                         *firstRun = shown("Popup");
                         return *firstRun || shown("NewUserPanel");
                     },
                     10});
    // Kept in a list of its own so that the loop below can put the same skip condition on each of
    // its steps, those of the second startUp included.
    std::vector<BotStep> restart;
    restart.push_back(
        {"the game restarts from the loading screen", {}, [] { return shown("LoadingCanvas"); }, 5});
    startUp(restart);
    restart.push_back({"no popup after the restart", {}, [] { return !shown("Popup"); }, 0.5});
    for (BotStep& s : restart) {
        // The flag is read through the pointer when the condition is asked, since at building time
        // it is still false for every run.
        s.skip = [firstRun] { return !*firstRun; };
        steps.push_back(std::move(s));
    }
    steps.push_back({"the new-player panel shows", {}, [] { return shown("NewUserPanel"); }, 10});
    // The setting is looked up when the step runs, and the result is stored in the shared name, so
    // all later comparisons use what was really typed. The tap comes first to put the typing into
    // the field.
    steps.push_back({"type a name",
                     [name] {
                         *name = engine::Settings::current().getString("botPlayerName", kTypedName);
                         InputDriver::tap("NameField");
                         InputDriver::typeText(*name);
                     },
                     [name] { return textOf("NameField/Text") == *name && fitsOnOneLine("NameField/Text"); },
                     3});
    steps.push_back({"confirm the name", [] { InputDriver::tap("ConfirmButton"); },
                     [] { return !shown("NewUserPanel"); }, 3});
    steps.push_back({"the counters show 0/0/0 and the name label the typed name, on its line",
                     {},
                     [name] {
                         return textOf("AmountCoins") == "0" && textOf("GoldBars") == "0" &&
                                textOf("NumberOfHats") == "0" && textOf("DisplayName") == *name &&
                                fitsOnOneLine("DisplayName") && fitsOnOneLine("FamilyName");
                     },
                     8});
    steps.push_back({"the gang page greets the player by that name, on one line",
                     {},
                     [name] { return drawnText("Welcome") == *name && fitsOnOneLine("Welcome"); },
                     3});
    // The path is given as a function because the user id is not known yet while the steps are
    // being built.
    steps.push_back(readCloud("read the player record from the cloud", player,
                              [] { return G::userName + "/playerData.json"; }));
    // The object test must come first, as value() throws on any other kind of JSON. The default -1
    // makes a missing figure fail: without "amountGold" the comparison is -1 == 0.
    steps.push_back(check("the cloud holds the full player record", [player, name] {
        const auto& v = player->value;
        return v.is_object() && v.value("displayName", "") == *name && v.value("amountCoins", -1) == 0 &&
               v.value("amountGold", -1) == 0 && v.value("numberOfHats", -1) == 0 &&
               v.value("familyName", "") == "No clan";
    }));
    steps.push_back(readCloud("read the ranking entry from the cloud", ranking,
                              [] { return "allUsers/" + G::userName + ".json"; }));
    // The entry must also carry the same user id as the path it was read from.
    steps.push_back(check("the cloud holds the full ranking entry", [ranking, name] {
        const auto& v = ranking->value;
        return v.is_object() && v.value("userName", "") == G::userName && v.value("numberOfHats", -1) == 0 &&
               v.value("displayName", "") == *name;
    }));
    steps.push_back({"say the user id", [] { engine::log::infof("bot: user id {}", G::userName); }, {}, 0});
    return Bot("new-player", std::move(steps));
}

Bot returning() {
    std::vector<BotStep> steps;
    auto player = std::make_shared<CloudRead>();
    auto sawPanel = std::make_shared<bool>(false);
    startUp(steps);
    // A first-run popup (a profile whose settings were lost) restarts the game while the start-up's
    // bar runs on to 100 %: it is looked for from the first step.
    for (BotStep& s : steps)
        if (s.done)
            s.done = [sawPanel, done = s.done] {
                // The flag is only ever raised, so a popup that shows and goes again is still
                // remembered for the check at the end. The step's earlier condition, captured
                // before it is replaced, still decides when the step is done.
                if (shown("NewUserPanel") || shown("Popup")) *sawPanel = true;
                return done();
            };
    steps.push_back({"say the user id", [] { engine::log::infof("bot: user id {}", G::userName); }, {}, 0});
    steps.push_back(
        readCloud("read the stored player record", player, [] { return G::userName + "/playerData.json"; }));
    // Stands before the label step because that one calls value() on the record, which throws when
    // the answer was no object.
    steps.push_back(check("the player has a stored record", [player] { return player->value.is_object(); }));
    steps.push_back({"the name label shows the stored name and the counters the stored figures",
                     {},
                     [player] {
                         return textOf("DisplayName") == player->value.value("displayName", "?") &&
                                sameFigures(player->value);
                     },
                     8});
    // The account check decides 3 s after the hub starts; watch past that.
    auto since = std::make_shared<double>(0);
    // Counts game time from the step's own start: begun at 10.0, it ends at the first look past
    // 16.0. The limit of 7 leaves a second of room.
    steps.push_back({"the hub runs 6 s", [since] { *since = engine::Time::time; },
                     [since, sawPanel] {
                         if (shown("NewUserPanel") || shown("Popup")) *sawPanel = true;
                         return engine::Time::time - *since > 6;
                     },
                     7});
    // Judges what the start-up steps and the 6 s watch gathered in sawPanel, so it has to come
    // after both.
    steps.push_back(
        check("no new-player panel and no first-run popup showed", [sawPanel] { return !*sawPanel; }));
    return Bot("returning", std::move(steps));
}

// Through the scene flow: a page of the hub, an attack and the way back, the world page, the chest.
Bot tour() {
    std::vector<BotStep> steps;
    startUp(steps);
    // No card is played after this and the balance is not waited for, unlike in the battle
    // journeys: the tour only needs the battle to end by its clock.
    attackListedRival(steps);
    // A clock of 2:07 is 127 s, so 135 leaves 8 s for the opening.
    steps.push_back({"the battle's clock runs out", {}, [] { return shown("LossButton"); }, 135});
    // Has to be asked before the way back, because the next step waits for InAttack to be cleared.
    steps.push_back(
        check("the battle knows the building", [] { return G::InAttack && !G::buildingIDattack.empty(); }));
    steps.push_back({"go back after a loss", [] { InputDriver::tap("LossButton"); },
                     [] { return shown("HubCanvas") && !shown("LossButton") && !G::InAttack; },
                     kJudgedLimit});
    // The page alone is not enough: the main camera must have changed to the map's as well. It can
    // be null, hence the test before its object is asked for.
    steps.push_back({"go to the world page", [] { InputDriver::tap("PageButton2"); },
                     [] {
                         auto* cam = engine::Camera::main();
                         return onPage(2) && cam && cam->gameObject().name == "Map Camera";
                     },
                     3});
    steps.push_back({"open the chest", [] { InputDriver::tap("PageButton4"); }, [] { return onPage(4); }, 3});
    steps.push_back(
        {"the chest scene replaces everything", [] { InputDriver::tap("OpenChestButton"); },
         [] { return shown("TapArea") && !shown("HubCanvas") && !engine::scenes().byName("Mapbox"); }, 10});
    // The money card, three card rewards, and the tap that leaves.
    for (int i = 0; i < 5; ++i) {
        // Made anew in each round, so each of the five steps keeps its own start time.
        auto since = std::make_shared<double>(0);
        steps.push_back({"tap through the chest",
                         [since] {
                             *since = engine::Time::time;
                             // Only the 0.3 s pause is judged here, not what the tap brought up;
                             // the chest journey checks the cards themselves.
                             InputDriver::tap("TapArea");
                         },
                         [since] { return engine::Time::time - *since > 0.3; }, 1});
    }
    // One loaded scene means that the chest scene has gone and that nothing else was left beside
    // the hub.
    steps.push_back({"back to the hub alone",
                     {},
                     [] { return shown("HubCanvas") && engine::scenes().loaded().size() == 1; },
                     10});
    return Bot("tour", std::move(steps));
}

// Constructing these constants at program start registers the journeys. Each gets the builder
// function, not a finished Bot, under the same name the builder gives its Bot.
const JourneyRegistration kNewPlayer("new-player", newPlayer);
const JourneyRegistration kReturning("returning", returning);
const JourneyRegistration kTour("tour", tour);

}  // namespace

}  // namespace app
