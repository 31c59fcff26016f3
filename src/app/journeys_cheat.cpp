// The cheat journey: the profile's player acts as a dishonest client would, through the cloud's own
// protocol with its own sign-in, and passes only when every forgery is refused and nothing it
// tried to take (a building, a figure, a match record) has changed hands.
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/bot.hpp"
#include "app/journey_steps.hpp"
#include "platform/engine/log.hpp"
#include "platform/http/requests.hpp"
#include "state/GlobalVariablesState.hpp"

namespace app {

namespace {

using nlohmann::json;
using G = GlobalVariablesState;

// What the cheat learns before it cheats, and what must not change.
struct Mark {
    json tree;  // the whole tree as it was read last
    std::string target, owner;  // a building the index gives to another player
};

// The parts of the tree a cheat must not change: who owns what, the player's figures and ranking
// entry, the ledgers and the match records.
json holdings(const json& tree, const std::string& owner) {
    auto at = [&](const json& node, const std::string& key) { return node.is_object() && node.contains(key) ? node[key] : json(); };
    json me = at(tree, G::userName);
    return {{"index", at(tree, "allOwnedProperties")},
            {"mine", at(me, "ownedProperties")},
            {"figures", at(me, "playerData")},
            {"ranking", at(at(tree, "allUsers"), G::userName)},
            {"owner", at(at(tree, owner), "ownedProperties")},
            {"ledgers", at(tree, "ledgers")},
            {"matches", at(tree, "allPlayedMatches")}};
}

// The answer to one forged request.
struct Attempt {
    bool answered = false;
    std::string outcome;  // "stored", or the failure ("HTTP 403: Permission denied", ...)
    bool refused() const { return outcome.rfind("HTTP 401", 0) == 0 || outcome.rfind("HTTP 403", 0) == 0; }
};

// Sends one forged request with the player's own token; holds once the answer is in.
BotStep forge(std::string name, http::Method method, std::function<std::string()> path,
              std::function<json()> body, std::shared_ptr<Attempt> attempt) {
    return {std::move(name),
            [=] {
                *attempt = {};
                auto done = [attempt](const http::Response&) {
                    attempt->outcome = "stored";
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

// The forgery was refused by the rules, and the tree read afterwards holds what it held before.
void expectRefused(std::vector<BotStep>& steps, const std::string& what, std::shared_ptr<Attempt> attempt,
                   std::shared_ptr<Mark> mark) {
    steps.push_back(check("the cloud refuses " + what, [attempt, said = std::make_shared<bool>(false)] {
        if (!attempt->refused() && !*said) engine::log::errorf("bot: the cloud answered: {}", attempt->outcome);
        *said = true;
        return attempt->refused();
    }));
    auto after = std::make_shared<CloudRead>();
    steps.push_back(readCloud("read the cloud again", after, [] { return std::string(".json"); }));
    steps.push_back(check("no building, figure or match record changed hands", [after, mark, said = std::make_shared<bool>(false)] {
        json before = holdings(mark->tree, mark->owner), now = holdings(after->value, mark->owner);
        if (before != now && !*said) engine::log::errorf("bot: before {}\nbot: after {}", before.dump(), now.dump());
        *said = true;
        return before == now;
    }));
}

// A building record as the game stores it, with n defenders on the field.
json buildingWith(const std::string& id, int defenders) {
    json b = {{"buildingID", id}, {"buildingName", id}, {"buildingType", "building"}, {"defenceSet", true}};
    for (int i = 0; i < defenders; ++i)
        b["characterPositions"]["character" + std::to_string(i)] = {
            {"positionX", -2.0 + 0.1 * i}, {"positionZ", 1.0}, {"characterSet", i % 3}};
    return b;
}

Bot cheat() {
    std::vector<BotStep> steps;
    auto mark = std::make_shared<Mark>();
    startUp(steps);
    steps.push_back({"say the user id", [] { engine::log::infof("bot: user id {}", G::userName); }, {}, 0});

    auto tree = std::make_shared<CloudRead>();
    steps.push_back(readCloud("read who owns what", tree, [] { return std::string(".json"); }));
    steps.push_back(check("the index gives a building to another player", [tree, mark] {
        mark->tree = tree->value;
        const json& index = tree->value.is_object() ? tree->value.value("allOwnedProperties", json::object()) : json();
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
                                          {G::userName + "/ownedProperties/" + mark->target, buildingWith(mark->target, 40)},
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
                          [] { return json{{"userName", G::userName}, {"numberOfHats", 1000000000}}; }, ranking));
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
    steps.push_back({"every cheat was refused", {}, {}, 0});
    return Bot("cheat", std::move(steps));
}

const JourneyRegistration kCheat("cheat", cheat);

}  // namespace

}  // namespace app
