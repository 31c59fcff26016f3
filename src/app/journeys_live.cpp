// The live journey: two players on one cloud. The profile's player (A, who owns a building: run
// `capture` first) sits on the hub while a rival (profile "live-rival", a second game started by this
// one on the same cloud) takes A's building in a refereed battle. A's hub must learn it from its
// streams alone: the notification "<rival> took <building>", the owned list without it and the map
// colouring it as a rival's, within 2 s of game time from the moment the change reached the hub, with
// no new read of A's buildings or of the index of owned buildings.
//
// The rival's part is the same bot, run with WIJK_LIVE_TAKE naming the building: from the world page
// it taps the building, attacks it from its floating panel, wins and waits for the referee.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bot.hpp"
#include "app/journey_steps.hpp"
#include "app/journeys_battle.hpp"
#include "content/MapOwners.hpp"
#include "platform/engine/camera.hpp"
#include "platform/engine/input_driver.hpp"
#include "platform/engine/log.hpp"
#include "platform/http/requests.hpp"
#include "platform/notify/notifications.hpp"
#include "platform/render/visuals.hpp"
#include "server/lib/child_process.hpp"
#include "state/GlobalVariablesState.hpp"
#include "world/BuildingOwner.hpp"
#include "world/ListController.hpp"
#include "world/LiveHub.hpp"
#include "world/Wachten.hpp"

namespace app {

namespace {

using engine::GameObject;
using engine::InputDriver;
using G = GlobalVariablesState;

constexpr const char* kTakeVariable = "WIJK_LIVE_TAKE";  // the rival's part: the building to take
constexpr const char* kRivalProfile = "live-rival";
constexpr double kWithin = 2;  // game seconds from the change reaching the hub to all of it showing

world::LiveHub* liveHub() {
    return engine::Engine::current().findObjectOfType<world::LiveHub>();
}

GameObject* mapBuilding(const std::string& id) {
    for (Wachten* w : Wachten::all())
        if (w->gameObject().name == id) return &w->gameObject();
    return nullptr;
}

bool coloured(const std::string& id, engine::Color colour) {
    GameObject* b = mapBuilding(id);
    auto* prism = b ? b->getComponent<render::PrismVisual>() : nullptr;
    return prism && prism->color == colour;
}

const notify::NotificationsManager* notifications() {
    GameObject* device = engine::Engine::current().find("DeviceNotifications");
    return device ? device->getComponent<notify::NotificationsManager>() : nullptr;
}

// A notification shown whose title is text, or (with endOnly) ends with it.
bool notified(const std::string& text, bool endOnly = false) {
    const auto* n = notifications();
    if (!n) return false;
    for (const notify::Notification& shown : n->shown()) {
        const std::string& t = shown.title;
        if (t == text ||
            (endOnly && t.size() > text.size() && t.compare(t.size() - text.size(), text.size(), text) == 0))
            return true;
    }
    return false;
}

// A second game on the same cloud: this program again, headless, on the rival's profile.
struct Rival {
    std::unique_ptr<cloud::ChildProcess> process;
    std::optional<int> status;

    void start(const std::string& bot, const std::string& take) {
        if (take.empty())
            ::unsetenv(kTakeVariable);
        else
            ::setenv(kTakeVariable, take.c_str(), 1);
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
        engine::log::infof("bot: live: the rival plays {} on {}", bot, G::firebaseLinkBeta);
        status.reset();
        process = std::make_unique<cloud::ChildProcess>(
            self, std::vector<std::string>{"--headless", "--cloud", G::firebaseLinkBeta, "--profile",
                                           kRivalProfile, "--bot", bot});
    }
    bool ended() {
        if (!status && process) status = process->ended();
        return status.has_value();
    }
    bool passed() const { return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0; }
};

struct Watch {
    std::string id, name;    // A's building
    double takenAt = -1;     // game time the rival began
    double shownAt = -1;     // game time the whole change first showed
    double notifiedAt = -1;  // game time a notification first said the building was taken
    int reads = 0;           // reads of A's buildings or of the index since the rival began
    int ownConnections = 0;  // of the own stream when the rival began
};

// The change shows whole: no row, not in the list, the map's rival colour.
bool changeShows(const Watch& w) {
    return !ListController::holds(w.id) && !rowWithId("OwnedList", w.id) &&
           coloured(w.id, content::kRivalColour);
}

Bot watcher() {
    std::vector<BotStep> steps;
    auto w = std::make_shared<Watch>();
    auto rival = std::make_shared<Rival>();
    startUp(steps);
    steps.push_back({"the hub follows the player's buildings and lists one",
                     {},
                     [w] {
                         world::LiveHub* hub = liveHub();
                         if (!hub || !hub->live() || ListController::ownedBuildings.empty()) return false;
                         w->id = ListController::ownedBuildings.front().buildingID;
                         w->name = ListController::ownedBuildings.front().buildingName;
                         return rowWithId("OwnedList", w->id) != nullptr;
                     },
                     10});
    steps.push_back({"the map shows it in the player's colour",
                     [w] { engine::log::infof("bot: live: watching {} '{}'", w->id, w->name); },
                     [w] { return coloured(w->id, content::kOwnColour); }, 10});
    steps.push_back({"a rival signs up on the same cloud", [rival] { rival->start(kNewPlayerBot, ""); },
                     [rival] { return rival->ended(); }, kJudgedLimit});
    steps.push_back(check("the rival's new-player journey held", [rival] { return rival->passed(); }));
    steps.push_back({"the rival takes the building while the hub shows",
                     [w, rival] {
                         w->takenAt = engine::Time::time;
                         w->ownConnections = liveHub() ? liveHub()->ownConnections() : -1;
                         const std::string mine = "/" + G::userName + "/ownedProperties.json";
                         http::defaultClient()->setObserver(
                             [w, mine](http::Method m, const std::string& url) {
                                 if (m != http::Method::Get) return;
                                 auto endsWith = [&](const std::string& tail) {
                                     return url.size() >= tail.size() &&
                                            url.compare(url.size() - tail.size(), tail.size(), tail) == 0;
                                 };
                                 if (endsWith(mine) || endsWith("/allOwnedProperties.json")) ++w->reads;
                             });
                         rival->start("live", w->id);
                     },
                     [w, rival] {
                         if (w->shownAt < 0 && changeShows(*w)) w->shownAt = engine::Time::time;
                         if (w->notifiedAt < 0 &&
                             notified(world::LiveHub::tookText("", w->name.empty() ? w->id : w->name), true))
                             w->notifiedAt = engine::Time::time;
                         return rival->ended() && w->shownAt >= 0 && w->notifiedAt >= 0;
                     },
                     kJudgedLimit});
    steps.push_back(check("the rival's journey held", [rival] { return rival->passed(); }));
    auto entry = std::make_shared<CloudRead>();
    steps.push_back(readCloud("read who owns the building now", entry,
                              [w] { return "allOwnedProperties/ " + w->id + ".json"; }));
    steps.push_back({"the notification names the rival and the building",
                     {},
                     [w, entry] {
                         const nlohmann::json& e = entry->value;
                         if (!e.is_object() || e.value("ownerProperty", G::userName) == G::userName)
                             return false;
                         const std::string rival =
                             world::shownPlayerName(e.value("ownerProperty", ""), e.value("ownerName", ""));
                         return notified(world::LiveHub::tookText(rival, w->name.empty() ? w->id : w->name));
                     },
                     kWithin});
    steps.push_back(check(
        "the notification, the list and the map changed within 2 s of the change reaching the hub", [w] {
            world::LiveHub* hub = liveHub();
            if (!hub) return false;
            engine::log::infof(
                "bot: live: the change reached the hub at {:.3f} s, showed at {:.3f} s, was told at {:.3f} s",
                hub->lastOwnChange(), w->shownAt, w->notifiedAt);
            const double reached = hub->lastOwnChange();
            return reached >= w->takenAt && w->shownAt - reached <= kWithin &&
                   w->notifiedAt - reached <= kWithin;
        }));
    steps.push_back(check("nothing was read again: no read of the collections, the same stream", [w] {
        http::defaultClient()->setObserver({});
        world::LiveHub* hub = liveHub();
        engine::log::infof("bot: live: {} collection reads, own stream connections {} then {}", w->reads,
                           w->ownConnections, hub ? hub->ownConnections() : -1);
        return w->reads == 0 && hub && hub->ownConnections() == w->ownConnections;
    }));
    Bot bot("live", std::move(steps));
    bot.setWatch(missingAccountWatch());
    return bot;
}

// The rival's part: take the building of WIJK_LIVE_TAKE from its floating panel on the map.
Bot taker(std::string id) {
    std::vector<BotStep> steps;
    auto at = std::make_shared<std::optional<engine::Vector2>>();
    auto panel = [id](const char* part) { return id + "/PanelPivot/Panel" + part; };
    startUp(steps);
    waitForBalance(steps);
    steps.push_back({"go to the world page: the building can be tapped",
                     [] { InputDriver::tap("PageButton2"); },
                     [id, at] {
                         auto* cam = engine::Camera::main();
                         GameObject* b = mapBuilding(id);
                         if (!onPage(2) || !cam || cam->gameObject().name != "Map Camera" || !b) return false;
                         *at = tapPointOf(*b);
                         return at->has_value();
                     },
                     10});
    steps.push_back(
        {"tap it: its panel names its owner and offers the attack", [at] { InputDriver::tap(**at); },
         [id, panel] {
             GameObject* b = mapBuilding(id);
             const std::string owner = textOf(panel("/Owner"));
             return b && panelOpen(*b) && shown(panel("/AttackButton")) && !owner.empty() &&
                    owner != world::kAskingOwner && owner != world::kNoOwner && owner != G::userName;
         },
         5});
    steps.push_back(
        {"press Attack: the battle opens",
         [panel] {
             if (auto r = InputDriver::screenRectOf(panel("/AttackButton"))) InputDriver::tap(r->center());
         },
         [id] { return shown("BattleCanvas") && !shown("HubCanvas") && G::buildingIDattack == id; }, 10});
    playUntilWon(steps);
    steps.push_back({"press WinButton: the referee has judged the win", [] { InputDriver::tap("WinButton"); },
                     [] { return shown("HubCanvas") && !shown("BattleCanvas") && !G::InAttack; },
                     kJudgedLimit});
    auto entry = std::make_shared<CloudRead>();
    steps.push_back(readCloud("read who owns the building now", entry,
                              [id] { return "allOwnedProperties/ " + id + ".json"; }));
    steps.push_back(check("the index names the rival", [entry] {
        return entry->value.is_object() && entry->value.value("ownerProperty", "") == G::userName;
    }));
    Bot bot("live", std::move(steps));
    bot.setWatch(missingAccountWatch());
    return bot;
}

Bot live() {
    const char* take = std::getenv(kTakeVariable);
    return take && *take ? taker(take) : watcher();
}

const JourneyRegistration kLive("live", live);

}  // namespace

}  // namespace app
