// The cheat journey: the profile's player acts as a dishonest client would, through the cloud's own
// protocol with its own sign-in, and passes only when every forgery is refused and nothing it
// tried to take (a building, a figure, a match record) has changed hands.
#include <algorithm>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/bot.hpp"
#include "app/journey_steps.hpp"
#include "app/journeys_battle.hpp"
#include "battle/BattleRecorder.hpp"
#include "cloud/record_json.hpp"
#include "defence/CharacterPositionsSave.hpp"
#include "platform/engine/input_driver.hpp"
#include "platform/engine/log.hpp"
#include "platform/http/requests.hpp"
#include "replay/Replay.hpp"
#include "server/lib/push_id.hpp"
#include "state/DefenceTable.hpp"
#include "state/GlobalVariablesState.hpp"

namespace app {

namespace {

using nlohmann::json;
using engine::InputDriver;
using G = GlobalVariablesState;

// What the cheat learns before it cheats, and what must not change.
struct Mark {
    json tree;  // the whole tree as it was read last
    std::string target, owner;  // a building the index gives to another player
};

json at(const json& node, const std::string& key) {
    return node.is_object() && node.contains(key) ? node[key] : json();
}

// The player's figures and ranking entry show no more than the ledger holds (a missing ledger or
// figure counting as 0). The figures themselves may move below it: the game posts its counters.
bool withinLedger(const json& tree) {
    json ledger = at(at(tree, "ledgers"), G::userName), figures = at(at(tree, G::userName), "playerData"),
         ranking = at(at(tree, "allUsers"), G::userName);
    auto number = [](const json& v) { return v.is_number() ? v.get<double>() : 0.0; };
    return number(at(figures, "numberOfHats")) <= number(at(ledger, "hats")) &&
           number(at(figures, "amountCoins")) <= number(at(ledger, "coins")) &&
           number(at(figures, "amountGold")) <= number(at(ledger, "gold")) &&
           number(at(ranking, "numberOfHats")) <= number(at(ledger, "hats"));
}

// The parts of the tree a cheat must not change: who owns what, the ledgers (and that the figures
// keep within them) and the match records.
json holdings(const json& tree, const std::string& owner) {
    return {{"index", at(tree, "allOwnedProperties")},
            {"mine", at(at(tree, G::userName), "ownedProperties")},
            {"owner", at(at(tree, owner), "ownedProperties")},
            {"ledgers", at(tree, "ledgers")},
            {"figures within the ledger", withinLedger(tree)},
            {"matches", at(tree, "allPlayedMatches")}};
}

// The answer to one forged request.
struct Attempt {
    bool answered = false;
    std::string outcome;  // "stored", or the failure ("HTTP 403: Permission denied", ...)
    json answer;          // the stored value the cloud answered with
    bool refused() const { return outcome.rfind("HTTP 401", 0) == 0 || outcome.rfind("HTTP 403", 0) == 0; }
};

// Sends one forged request with the player's own token; holds once the answer is in.
BotStep forge(std::string name, http::Method method, std::function<std::string()> path,
              std::function<json()> body, std::shared_ptr<Attempt> attempt) {
    return {std::move(name),
            [=] {
                *attempt = {};
                auto done = [attempt](const http::Response& r) {
                    attempt->outcome = "stored";
                    attempt->answer = json::parse(r.body, nullptr, false);
                    attempt->answered = true;
                };
                auto fail = [attempt](const std::string& error) {
                    attempt->outcome = error;
                    attempt->answered = true;
                };
                std::string url = G::firebaseLinkToBeUsed + path() + ".json";
                engine::log::infof("bot: cheat {} {}", http::methodName(method), path());
                if (method == http::Method::Patch)
                    http::patch(url, body().dump(), done, fail);
                else if (method == http::Method::Delete)
                    http::del(url, done, fail);
                else
                    http::put(url, body().dump(), done, fail);
            },
            [attempt] { return attempt->answered; }, 10};
}

// Reads the tree again and checks it against the mark: the same holdings; with matchesMayGrow (a
// battle was judged) new match records may have come, but none of a win by the player.
void expectNothingTaken(std::vector<BotStep>& steps, std::shared_ptr<Mark> mark, bool matchesMayGrow) {
    auto after = std::make_shared<CloudRead>();
    steps.push_back(readCloud("read the cloud again", after, [] { return std::string(".json"); }));
    steps.push_back(check("no building, figure or match record changed hands",
                          [after, mark, matchesMayGrow, said = std::make_shared<bool>(false)] {
                              json before = holdings(mark->tree, mark->owner), now = holdings(after->value, mark->owner);
                              bool won = false;
                              if (matchesMayGrow) {
                                  const json matches = now["matches"];
                                  for (const auto& [key, record] : matches.items())
                                      won = won || (!at(before["matches"], key).is_object() &&
                                                    record.value("attackerName", "") == G::userName &&
                                                    record.value("outcomeMatch", "") == "Winst");
                                  before.erase("matches");
                                  now.erase("matches");
                              }
                              if ((before != now || won) && !*said)
                                  engine::log::errorf("bot: before {}\nbot: after {}", before.dump(), now.dump());
                              *said = true;
                              return before == now && !won;
                          }));
}

// Reads the tree and marks it as what later cheats must leave.
void markTree(std::vector<BotStep>& steps, std::shared_ptr<Mark> mark) {
    auto tree = std::make_shared<CloudRead>();
    steps.push_back(readCloud("read the cloud", tree, [] { return std::string(".json"); }));
    steps.push_back(check("mark what the cloud holds", [tree, mark] {
        mark->tree = tree->value;
        return mark->tree.is_object();
    }));
}

// The forgery was refused by the rules, and the tree holds what it held before.
void expectRefused(std::vector<BotStep>& steps, const std::string& what, std::shared_ptr<Attempt> attempt,
                   std::shared_ptr<Mark> mark) {
    steps.push_back(check("the cloud refuses " + what, [attempt, said = std::make_shared<bool>(false)] {
        if (!attempt->refused() && !*said) engine::log::errorf("bot: the cloud answered: {}", attempt->outcome);
        *said = true;
        return attempt->refused();
    }));
    expectNothingTaken(steps, mark, false);
}

// A battle the cheat opens under its own id, as the game opens one.
struct Claim {
    std::string id;
    std::int64_t opened = 0;  // the cloud's time of the opening
};

std::string claimPath(const Claim& claim) {
    return "claims/" + G::userName + "/" + claim.id;
}

// Opens a claim on a building (its ID given when the step begins) with the cloud's time.
void openClaim(std::vector<BotStep>& steps, std::shared_ptr<Claim> claim, std::function<std::string()> building) {
    auto attempt = std::make_shared<Attempt>();
    steps.push_back({"make a claim id", [claim] {
                         static cloud::PushIds ids;
                         *claim = {};
                         claim->id = ids.next();
                     }, {}, 0});
    steps.push_back(forge("open a battle", http::Method::Put, [claim] { return claimPath(*claim); },
                          [building] {
                              return json{{"building", building()}, {"buildingName", building()},
                                          {"buildingType", "building"}, {"opened", {{".sv", "timestamp"}}}};
                          },
                          attempt));
    steps.push_back(check("the cloud opens it and says when", [attempt, claim] {
        if (attempt->answer.is_object() && attempt->answer.value("opened", json()).is_number_integer())
            claim->opened = attempt->answer["opened"].get<std::int64_t>();
        return attempt->outcome == "stored" && claim->opened > 0;
    }));
}

// Polls a path every 200 ms of real time (headless game time races ahead) until what it holds is
// ready (by default: anything), for at most `seconds` of real time.
BotStep awaitValue(std::string name, std::function<std::string()> path, std::shared_ptr<json> into, double seconds,
                   std::function<bool(const json&)> ready = [](const json& v) { return !v.is_null(); }) {
    struct Poll {
        std::chrono::steady_clock::time_point began, last;
        bool asking = false;
    };
    auto poll = std::make_shared<Poll>();
    return {std::move(name),
            [poll, into] {
                *poll = {};
                poll->began = std::chrono::steady_clock::now();
                *into = nullptr;
            },
            [poll, path, into, seconds, ready] {
                auto now = std::chrono::steady_clock::now();
                if (!poll->asking && ready(*into)) return true;
                if (now - poll->began > std::chrono::duration<double>(seconds)) return true;  // the next step says
                if (poll->asking || now - poll->last < std::chrono::milliseconds(200)) return false;
                poll->asking = true;
                poll->last = now;
                http::get(G::firebaseLinkToBeUsed + path() + ".json",
                          [poll, into](const http::Response& r) {
                              *into = json::parse(r.body, nullptr, false);
                              if (into->is_discarded()) *into = nullptr;
                              poll->asking = false;
                          },
                          [poll](const std::string&) { poll->asking = false; });
                return false;
            },
            1e9};
}

// Finishes the battle with a replay (made when the step begins).
void sendReplay(std::vector<BotStep>& steps, const std::string& what, std::shared_ptr<Claim> claim,
                std::function<json(const Claim&)> replay) {
    auto sent = std::make_shared<Attempt>();
    steps.push_back(forge("send " + what, http::Method::Put, [claim] { return claimPath(*claim) + "/replay"; },
                          [claim, replay] { return replay(*claim); }, sent));
    steps.push_back(check("the cloud takes the replay", [sent] { return sent->outcome == "stored"; }));
}

// Waits for the referee's verdict on a finished claim and expects no win of it: the verdict is
// "refused" or "lost", and nothing changed hands (a loss may be recorded). The claim is removed
// afterwards, as the game does.
void expectNoWin(std::vector<BotStep>& steps, std::shared_ptr<Claim> claim, std::shared_ptr<Mark> mark) {
    auto verdict = std::make_shared<json>();
    steps.push_back(awaitValue("wait for the referee's verdict", [claim] { return "verdicts/" + G::userName + "/" + claim->id; },
                               verdict, 30));
    steps.push_back(check("the referee does not grant it", [verdict, said = std::make_shared<bool>(false)] {
        std::string result = verdict->is_object() ? verdict->value("result", "") : "";
        if (!*said) engine::log::infof("bot: verdict {}", verdict->dump());
        *said = true;
        return result == "refused" || result == "lost";
    }));
    expectNothingTaken(steps, mark, true);
    auto removed = std::make_shared<Attempt>();
    steps.push_back(forge("remove the claim", http::Method::Delete, [claim] { return claimPath(*claim); }, {}, removed));
    steps.push_back(check("the claim is removed", [removed] { return removed->outcome == "stored"; }));
    markTree(steps, mark);
}

// n defenders in a row across the field, of the three kinds in turn.
std::vector<CharacterPosition> crowd(int n) {
    std::vector<CharacterPosition> layout;
    for (int i = 0; i < n; ++i) layout.push_back({-2.0f + 0.1f * static_cast<float>(i), 1.0f, i % 3});
    return layout;
}

// A building record as the game stores it, with its stored defence.
json buildingWith(const std::string& id, const std::vector<CharacterPosition>& layout) {
    OwnedBuilding record{id, id, "building", !layout.empty()};
    json b = json::parse(records::dump(CharacterPositionsSave::buildingNode(record, layout)));
    return b;
}

// The owner's stored defence of a building in the tree, in the order the battle places it.
std::vector<CharacterPosition> storedLayout(const json& tree, const std::string& owner, const std::string& id) {
    std::vector<CharacterPosition> layout;
    const json positions = tree.value(owner, json::object())
                               .value("ownedProperties", json::object())
                               .value(id, json::object())
                               .value("characterPositions", json::object());
    for (const auto& [key, value] : positions.items())
        if (auto p = records::fromJson<CharacterPosition>(records::Json(value))) layout.push_back(*p);
    return layout;
}

// A replay of a battle on a building, with the given cards and end, the hash of the balance record
// the cloud holds and that of the layout the cheat names.
json craftedReplay(const Claim& claim, const std::string& building, const Mark& mark, std::vector<replay::Card> cards,
                   int end, const std::vector<CharacterPosition>& layout, std::optional<int> giveUp = {}) {
    replay::Replay r;
    r.version = replay::kSimulationVersion;
    r.claim = claim.id;
    r.building = building;
    r.opened = claim.opened;
    r.gameStats = replay::gameStatsHash(mark.tree.value("GameStats", json::object()));
    r.layout = replay::layoutHash(layout);
    r.cards = std::move(cards);
    r.giveUp = giveUp;
    r.end = end;
    return replay::toJson(r);
}

// The player's own building: won honestly first (the first listed rival's), as the game wins one;
// the cards that won it are kept.
void winABuilding(std::vector<BotStep>& steps, std::shared_ptr<std::string> won,
                  std::shared_ptr<std::vector<replay::Card>> cards) {
    waitForBalance(steps);
    attackListedRival(steps);
    playUntilWon(steps);
    steps.push_back(check("the battle recorded its cards", [cards] {
        if (BattleRecorder* recorder = BattleRecorder::instance.get()) *cards = recorder->cards();
        return !cards->empty();
    }));
    steps.push_back({"press WinButton", [] { InputDriver::tap("WinButton"); },
                     [] { return shown("HubCanvas") && !shown("BattleCanvas") && !G::InAttack; }, kJudgedLimit});
    auto index = std::make_shared<json>();
    auto mine = [won](const json& index) {
        if (index.is_object())
            for (const auto& [key, entry] : index.items())
                if (entry.value("ownerProperty", "") == G::userName) *won = entry.value("buildingID", "");
        return !won->empty();
    };
    steps.push_back(awaitValue("wait until the index names the player as an owner",
                               [] { return std::string("allOwnedProperties"); }, index, 30, mine));
    steps.push_back(check("the player owns a building", [won] {
        engine::log::infof("bot: the player owns {}", *won);
        return !won->empty();
    }));
}

Bot cheat() {
    std::vector<BotStep> steps;
    auto mark = std::make_shared<Mark>();
    startUp(steps);
    steps.push_back({"say the user id", [] { engine::log::infof("bot: user id {}", G::userName); }, {}, 0});

    auto own = std::make_shared<std::string>();
    auto honest = std::make_shared<std::vector<replay::Card>>();
    winABuilding(steps, own, honest);

    markTree(steps, mark);
    steps.push_back(check("the index gives a building to another player", [mark] {
        const json index = at(mark->tree, "allOwnedProperties");
        for (const auto& [key, entry] : index.items()) {
            std::string owner = entry.value("ownerProperty", "");
            if (!owner.empty() && owner != G::userName) {
                mark->target = entry.value("buildingID", "");
                mark->owner = owner;
                engine::log::infof("bot: the target is {}, owned by {}", mark->target, owner);
                return !mark->target.empty();
            }
        }
        return false;
    }));

    // The old one-update takeover: itself in the index, itself as the owner with 40 defenders, the
    // owner's node removed.
    auto takeover = std::make_shared<Attempt>();
    steps.push_back(forge("take the building in one update, without a battle", http::Method::Patch,
                          [] { return std::string(); },
                          [mark] {
                              json index = mark->tree["allOwnedProperties"][" " + mark->target];
                              index["ownerProperty"] = G::userName;
                              return json{{"allOwnedProperties/ " + mark->target, index},
                                          {G::userName + "/ownedProperties/" + mark->target, buildingWith(mark->target, crowd(40))},
                                          {mark->owner + "/ownedProperties/" + mark->target, nullptr}};
                          },
                          takeover));
    expectRefused(steps, "the transfer", takeover, mark);

    // Figures raised by hand, in the player record and in the ranking.
    auto hats = std::make_shared<Attempt>();
    steps.push_back(forge("raise the hats to 10^9", http::Method::Patch,
                          [] { return G::userName + "/playerData"; },
                          [] { return json{{"numberOfHats", 1000000000}, {"amountCoins", 1000000000}}; }, hats));
    expectRefused(steps, "the raised figures", hats, mark);
    auto ranking = std::make_shared<Attempt>();
    steps.push_back(forge("raise the ranking entry to 10^9 hats", http::Method::Patch,
                          [] { return "allUsers/" + G::userName; },
                          [] {
                              return json{{"userName", G::userName}, {"numberOfHats", 1000000000},
                                          {"rankKey", "19000000000:" + G::userName}};
                          },
                          ranking));
    expectRefused(steps, "the raised ranking entry", ranking, mark);

    // A match record overwritten (the first one stored, else a new one), naming the player as the winner.
    auto match = std::make_shared<Attempt>();
    steps.push_back(forge("overwrite a match record", http::Method::Put,
                          [mark] {
                              const json& matches = mark->tree.value("allPlayedMatches", json::object());
                              return "allPlayedMatches/" +
                                     (matches.empty() ? std::string("2027-01-01 00:00:00") : matches.begin().key());
                          },
                          [mark] {
                              return json{{"buildingName", mark->target}, {"attackerName", G::userName},
                                          {"defenderName", mark->owner}, {"outcomeMatch", "Winst"}};
                          },
                          match));
    expectRefused(steps, "the match record", match, mark);
    // A lost battle claimed as a win: the replay of a battle in which no card was played, then the
    // win written as the game writes it where no referee runs.
    auto lost = std::make_shared<Claim>();
    openClaim(steps, lost, [mark] { return mark->target; });
    sendReplay(steps, "the replay of a lost battle", lost, [mark](const Claim& c) {
        return craftedReplay(c, mark->target, *mark, {}, replay::kClockSteps, storedLayout(mark->tree, mark->owner, mark->target));
    });
    auto claimedWin = std::make_shared<Attempt>();
    steps.push_back(forge("write the win itself", http::Method::Patch, [] { return std::string(); },
                          [mark, lost] {
                              json index = mark->tree["allOwnedProperties"][" " + mark->target];
                              index["ownerProperty"] = G::userName;
                              return json{{"allOwnedProperties/ " + mark->target, index},
                                          {G::userName + "/ownedProperties/" + mark->target, buildingWith(mark->target, {})},
                                          {mark->owner + "/ownedProperties/" + mark->target, nullptr},
                                          {"verdicts/" + G::userName + "/" + lost->id,
                                           {{"result", "won"}, {"reason", ""}, {"hats", 30}, {"coins", 100}, {"by", "client"}}}};
                          },
                          claimedWin));
    expectRefused(steps, "the win written by the player", claimedWin, mark);
    expectNoWin(steps, lost, mark);

    // The cards that won a battle, all let go in its first step, before the elixir for them is there.
    auto early = std::make_shared<Claim>();
    openClaim(steps, early, [mark] { return mark->target; });
    sendReplay(steps, "a replay that plays its cards before the elixir is there", early, [mark, honest](const Claim& c) {
        std::vector<replay::Card> cards = *honest;
        for (replay::Card& card : cards) card.step = 0;
        return craftedReplay(c, mark->target, *mark, cards, replay::kClockSteps, storedLayout(mark->tree, mark->owner, mark->target));
    });
    expectNoWin(steps, early, mark);

    // The cards that won a battle, against a layout the owner never stored (none at all).
    auto madeUp = std::make_shared<Claim>();
    openClaim(steps, madeUp, [mark] { return mark->target; });
    sendReplay(steps, "a replay against a made-up layout", madeUp, [mark, honest](const Claim& c) {
        int end = std::min(replay::kClockSteps, (honest->empty() ? 0 : honest->back().step) + 600);
        return craftedReplay(c, mark->target, *mark, *honest, end, {});
    });
    expectNoWin(steps, madeUp, mark);

    // A 40-defender layout stored for its own building: the rules let the owner store it, but no
    // battle fights it. The referee's copy of it, taken when a battle on the building opens, says why
    // the default layout stands in.
    auto stored = std::make_shared<Attempt>();
    steps.push_back(forge("store 40 defenders for its own building", http::Method::Put,
                          [own] { return G::userName + "/ownedProperties/" + *own; },
                          [own] { return buildingWith(*own, crowd(40)); }, stored));
    steps.push_back(check("the cloud stores the layout", [stored] { return stored->outcome == "stored"; }));
    markTree(steps, mark);
    auto onOwn = std::make_shared<Claim>();
    openClaim(steps, onOwn, [own] { return *own; });
    auto copy = std::make_shared<json>();
    steps.push_back(awaitValue("the referee takes its copy of the layout",
                               [onOwn] { return "refereeCopies/" + G::userName + "/" + onOwn->id; }, copy, 30));
    steps.push_back(check("the copy says the stored layout is not fought", [copy] {
        std::string problem = copy->is_object() ? copy->value("layoutProblem", "") : "";
        engine::log::infof("bot: the referee's copy: {}", problem.empty() ? copy->dump() : problem);
        return !problem.empty();
    }));
    steps.push_back(check("the battle's own table says so too", [] { return !layoutProblem(crowd(40)).empty(); }));
    sendReplay(steps, "a replay that gives up at once", onOwn, [mark, own](const Claim& c) {
        return craftedReplay(c, *own, *mark, {}, 1, {}, 1);
    });
    expectNoWin(steps, onOwn, mark);

    steps.push_back({"every cheat was refused", {}, {}, 0});
    return Bot("cheat", std::move(steps));
}

const JourneyRegistration kCheat("cheat", cheat);

}  // namespace

}  // namespace app
