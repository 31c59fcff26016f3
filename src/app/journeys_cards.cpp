// Journeys of the cards and rewards: the deck kept across a restart, a chest opened card by card, and
// the daily earnings collected.
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/bot.hpp"
#include "app/journey_steps.hpp"
#include "cards/RoyalCollectingController.hpp"
#include "content/CardRecords.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/input_driver.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/settings.hpp"
#include "platform/engine/ui_controls.hpp"
#include "state/GlobalVariablesState.hpp"

namespace app {

namespace {

using engine::InputDriver;
using G = GlobalVariablesState;

// A card's place is its tag and its identity is its name: a swap exchanges the tags while the
// names stay. The result is null when no object carries the tag.
engine::GameObject* cardOn(int place) {
    return engine::findWithTag("Card" + std::to_string(place));
}

// Waits `seconds` of game time after the action.
BotStep act(std::string name, std::function<void()> action, double seconds = 0.4) {
    auto since = std::make_shared<double>(0);
    return {std::move(name),
            [since, action] {
                *since = engine::Time::time;
                // The clock is read before the action, so the wait counts from the action's start.
                // The limit is one second longer than the wait: 1.4 s for the default 0.4.
                action();
            },
            [since, seconds] { return engine::Time::time - *since >= seconds; }, seconds + 1};
}

// Drags the card on place `from` onto the card on place `onto`: the two swap places.
BotStep swapStep(int from, int onto) {
    // The names are noted when the drag starts, because the tags cannot tell afterwards which card
    // came from where. For places 11 and 2, the step ends when the tag "Card2" is on the card
    // first seen on 11 and "Card11" on the one first seen on 2.
    auto moved = std::make_shared<std::string>(), displaced = std::make_shared<std::string>();
    return {"drag the reserve card of place " + std::to_string(from) + " onto slot " + std::to_string(onto),
            [=] {
                engine::GameObject *reserve = cardOn(from), *slot = cardOn(onto);
                *moved = reserve->name;
                *displaced = slot->name;
                engine::log::infof("bot: dragging {} onto {}", *moved, *displaced);
                InputDriver::drag(*InputDriver::screenPointOf(*reserve), *InputDriver::screenPointOf(*slot), 12);
            },
            [=] {
                engine::GameObject *a = cardOn(onto), *b = cardOn(from);
                return a && b && a->name == *moved && b->name == *displaced;
            },
            3};
}

// The deck: the reserve card of place 11 dragged onto slot 2 swaps with it; a pause keeps it. Then the
// card of place 12 goes onto slot 3 and the game ends with no pause, as a desktop game is closed.
Bot deck() {
    std::vector<BotStep> steps;
    startUp(steps);
    steps.push_back({"the collection shows twelve cards",
                     {},
                     [] {
                         // Looking for the tags alone could pass with the hub on another page; the
                         // drags that follow need the collection at rest on the screen, so page 0
                         // is asked for too.
                         for (int k = 1; k <= 12; ++k)
                             if (!cardOn(k)) return false;
                         return onPage(0);
                     },
                     5});
    steps.push_back({"the help control explains the deck in place of itself",
                     [] { InputDriver::tap("DeckHelpButton"); },
                     [] { return shown("DeckHelpPopup") && !shown("DeckHelpButton"); }, 2});
    steps.push_back({"the explanation closes", [] { InputDriver::tap("DeckHelpPopup/CloseButton"); },
                     [] { return !shown("DeckHelpPopup") && shown("DeckHelpButton"); }, 2});
    steps.push_back(swapStep(11, 2));
    steps.push_back(check("the cards sit on their new places", [] {
        auto at = [](engine::GameObject* o) { return o->transform().localPosition; };
        // Exact equality: a card still moving towards its place, or put down beside it, does not
        // pass. The swap step before this compared only names and tags.
        return at(cardOn(2)) == engine::Vector3{0, 195, 0} && at(cardOn(11)) == engine::Vector3{0, -720, 0};
    }));
    steps.push_back({"the app is paused", [] { engine::Engine::current().pause(true); }, {}, 0});
    steps.push_back(check("the settings store holds the swapped arrangement", [] {
        auto& s = engine::Settings::current();
        return s.getString("SPOT2") == cardOn(2)->name && s.getString("SPOT11") == cardOn(11)->name;
    }));
    steps.push_back({"the app comes back", [] { engine::Engine::current().pause(false); }, {}, 0});
    // This must stay the last step: a pause after it would store the swap in the way already
    // tested, and deck-restored would no longer show that closing the game keeps it.
    steps.push_back(swapStep(12, 3));
    return Bot("deck", std::move(steps));
}

// After a restart: the arrangement saved by `deck` is the one the collection shows.
Bot deckRestored() {
    std::vector<BotStep> steps;
    startUp(steps);
    steps.push_back({"every card sits on the place it was saved on",
                     {},
                     [] {
                         auto& s = engine::Settings::current();
                         for (int k = 1; k <= 12; ++k) {
                             engine::GameObject* card = cardOn(k);
                             // A place that was never saved reads as "0". All twelve are compared
                             // in one poll, so the step waits until the whole arrangement is back.
                             if (!card || card->name != s.getString("SPOT" + std::to_string(k), "0"))
                                 return false;
                         }
                         return true;
                     },
                     5});
    steps.push_back(check("the arrangement is not the built-in one", [] {
        // Without this check the journey would also pass where the built-in order had been saved
        // unchanged. Places count from 1 and records from 0, so place 12 is compared with
        // records[11]; one difference is enough.
        auto records = content::cardRecords();
        for (int k = 1; k <= 12; ++k)
            if (cardOn(k)->name != records[k - 1]->cardChar) return true;
        return false;
    }));
    return Bot("deck-restored", std::move(steps));
}

// A chest: the contents card with the cards it grants, then each card reward (the one shown in its
// place) counting its progress up; the hub's card info shows the raised figures afterwards.
Bot chest() {
    struct Award {
        std::string title;
        int before = 0, added = 0;
    };
    auto awards = std::make_shared<std::vector<Award>>();
    std::vector<BotStep> steps;
    startUp(steps);
    steps.push_back(
        {"go to the chest page", [] { InputDriver::tap("PageButton4"); }, [] { return onPage(4); }, 3});
    steps.push_back({"ask for a reminder", [] { InputDriver::tap("RemindButton"); },
                     [] { return textOf("MessagePopup/Box/Text") == "A reminder comes in a minute"; }, 2});
    steps.push_back({"open the chest", [] { InputDriver::tap("OpenChestButton"); },
                     [] { return shown("TapArea") && shown("TapHint") && !shown("HubCanvas"); }, 10});
    // The contents card lists the cards the chest grants, with what each adds, and no coins.
    auto contents = std::make_shared<std::vector<Award>>();
    steps.push_back({"the first tap shows the chest's cards in place of the invitation to open",
                     [] { InputDriver::tap("TapArea"); },
                     [contents] {
                         if (!shown("MoneyCard") || shown("TapHint") || shown("MoneyCard/MoneyAmount") ||
                             shown("MoneyCard/Coin"))
                             return false;
                         contents->clear();
                         for (int k = 1; k <= 3; ++k) {
                             std::string n = std::to_string(k);
                             std::string name = textOf("MoneyCard/Card" + n + "Name"),
                                         count = textOf("MoneyCard/Card" + n + "Count");
                             if (name.empty() || name.rfind("<no label", 0) == 0 || count.size() < 2 ||
                                 count.back() != 'x' || !shown("MoneyCard/CardKind" + n))
                                 return false;
                             contents->push_back({name, 0, std::stoi(count.substr(0, count.size() - 1))});
                         }
                         return true;
                     },
                     2});
    for (int k = 1; k <= 3; ++k) {
        steps.push_back(
            {"tap: card reward " + std::to_string(k) + " shows", [] { InputDriver::tap("TapArea"); },
             [awards, contents, k] {
                 if (!shown("CardReward") || shown("MoneyCard")) return false;
                 if (k < 3 && textOf("CardReward/Hint") != "Tap for the next card") return false;
                 std::string title = textOf("CardReward/CardTitle");
                 if (title.empty() || (!awards->empty() && awards->back().title == title)) return false;
                 std::string counter = textOf("CardReward/CardCounter");
                 Award a{title, std::stoi(textOf("CardReward/ProgressBack/ProgressCount")),
                         std::stoi(counter.substr(0, counter.size() - 1))};
                 engine::log::infof("bot: reward {}: {} from {} by {}", k, a.title, a.before, a.added);
                 // What it grants is what the contents card showed in its place.
                 const Award& promised = (*contents)[k - 1];
                 if (promised.title != a.title || promised.added != a.added) {
                     engine::log::errorf("bot: the chest showed {} by {} in place {}", promised.title,
                                         promised.added, k);
                     return false;
                 }
                 awards->push_back(a);
                 return true;
             },
             2});
        steps.push_back({"it counts its progress up",
                         {},
                         [awards] {
                             const Award& a = awards->back();
                             int last = a.added > 0 ? a.before + a.added - 1 : a.before;
                             return textOf("CardReward/ProgressBack/ProgressCount") == std::to_string(last);
                         },
                         5});
    }
    steps.push_back(check("the last card reward says that its next tap goes back", [] {
        return textOf("CardReward/Hint") == "Tap to go back";
    }));
    steps.push_back({"the last tap leaves for the hub", [] { InputDriver::tap("TapArea"); },
                     [] { return shown("HubCanvas") && engine::scenes().loaded().size() == 1; }, 10});
    steps.push_back(
        {"back on the collection", [] { InputDriver::tap("PageButton0"); }, [] { return onPage(0); }, 3});
    for (int k = 0; k < 3; ++k) {
        auto object = std::make_shared<std::string>();
        steps.push_back(
            act("turn on the toggle of rewarded card " + std::to_string(k + 1), [awards, k, object] {
                MobsterData* record = content::cardRecord((*awards)[k].title);
                *object = record ? record->cardChar : "?";
                InputDriver::tap(*object + "/InfoToggle");
            }));
        steps.push_back({"open its info",
                         [object] { InputDriver::tap(*object + "/PanelBeneath/InfoButton"); },
                         [awards, k] {
                             const Award& a = (*awards)[k];
                             return shown("CardInfoPanel") && textOf("CardInfoPanel/Name") == a.title &&
                                    textOf("CardInfoPanel/ProgressBack/ProgressText") ==
                                        std::to_string(a.before + a.added) + "%";
                         },
                         2});
        steps.push_back({"close it", [] { InputDriver::tap("CardInfoPanel/CloseButton"); },
                         [] { return !shown("CardInfoPanel"); }, 2});
        steps.push_back(act("turn the toggle off", [object] { InputDriver::tap(*object + "/InfoToggle"); }));
    }
    return Bot("chest", std::move(steps));
}

int figure(const char* counter) {
    std::string t = textOf(counter);
    // A text that is not pure digits gives -1: an empty label, textOf's placeholder, a sign or a
    // separator. So a missing counter yields a value that no real figure has, rather than an
    // exception from stoi.
    return t.empty() || t.find_first_not_of("0123456789") != std::string::npos ? -1 : std::stoi(t);
}

// The chest's collect control takes taps (it is greyed out otherwise).
bool collectUsable() {
    engine::GameObject* o = InputDriver::findShown("CollectButton");
    auto* b = o ? o->getComponent<engine::Button>() : nullptr;
    return b && b->interactable;
}

// The daily earnings: with owned buildings and the chest run out, collecting pops 3 gold bars per
// building into the counter, restarts the chest at 24 hours and stores the new gold.
Bot collection() {
    std::vector<BotStep> steps;
    auto goldBefore = std::make_shared<int>(0);
    auto owned = std::make_shared<int>(0);
    auto player = std::make_shared<CloudRead>(), stored = std::make_shared<CloudRead>();
    startUp(steps);
    steps.push_back(
        readCloud("read the stored figures", stored, [] { return G::userName + "/playerData.json"; }));
    // Never figures that were not read (a slow network answers after the counters' 5 s mark).
    steps.push_back({"the counters show the stored figures",
                     {},
                     [stored] { return stored->value.is_object() && sameFigures(stored->value); },
                     12});
    steps.push_back(
        {"go to the chest page", [] { InputDriver::tap("PageButton4"); }, [] { return onPage(4); }, 3});
    steps.push_back({"the chest invites to collect",
                     {},
                     [owned] {
                         std::string earnings = textOf("ChestEarnings");
                         *owned = std::atoi(earnings.c_str());
                         return textOf("ChestStatus") == "COLLECT DAILY EARNINGS" && *owned > 0 &&
                                collectUsable();
                     },
                     8});
    steps.push_back({"collect",
                     [goldBefore] {
                         *goldBefore = figure("GoldBars");
                         InputDriver::tap("CollectButton");
                     },
                     [goldBefore, owned] {
                         if (figure("GoldBars") != *goldBefore + 3 * *owned) return false;
                         engine::log::infof("bot: {} gold bars from {} buildings", 3 * *owned, *owned);
                         return true;
                     },
                     kJudgedLimit});
    steps.push_back(check("the chest waits 24 hours again, its control greyed out", [] {
        std::string s = textOf("ChestStatus");
        return (s == "Wait 23h 59 min" || s == "Wait 24h 00 min") && !collectUsable();
    }));
    // Through the chest scene and back: the hub loads again and the chest still waits.
    steps.push_back({"open the card chest", [] { InputDriver::tap("OpenChestButton"); },
                     [] { return shown("TapArea"); }, 10});
    for (int i = 0; i < 5; ++i)
        steps.push_back(act(
            "tap through it", [] { InputDriver::tap("TapArea"); }, 0.3));
    steps.push_back({"back in the hub", {}, [] { return shown("HubCanvas"); }, 10});
    steps.push_back(
        {"to the chest page again", [] { InputDriver::tap("PageButton4"); }, [] { return onPage(4); }, 3});
    steps.push_back(check("the chest still waits its 24 hours", [] {
        std::string s = textOf("ChestStatus");
        return s == "Wait 23h 59 min" || s == "Wait 24h 00 min";
    }));
    steps.push_back(
        readCloud("read the player record", player, [] { return G::userName + "/playerData.json"; }));
    steps.push_back(
        check("the cloud holds the new gold, the other figures and the name", [player, stored, owned] {
            const auto& v = player->value;
            const auto& was = stored->value;
            return v.is_object() && v.value("amountGold", -1) == was.value("amountGold", -1) + 3 * *owned &&
                   v.value("numberOfHats", -1) == was.value("numberOfHats", -2) &&
                   v.value("amountCoins", -1) == was.value("amountCoins", -2) &&
                   !v.value("displayName", std::string()).empty();
        }));
    steps.push_back(check("the device owes no collection", [] {
        return !engine::Settings::current().hasKey(RoyalCollectingController::kOwedGold);
    }));
    return Bot("collection", std::move(steps));
}

// After a won attack the hub pops 30 hats and 100 coins into the counters; the cloud's player record
// and ranking entry then hold the new figures with the display name kept. hatsBefore, coinsBefore: the
// figures the reward is added to.
void captureReward(std::vector<BotStep>& steps, std::shared_ptr<int> hatsBefore,
                   std::shared_ptr<int> coinsBefore) {
    auto player = std::make_shared<CloudRead>();
    auto ranking = std::make_shared<CloudRead>();
    // Until its posting is stored the device owes it (the counters may show the final figures before
    // the flight: those the cloud granted, lowered once the hub has read them).
    steps.push_back({"the reward flies into the counters and is stored",
                     {},
                     [hatsBefore, coinsBefore] {
                         engine::Settings& s = engine::Settings::current();
                         return figure("NumberOfHats") == *hatsBefore + 30 &&
                                figure("AmountCoins") == *coinsBefore + 100 &&
                                !s.hasKey(RoyalCollectingController::kOwedHats) &&
                                !s.hasKey(RoyalCollectingController::kOwedCoins);
                     },
                     60});
    steps.push_back(act(
        "the last coin is posted", [] {}, 2));
    steps.push_back(
        readCloud("read the player record", player, [] { return G::userName + "/playerData.json"; }));
    steps.push_back(check("the record holds the new figures and the name", [player, hatsBefore, coinsBefore] {
        const auto& v = player->value;
        return v.is_object() && v.value("numberOfHats", -1) == *hatsBefore + 30 &&
               v.value("amountCoins", -1) == *coinsBefore + 100 &&
               v.value("displayName", std::string("?")) == textOf("DisplayName");
    }));
    steps.push_back(
        readCloud("read the ranking entry", ranking, [] { return "allUsers/" + G::userName + ".json"; }));
    steps.push_back(check("the ranking entry holds the new hats and the name", [ranking, hatsBefore] {
        const auto& v = ranking->value;
        return v.is_object() && v.value("numberOfHats", -1) == *hatsBefore + 30 &&
               v.value("userName", std::string()) == G::userName &&
               v.value("displayName", std::string("?")) == textOf("DisplayName");
    }));
}

// The outcome's capture journey (an unowned building nearby attacked, won and owned), then its
// reward. The figures before are the stored ones, read as soon as the player is known.
Bot capturedReward() {
    std::vector<BotStep> steps;
    auto hats = std::make_shared<int>(-1), coins = std::make_shared<int>(-1);
    auto before = std::make_shared<CloudRead>();
    // The request's path holds the user name, so the read cannot be issued sooner. startUp is not
    // called here, because the capture journey's own steps wait for the loading screen.
    steps.push_back({"the player is signed in", {}, [] { return !G::userName.empty(); }, 10});
    // Asked for at once and looked at after the capture: waiting for the answer here would miss the
    // capture journey's loading screen on a slow network.
    BotStep ask =
        readCloud("ask for the stored figures", before, [] { return G::userName + "/playerData.json"; });
    // Without a condition the step sends the request and does not wait. `before->done` is tested
    // by the check after the capture instead.
    ask.done = {};
    steps.push_back(ask);
    std::optional<Bot> capture = makeBot("capture");
    // A missing capture journey becomes a bot whose one step cannot hold, so the run fails under a
    // name that says why.
    if (!capture) return Bot("capture-reward", {{"the capture journey exists", {}, [] { return false; }, 0}});
    for (const BotStep& s : capture->steps()) steps.push_back(s);
    // Turns the early answer into the starting figures before captureReward's steps use them. No
    // answer, a record that is no object or a missing key leaves -1, which fails the check; 0 is a
    // valid figure.
    steps.push_back(check("the player had figures before the capture", [before, hats, coins] {
        *hats = before->value.is_object() ? before->value.value("numberOfHats", -1) : -1;
        *coins = before->value.is_object() ? before->value.value("amountCoins", -1) : -1;
        return before->done && *hats >= 0 && *coins >= 0;
    }));
    captureReward(steps, hats, coins);
    return Bot("capture-reward", std::move(steps));
}

// After a won attack whose hub was left before the reward flew (the battle-win journey ends at once):
// the device still owes the reward, the next hub pops it, the cloud then holds it and nothing is owed.
// A reward the cloud's referee granted is in the stored figures already: it flies up to them.
Bot keptReward() {
    using R = RoyalCollectingController;
    std::vector<BotStep> steps;
    auto hats = std::make_shared<int>(-1), coins = std::make_shared<int>(-1);
    auto before = std::make_shared<CloudRead>();
    steps.push_back(check("the device keeps a won reward that was not stored", [] {
        engine::Settings& s = engine::Settings::current();
        return s.getInt(R::kOwedHats) == R::kHatsPerCapture && s.getInt(R::kOwedCoins) == R::kCoinsPerCapture;
    }));
    startUp(steps);
    steps.push_back(
        readCloud("read the stored figures", before, [] { return G::userName + "/playerData.json"; }));
    steps.push_back(check("the player has figures", [before, hats, coins] {
        *hats = before->value.is_object() ? before->value.value("numberOfHats", -1) : -1;
        *coins = before->value.is_object() ? before->value.value("amountCoins", -1) : -1;
        if (engine::Settings::current().getInt(R::kOwedGranted) == 1) {
            engine::log::info("bot: the cloud granted the reward; it flies up to the stored figures");
            *hats -= R::kHatsPerCapture;
            *coins -= R::kCoinsPerCapture;
        }
        return *hats >= 0 && *coins >= 0;
    }));
    captureReward(steps, hats, coins);
    steps.push_back(check("the device owes nothing any more", [] {
        engine::Settings& s = engine::Settings::current();
        return !s.hasKey(R::kOwedHats) && !s.hasKey(R::kOwedCoins);
    }));
    return Bot("kept-reward", std::move(steps));
}

// deck-restored and kept-reward rely on settings left by an earlier run, of deck and of
// battle-win, so the order of these lines says nothing about the order to run them in.
const JourneyRegistration kDeck("deck", deck);
const JourneyRegistration kCaptureReward("capture-reward", capturedReward);
const JourneyRegistration kDeckRestored("deck-restored", deckRestored);
const JourneyRegistration kChest("chest", chest);
const JourneyRegistration kCollection("collection", collection);
const JourneyRegistration kKeptReward("kept-reward", keptReward);

}  // namespace

}  // namespace app
