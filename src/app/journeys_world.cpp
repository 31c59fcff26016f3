// Journeys of the world map: the map's buildings and their floating panels, the hub's lists and the
// ranking (bot "world"), an attack from a building's floating panel (bot "panel-attack"), a building's
// cool-down across restarts (bot "cooldown"), and a device off the map data (bot "off-map").
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "app/bot.hpp"
#include "app/journey_steps.hpp"
#include "app/journeys_battle.hpp"
#include "battle/SpawningDefence.hpp"
#include "cloud/keys.hpp"
#include "cloud/rank_key.hpp"
#include "content/HubLists.hpp"
#include "platform/engine/camera.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/input_driver.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/physics.hpp"
#include "platform/engine/settings.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "platform/http/requests.hpp"
#include "platform/http/url.hpp"
#include "platform/map/map_view.hpp"
#include "state/GameDataStats.hpp"
#include "state/GlobalVariablesState.hpp"
#include "world/BuildingPanelOwner.hpp"
#include "world/ListControllerFriends.hpp"
#include "world/ListControllerRanking.hpp"
#include "world/ListControllerSurrounding.hpp"
#include "world/MapBuilding.hpp"
#include "world/OffMapNotice.hpp"
#include "world/ToggleBuildingPanel.hpp"
#include "world/Wachten.hpp"

namespace app {

namespace {

using engine::GameObject;
using engine::InputDriver;
using engine::Vector2;
using engine::Vector3;
using G = GlobalVariablesState;

constexpr std::size_t kDefaultMapBuildings = 23;  // buildings of the default map
constexpr int kRankingChecked = 150;  // ranking entries the bot reads and compares: three of the game's pages

// Cloud reads the bot checks, each of what the game itself reads: one entry, or a query with a
// limit, never a whole list of the game (those grow with every player and building). Issued
// together when the step begins, looked at once every answer is in.
struct CloudReads {
    std::size_t pending = 0;
    std::map<std::string, nlohmann::json> values;  // by path and query; null after a failed read

    const nlohmann::json& at(const std::string& path, const std::string& query = "") const {
        static const nlohmann::json none;
        auto it = values.find(path + "?" + query);
        return it == values.end() ? none : it->second;
    }
};

struct Ask {
    std::string path;   // below the cloud's base address
    std::string query;  // name=value pairs, each encoded; "" for none
};

BotStep readEach(std::string name, std::shared_ptr<CloudReads> reads,
                 std::function<std::vector<Ask>()> asks) {
    return {std::move(name),
            [reads, asks] {
                reads->values.clear();
                std::vector<Ask> all = asks();
                std::set<std::string> asked;
                for (const Ask& a : all) asked.insert(a.path + "?" + a.query);
                reads->pending = asked.size();
                for (Ask& a : all) {
                    std::string key = a.path + "?" + a.query;
                    if (!asked.erase(key)) continue;  // asked once
                    auto answered = [reads, key](nlohmann::json value) {
                        reads->values[key] = std::move(value);
                        --reads->pending;
                    };
                    http::send(
                        http::Request{http::Method::Get,
                                      G::firebaseLinkToBeUsed + a.path,
                                      {},
                                      {},
                                      http::Delivery::MainThread,
                                      a.query},
                        [answered](const http::Response& r) {
                            answered(nlohmann::json::parse(r.body, nullptr, false));
                        },
                        [answered](const std::string& error) {
                            engine::log::errorf("bot: cloud read failed: {}", error);
                            answered(nullptr);
                        });
                }
            },
            [reads] { return reads->pending == 0; }, 10};
}

// The index entry of one building, as the game reads an owner: by its ID.
std::string indexEntryOf(const std::string& id) {
    return "allOwnedProperties/ " + id + ".json";
}

// The IDs of the map's buildings, whatever their place in the selection lifecycle (on the map,
// collected for the nearby list, resting).
std::vector<std::string> mapBuildingIds() {
    std::vector<std::string> ids;
    for (const char* tag : {world::kTagBuilding, world::kTagInContentPanel, world::kTagWachten})
        for (GameObject* b : engine::findAllWithTag(tag)) ids.push_back(b->name);
    return ids;
}

// The first page of the all-owners list, as the game asks for it: the index in key order.
const std::string kOwnersPage = "orderBy=" + http::encodeComponent("\"$key\"") + "&limitToFirst=50";
// The top of the ranking, as the game asks for it: by rankKey, entries without one left out.
const std::string kRankingTop = "orderBy=" + http::encodeComponent("\"rankKey\"") + "&startAt=" +
                                http::encodeComponent(std::string("\"") + cloud::kFirstRankKey + "\"") +
                                "&limitToFirst=" + std::to_string(kRankingChecked);

GameObject* mapBuildings() {
    return InputDriver::findShown("Map/Buildings");
}

// Any point of the screen between the bars where a tap reaches the building first: the middle of its
// roof, else the first of a grid over its roof (a building can stand partly behind another).
std::optional<Vector2> tapPointOn(GameObject& b) {
    if (auto p = tapPointOf(b)) return p;
    engine::Camera* cam = engine::Camera::main();
    auto* box = b.getComponent<engine::BoxCollider>();
    if (!cam || !box) return std::nullopt;
    Vector3 foot = b.transform().position();
    for (int i = 1; i < 8; ++i)
        for (int j = 1; j < 8; ++j) {
            Vector3 at = foot + Vector3{box->size.x * (i / 8.0f - 0.5f), box->size.y * 0.9f,
                                        box->size.z * (j / 8.0f - 0.5f)};
            Vector3 s = cam->worldToScreenPoint(at);
            if (s.z <= 0 || s.x < 60 || s.x > 1020 || s.y < 300 || s.y > 1500) continue;
            engine::RaycastHit hit;
            if (engine::Physics::raycast(cam->screenPointToRay({s.x, s.y}), hit, 100) && hit.gameObject == &b)
                return Vector2{s.x, s.y};
        }
    return std::nullopt;
}

// The open panel lies on the screen between the hub's bars, its labels clear of its attack control
// (which waits for the all-owners answer); it shows the name on one line, the type in words and no ID.
bool panelReadable(GameObject& b) {
    auto rect = [&](const char* part) {
        return InputDriver::screenRectOf(b.name + "/PanelPivot/Panel" + part);
    };
    auto panel = rect(""), attack = rect("/AttackButton"), owner = rect("/Owner"), id = rect("/BuildingCode");
    if (!panel || !owner || !id) return false;
    auto apart = [](const engine::Rect& a, const engine::Rect& c) {
        return a.xMax() <= c.x || c.xMax() <= a.x || a.yMax() <= c.y || c.yMax() <= a.y;
    };
    return panel->x >= 0 && panel->xMax() <= 1080 && panel->y >= 180 && panel->yMax() <= 1660 &&
           (!attack || (apart(*attack, *owner) && apart(*attack, *id))) &&
           textOf(b.name + "/PanelPivot/Panel/BuildingType") == world::buildingType(b) &&
           drawnText(b.name + "/PanelPivot/Panel/TypeShown") == world::readableType(world::buildingType(b)) &&
           fitsOnOneLine(b.name + "/PanelPivot/Panel/NameShown") &&
           !drawnText(b.name + "/PanelPivot/Panel/BuildingCode");
}

struct RankingRow {
    std::string user;   // the player's key
    std::string shown;  // what the row shows for the player
    int hats = 0;
    bool lit = false;  // highlighted as the player's own
};

struct Chosen {
    engine::Handle<GameObject> building;
    Vector2 at;
};

// The map camera as the player moves it on the world page: where it is, and how it sees the player.
struct CameraView {
    Vector3 position, forward;
    float distance = 0;  // to the player
    float yaw = 0;       // degrees, of the view's forward direction about the vertical axis
};

std::optional<CameraView> mapCameraView() {
    GameObject* cam = InputDriver::findShown("Map Camera");
    GameObject* player = InputDriver::findShown("Player");
    if (!cam || !player || engine::Camera::main() != cam->getComponent<engine::Camera>()) return std::nullopt;
    CameraView v;
    v.position = cam->transform().position();
    v.forward = cam->transform().forward();
    v.distance = Vector3::distance(v.position, player->transform().position());
    v.yaw = std::atan2(v.forward.x, v.forward.z) * 57.29578f;
    return v;
}

// Two fingers 600 apart either side of the screen's middle, moving apart (spread > 0) or together, 12
// frames.
// A press that lands on a building still open to taps toggles its panel, also when it starts a
// gesture. Until the nearby search has taken the buildings round the player (later on a slow
// network), those can lie under the screen's middle: so gestures start where every finger that
// goes down misses them.
bool missesBuildings(Vector2 p) {
    engine::Camera* cam = engine::Camera::main();
    engine::RaycastHit hit;
    return cam && !(engine::Physics::raycast(cam->screenPointToRay(p), hit, 100) && hit.gameObject &&
                    world::answersTaps(*hit.gameObject));
}

Vector2 gestureMiddle(float halfSpan) {
    for (float off = 0; off <= 500; off += 25)
        for (float y : {900 + off, 900 - off}) {
            Vector2 mid{540, y};
            if (missesBuildings(mid - Vector2{halfSpan, 0}) && missesBuildings(mid + Vector2{halfSpan, 0}))
                return mid;
        }
    return {540, 900};
}

void pinch(float spread) {
    const Vector2 mid = gestureMiddle(300);
    for (int i = 0; i <= 12; ++i) {
        float half = 300 + spread * i / 12 / 2;
        auto phase = i == 0 ? engine::TouchPhase::Began : engine::TouchPhase::Moved;
        InputDriver::touch(7, phase, mid - Vector2{half, 0});
        InputDriver::touch(8, phase, mid + Vector2{half, 0});
        InputDriver::nextFrame();
    }
    float half = 300 + spread / 2;
    InputDriver::touch(7, engine::TouchPhase::Ended, mid - Vector2{half, 0});
    InputDriver::touch(8, engine::TouchPhase::Ended, mid + Vector2{half, 0});
    InputDriver::nextFrame();
}

// One finger dragged from the screen's middle by `by`, 12 frames.
void fingerDrag(Vector2 by) {
    const Vector2 mid = gestureMiddle(0);
    InputDriver::touch(7, engine::TouchPhase::Began, mid);
    InputDriver::nextFrame();
    for (int i = 1; i <= 12; ++i) {
        InputDriver::touch(7, engine::TouchPhase::Moved, mid + by * (i / 12.0f));
        InputDriver::nextFrame();
    }
    InputDriver::touch(7, engine::TouchPhase::Ended, mid + by);
    InputDriver::nextFrame();
}

// The gestures of the map on the world page: a pinch zooms, one finger turns the view around the player,
// the secondary button pans; the page stays and no building panel opens.
void mapCameraSteps(std::vector<BotStep>& steps) {
    auto before = std::make_shared<CameraView>();
    // Once the camera has stopped gliding: the gesture's whole effect, and the next one starts from rest.
    auto settled = [](auto ok) {
        auto last = std::make_shared<std::optional<CameraView>>();
        return [ok, last] {
            auto v = mapCameraView();
            bool still = v && *last && Vector3::distance(v->position, (*last)->position) < 1e-4f &&
                         Vector3::dot(v->forward, (*last)->forward) > 0.999999f;
            *last = v;
            bool noPanel = std::none_of(ToggleBuildingPanel::all().begin(), ToggleBuildingPanel::all().end(),
                                        [](ToggleBuildingPanel* t) { return t->booleanBuilding; });
            return still && onPage(2) && noPanel && ok(*v);
        };
    };
    auto gesture = [before](std::function<void()> act) {
        return [before, act] {
            if (auto v = mapCameraView()) *before = *v;
            act();
        };
    };
    steps.push_back(
        {"fingers spread on the map: the camera comes closer to the player", gesture([] { pinch(400); }),
         settled([before](const CameraView& v) { return v.distance < before->distance - 0.5f; }), 3});
    steps.push_back({"fingers close on the map: the camera goes back out", gesture([] { pinch(-400); }),
                     settled([before](const CameraView& v) { return v.distance > before->distance + 0.5f; }),
                     3});
    // 800 pixels turn it by 8 degrees.
    steps.push_back({"one finger across the map: the view turns around the player", gesture([] {
                         fingerDrag({-800, 0});
                     }),
                     settled([before](const CameraView& v) {
                         float turned = std::fabs(std::remainder(v.yaw - before->yaw, 360.0f));
                         return turned > 5 && std::fabs(v.distance - before->distance) < 0.05f;
                     }),
                     3});
    steps.push_back({"the secondary button dragged over the map: the view moves sideways", gesture([] {
                         InputDriver::secondary(true, {540, 900});
                         for (int i = 1; i <= 12; ++i) {
                             InputDriver::nextFrame();
                             InputDriver::pointerMove({540.0f + 25 * i, 900});
                         }
                         InputDriver::nextFrame();
                         InputDriver::secondary(false, {840, 900});
                     }),
                     settled([before](const CameraView& v) {
                         return Vector3::distance(v.position, before->position) > 0.5f &&
                                Vector3::dot(v.forward, before->forward) > 0.999f;
                     }),
                     3});
}

Bot worldJourney() {
    std::vector<BotStep> steps;
    startUp(steps);
    steps.push_back({"go to the world page", [] { InputDriver::tap("PageButton2"); },
                     [] {
                         auto* cam = engine::Camera::main();
                         return onPage(2) && cam && cam->gameObject().name == "Map Camera";
                     },
                     3});
    steps.push_back(check("the map shows the buildings of the default map, named", [] {
        GameObject* all = mapBuildings();
        GameObject* postOffice = InputDriver::findShown("w52538635");
        return all && all->childCount() == kDefaultMapBuildings && postOffice &&
               world::buildingName(*postOffice) == "Oakland Main Post Office" &&
               world::buildingType(*postOffice) == "post_office" && shown("Attribution");
    }));
    // A building near the player, one the nearby search has taken for its list: it answers a tap like
    // any other.
    auto chosen = std::make_shared<Chosen>();
    steps.push_back({"find a building near the player to tap on the screen",
                     {},
                     [chosen] {
                         for (GameObject* b : engine::findAllWithTag(world::kTagInContentPanel))
                             if (auto p = tapPointOf(*b)) {
                                 *chosen = {engine::Handle<GameObject>(b), *p};
                                 engine::log::infof("bot: tapping {} '{}'", b->name, world::buildingName(*b));
                                 return true;
                             }
                         return false;
                     },
                     5});
    steps.push_back({"tap it: its floating panel opens, readable on the screen",
                     [chosen] { InputDriver::tap(chosen->at); },
                     [chosen] {
                         GameObject* b = chosen->building.get();
                         return b && panelOpen(*b) && panelReadable(*b) &&
                                textOf(b->name + "/PanelPivot/Panel/BuildingName") == world::buildingName(*b);
                     },
                     2});
    steps.push_back({"tap it again: the panel closes", [chosen] { InputDriver::tap(chosen->at); },
                     [chosen] { return chosen->building && !panelOpen(*chosen->building); }, 2});

    mapCameraSteps(steps);

    steps.push_back(
        {"go to the rivals page", [] { InputDriver::tap("PageButton3"); }, [] { return onPage(3); }, 3});
    auto owned = std::make_shared<CloudReads>();
    steps.push_back(
        readEach("read the owners of the map's buildings, and the first page of the index", owned, [] {
            std::vector<Ask> asks{{"allOwnedProperties.json", kOwnersPage}};
            for (const std::string& id : mapBuildingIds()) asks.push_back({indexEntryOf(id), ""});
            return asks;
        }));
    // A row for a building inside the radius that nobody owns. When the building the list was offered
    // (the last one collected) is owned already, by the player after conquering the one next door or by
    // a rival sharing the cloud: no row and the empty hint, or, for a rival's building whose row was made
    // before the all-owners names had come, its row (showing "No owner yet", or the owner a root record
    // names).
    steps.push_back(
        {"the nearby list offers an unowned building near the player, or refuses an owned one",
         [] { InputDriver::tap("TabNearby"); },
         [owned] {
             auto ownerOf = [&](const std::string& id) {
                 const nlohmann::json& entry = owned->at(indexEntryOf(id));
                 return entry.is_object() ? entry.value("ownerProperty", "") : std::string();
             };
             GameObject* player = InputDriver::findShown("Player");
             auto rows = rowsOf("NearbyList");
             auto earningsFine = [](GameObject& row) {
                 int earnings = std::atoi(rowText(row, "Earnings").c_str());
                 return earnings >= 3 && earnings <= 19;
             };
             for (GameObject* row : rows) {
                 GameObject* b = InputDriver::findShown(rowText(*row, "BuildingID"));
                 if (!b || !player || rowText(*row, "Owner") != ListControllerSurrounding::kNoOwner ||
                     !earningsFine(*row) || rowText(*row, "Location") != world::buildingName(*b) ||
                     !ownerOf(b->name).empty())
                     continue;
                 float d2 = (b->transform().position() - player->transform().position()).sqrMagnitude();
                 if (d2 < GameDataStats::lv1wsDon) return true;
             }
             auto* nearby = engine::Engine::current().findObjectOfType<ListControllerSurrounding>();
             // The list has looked at the collection as it is now.
             if (!nearby || !nearby->Waiting || nearby->changeBool ||
                 nearby->checkArrayLength != static_cast<int>(nearby->surroundingArray.size()) ||
                 nearby->surroundingArray.empty() || !nearby->surroundingArray.back())
                 return false;
             const std::string offered = nearby->surroundingArray.back()->name;
             const std::string owner = ownerOf(offered);
             if (owner.empty()) return false;
             if (rows.empty()) {
                 engine::log::infof("bot: the nearby list refused {}, owned by {}", offered, owner);
                 return shown("NearbySection/EmptyHint");
             }
             // The player's own names are in long before the list looks (they load at start-up).
             if (owner == G::userName) return false;
             const std::string shownOwner = rowText(*rows[0], "Owner");
             bool listed = rows.size() == 1 && rowText(*rows[0], "BuildingID") == offered &&
                           (shownOwner == owner || shownOwner == ListControllerSurrounding::kNoOwner) &&
                           earningsFine(*rows[0]);
             if (listed)
                 engine::log::infof("bot: the nearby list shows {}, owned by {}, from before the owners came",
                                    offered, owner);
             return listed;
         },
         10});
    steps.push_back({"the all-owners list holds the rivals' buildings with their owners",
                     [] { InputDriver::tap("TabOwners"); },
                     [owned] {
                         const nlohmann::json& page = owned->at("allOwnedProperties.json", kOwnersPage);
                         if (!page.is_object() || page.size() < 4) return false;
                         // Rows exist for the entries in view: the first rivals of the page (in key
                         // order, as a JSON object holds them) each have one.
                         auto rows = rowsOf("OwnersList");
                         std::size_t rivals = 0;
                         for (const auto& [key, b] : page.items()) {
                             if (b.value("ownerProperty", "") == G::userName) continue;
                             if (rivals++ == rows.size() && !rows.empty()) break;
                             bool listed = std::any_of(rows.begin(), rows.end(), [&](GameObject* r) {
                                 // The owner by the name the index gives, where it gives one.
                                 const std::string name = b.value("ownerName", "");
                                 return rowText(*r, "BuildingID") == b.value("buildingID", "?") &&
                                        rowText(*r, "Owner") == b.value("ownerProperty", "?") &&
                                        (name.empty() ||
                                         rowText(*r, "OwnerName") ==
                                             world::shownPlayerName(b.value("ownerProperty", ""), name)) &&
                                        rowText(*r, "Location") == b.value("buildingName", "?");
                             });
                             if (!listed) return false;
                         }
                         return true;
                     },
                     10});
    steps.push_back({"look at the waiting list", [] { InputDriver::tap("TabWaiting"); },
                     [] { return shown("WaitingSection") && onPage(3); }, 2});
    auto waitingSince = std::make_shared<double>(0);
    steps.push_back({"look at the waiting list a moment",
                     [waitingSince] { *waitingSince = engine::Time::time; },
                     [waitingSince] { return engine::Time::time - *waitingSince >= 0.5; }, 1});
    auto players = std::make_shared<CloudReads>();
    steps.push_back(readEach("read the top of the ranking and the player's own entry", players, [] {
        return std::vector<Ask>{{"allUsers.json", kRankingTop}, {"allUsers/" + G::userName + ".json", ""}};
    }));
    // The list has rows only for what its view shows: the bot reads them as the wheel scrolls it down.
    auto seen = std::make_shared<std::map<int, RankingRow>>();
    steps.push_back(
        {"the ranking lists every player by hats, the player's own row highlighted",
         [seen] {
             seen->clear();
             InputDriver::tap("TabRanking");
         },
         [players, seen] {
             const nlohmann::json& top = players->at("allUsers.json", kRankingTop);
             if (!top.is_object() || !players->at("allUsers/" + G::userName + ".json").is_object() ||
                 shown("RankingSection/LoadingText"))
                 return false;
             // The ranking's order: by rankKey, high hats first, equal hats by key; an entry
             // whose rankKey is not the one its hats give has no place.
             std::vector<std::pair<std::string, std::string>> expected;  // rankKey, key
             for (const auto& [key, e] : top.items())
                 if (e.is_object() && e.value("numberOfHats", nlohmann::json()).is_number() &&
                     cloud::rankKeyHolds(e.value("rankKey", ""), e["numberOfHats"].get<long long>(), key))
                     expected.emplace_back(e["rankKey"].get<std::string>(), key);
             std::sort(expected.begin(), expected.end());
             // Fewer than asked for: the read holds the whole ranking, so the list ends there.
             const bool whole = top.size() < static_cast<std::size_t>(kRankingChecked);
             std::size_t before = seen->size();
             for (GameObject* row : rowsOf("RankingList")) {
                 auto* bg = row->getComponent<engine::Image>();
                 auto* item = row->getComponent<RankingItemController>();
                 (*seen)[std::atoi(rowText(*row, "Index").c_str())] = {
                     item ? item->userName : "", rowText(*row, "User"),
                     std::atoi(rowText(*row, "Hats").c_str()),
                     bg && bg->color == ListControllerRanking::kOwnRow};
             }
             if (seen->size() < expected.size()) {
                 if (seen->size() > before)
                     if (auto r = InputDriver::screenRectOf("RankingList")) {
                         InputDriver::pointerMove(r->center());
                         InputDriver::scroll(-r->height / 800);  // half a view
                     }
                 return false;
             }
             int own = 0, rank = 1;
             for (const auto& [index, r] : *seen) {
                 if (index != rank) return false;
                 if (static_cast<std::size_t>(rank) > expected.size()) break;  // past what was read
                 const nlohmann::json& e = top[expected[rank - 1].second];
                 // Each player by the name chosen, never by the key.
                 if (r.user != expected[rank - 1].second || r.hats != e["numberOfHats"].get<int>() ||
                     r.lit != (r.user == G::userName) ||
                     r.shown != world::shownPlayerName(r.user, e.value("displayName", "")))
                     return false;
                 own += r.lit;
                 ++rank;
             }
             if (!whole) return true;
             return seen->size() == expected.size() && own == 1;
         },
         25});
    auto since = std::make_shared<double>(0);
    steps.push_back({"look at the ranking a moment", [since] { *since = engine::Time::time; },
                     [since] { return engine::Time::time - *since >= 0.5; }, 1});
    auto mine = std::make_shared<CloudRead>();
    steps.push_back(readCloud("read the player's own buildings", mine,
                              [] { return G::userName + "/ownedProperties.json"; }));
    steps.push_back({"the owned list shows every building the player owns",
                     [] { InputDriver::tap("PageButton1"); },
                     [mine] {
                         auto rows = rowsOf("OwnedList");
                         std::size_t owned = mine->value.is_object() ? mine->value.size() : 0;
                         if (!onPage(1) || rows.size() != owned) return false;
                         for (GameObject* r : rows)
                             if (!mine->value.contains(rowText(*r, "BuildingID"))) return false;
                         return owned > 0 || shown("OwnedPage/EmptyHint");
                     },
                     3});
    steps.push_back({"look at the owned list a moment", [since] { *since = engine::Time::time; },
                     [since] { return engine::Time::time - *since >= 0.5; }, 1});
    steps.push_back(
        {"back to the world page", [] { InputDriver::tap("PageButton2"); }, [] { return onPage(2); }, 3});
    // A device that has chosen no building yet has no last target to offer: the control is hidden.
    steps.push_back({"the owner panel opens with the last target (or its control is hidden)",
                     [] {
                         if (!G::buildingIDattack.empty()) InputDriver::tap("LastTargetButton");
                     },
                     [] {
                         if (G::buildingIDattack.empty())
                             return !shown("LastTargetButton") && !shown("OwnerPanel");
                         return shown("OwnerPanel") && !G::buildingName.empty() &&
                                textOf("OwnerPanel/BuildingName") == G::buildingName &&
                                textOf("OwnerPanel/BuildingID") == G::buildingIDattack &&
                                !drawnText("OwnerPanel/BuildingID") &&
                                (G::buildingType.empty() || drawnText("OwnerPanel/BuildingType") ==
                                                                world::readableType(G::buildingType));
                     },
                     2});
    steps.push_back({"and closes",
                     [] {
                         if (shown("OwnerPanel")) InputDriver::tap("CloseOwnerButton");
                     },
                     [] { return !shown("OwnerPanel"); }, 2});
    return Bot("world", std::move(steps));
}

// A rival's building attacked from its floating panel on the map, the biggest one that can be tapped (a
// press on a panel lying over its building would reach the building): the panel names the owner the
// lists know, the battle meets the owner's stored defence, the match record names the owner, no panel is
// open when the map shows again (the won building leaves the taps until the next start; bot "own-panel"
// then finds its panel), and the new hub's nearby list says that nothing new is near.
Bot panelAttackJourney() {
    struct Target {
        engine::Handle<GameObject> building;
        std::string owner;
        std::string ownerShown;  // the owner's chosen name as the panel shows it
        nlohmann::json layout;
    };
    std::vector<BotStep> steps;
    auto target = std::make_shared<Target>();
    auto owners = std::make_shared<CloudReads>(), details = std::make_shared<CloudReads>();
    startUp(steps);
    waitForBalance(steps);
    steps.push_back({"go to the world page", [] { InputDriver::tap("PageButton2"); },
                     [] {
                         auto* cam = engine::Camera::main();
                         return onPage(2) && cam && cam->gameObject().name == "Map Camera" &&
                                ListControllerFriends::answered;
                     },
                     10});
    // Who owns what, one index entry per building of the map, then each rival building's stored
    // defence and its owner's chosen name.
    auto ownerOf = [owners](const std::string& id) {
        const nlohmann::json& e = owners->at(indexEntryOf(id));
        return e.is_object() ? e : nlohmann::json::object();
    };
    steps.push_back(readEach("read who owns the map's buildings", owners, [] {
        std::vector<Ask> asks;
        for (const std::string& id : mapBuildingIds()) asks.push_back({indexEntryOf(id), ""});
        return asks;
    }));
    auto layoutPath = [](const std::string& owner, const std::string& id) {
        return owner + "/ownedProperties/" + id + "/characterPositions.json";
    };
    auto namePath = [](const std::string& owner) { return owner + "/playerData/displayName.json"; };
    steps.push_back(
        readEach("read the rivals' stored defences and names", details, [ownerOf, layoutPath, namePath] {
            std::vector<Ask> asks;
            for (const std::string& id : mapBuildingIds()) {
                std::string owner = ownerOf(id).value("ownerProperty", "");
                if (owner.empty() || owner == G::userName || !cloud::keyProblem(owner).empty()) continue;
                asks.push_back({layoutPath(owner, id), ""});
                asks.push_back({namePath(owner), ""});
            }
            return asks;
        }));
    steps.push_back(check("a rival owns a building on the screen with a stored defence",
                          [ownerOf, details, layoutPath, namePath, target] {
                              float biggest = 0;
                              for (GameObject* b : engine::findAllWithTag(world::kTagBuilding)) {
                                  const nlohmann::json entry = ownerOf(b->name);
                                  std::string owner = entry.value("ownerProperty", ""),
                                              ownerName = entry.value("ownerName", "");
                                  if (owner.empty() || owner == G::userName || !tapPointOn(*b)) continue;
                                  const nlohmann::json& layout = details->at(layoutPath(owner, b->name));
                                  auto* box = b->getComponent<engine::BoxCollider>();
                                  float area = box ? box->size.x * box->size.z : 0;
                                  if (!layout.is_object() || layout.empty() || area <= biggest) continue;
                                  biggest = area;
                                  // The index's name for the owner, else the one the owner's record holds.
                                  const nlohmann::json& chosen = details->at(namePath(owner));
                                  if (ownerName.empty() && chosen.is_string())
                                      ownerName = chosen.get<std::string>();
                                  *target = {engine::Handle<GameObject>(b), owner,
                                             world::shownPlayerName(owner, ownerName), layout};
                              }
                              if (target->building)
                                  engine::log::infof("bot: attacking {} '{}' of {} from its panel",
                                                     target->building->name,
                                                     world::buildingName(*target->building), target->owner);
                              return static_cast<bool>(target->building);
                          }));
    auto panelOf = [target](const char* part) {
        return target->building ? target->building->name + "/PanelPivot/Panel" + part : std::string("?");
    };
    steps.push_back({"tap it: its panel names the owner and offers the attack",
                     [target] {
                         if (auto p = target->building ? tapPointOn(*target->building) : std::nullopt)
                             InputDriver::tap(*p);
                     },
                     [target, panelOf] {
                         GameObject* b = target->building.get();
                         return b && panelOpen(*b) && panelReadable(*b) &&
                                drawnText(panelOf("/OwnerShown")) == target->ownerShown &&
                                textOf(panelOf("/Owner")) == target->owner && shown(panelOf("/AttackButton"));
                     },
                     2});
    steps.push_back(
        check("a press on the attack control does not reach the building under the panel", [target, panelOf] {
            auto r = InputDriver::screenRectOf(panelOf("/AttackButton"));
            engine::Camera* cam = engine::Camera::main();
            if (!r || !cam || !target->building) return false;
            engine::RaycastHit hit;
            return !engine::Physics::raycast(cam->screenPointToRay(r->center()), hit, 100) ||
                   hit.gameObject != target->building.get();
        }));
    steps.push_back({"press Attack: the battle opens against the owner, every panel closed",
                     [panelOf] {
                         if (auto r = InputDriver::screenRectOf(panelOf("/AttackButton")))
                             InputDriver::tap(r->center());
                     },
                     [target] {
                         bool closed = std::none_of(
                             ToggleBuildingPanel::all().begin(), ToggleBuildingPanel::all().end(),
                             [](ToggleBuildingPanel* t) { return t->booleanBuilding; });
                         return shown("BattleCanvas") && !shown("HubCanvas") && target->building &&
                                G::ownerProperty == target->owner &&
                                G::buildingIDattack == target->building->name && closed;
                     },
                     10});
    steps.push_back({"the battle places the owner's stored defenders where the owner laid them out",
                     {},
                     [target] {
                         auto* placing = engine::Engine::current().findObjectOfType<SpawningDefence>();
                         if (!placing || placing->placed().size() != target->layout.size()) return false;
                         std::size_t i = 0;
                         for (const auto& [key, p] : target->layout.items()) {
                             GameObject* d = placing->placed()[i++].get();
                             if (!d ||
                                 std::abs(d->transform().position().x - p.value("positionX", 1e9)) > 1e-3 ||
                                 std::abs(d->transform().position().z - p.value("positionZ", 1e9)) > 1e-3)
                                 return false;
                         }
                         return true;
                     },
                     6});
    playUntilWon(steps);
    steps.push_back({"press WinButton", [] { InputDriver::tap("WinButton"); },
                     [] { return shown("HubCanvas") && !shown("BattleCanvas") && !G::InAttack; },
                     kJudgedLimit});
    // The newest match records: they are keyed by the time of the battle's judging.
    auto matches = std::make_shared<CloudReads>();
    const std::string newest = "orderBy=" + http::encodeComponent("\"$key\"") + "&limitToLast=20";
    steps.push_back(readEach("read the newest match records", matches, [newest] {
        return std::vector<Ask>{{"allPlayedMatches.json", newest}};
    }));
    steps.push_back(check("the win names the owner as the defender", [matches, newest, target] {
        const nlohmann::json& records = matches->at("allPlayedMatches.json", newest);
        if (!records.is_object()) return false;
        for (const auto& [key, m] : records.items())
            if (m.value("outcomeMatch", "") == "Winst" && m.value("attackerName", "") == G::userName &&
                m.value("defenderName", "") == target->owner &&
                m.value("buildingName", "") == world::buildingName(*target->building))
                return true;
        return false;
    }));
    steps.push_back({"back on the world page no panel is open", [] { InputDriver::tap("PageButton2"); },
                     [target] {
                         GameObject* b = target->building.get();
                         return onPage(2) && b && !panelOpen(*b) &&
                                std::none_of(ToggleBuildingPanel::all().begin(),
                                             ToggleBuildingPanel::all().end(),
                                             [](ToggleBuildingPanel* t) { return t->booleanBuilding; });
                     },
                     5});
    // The buildings around the player were taken by the first hub's search: the new hub's nearby list
    // has none to offer, and says so on the screen once it has looked (it starts 3 s after the hub).
    steps.push_back({"the nearby list of the new hub says nothing new is near",
                     [] {
                         InputDriver::tap("PageButton3");
                         InputDriver::tap("TabNearby");
                     },
                     [] {
                         return onPage(3) && rowsOf("NearbyList").empty() &&
                                drawnText("NearbySection/EmptyHint") == content::kNothingNearby;
                     },
                     10});
    return Bot("panel-attack", std::move(steps));
}

// The panel of a building the player owns (the cloud says so) names no owner to attack: it says it is
// the player's and has no attack control, so a win cannot take it again and wipe its saved defence.
Bot ownPanelJourney() {
    std::vector<BotStep> steps;
    auto chosen = std::make_shared<Chosen>();
    auto mine = std::make_shared<CloudRead>();
    startUp(steps);
    steps.push_back(readCloud("read the player's own buildings", mine,
                              [] { return G::userName + "/ownedProperties.json"; }));
    steps.push_back({"go to the world page", [] { InputDriver::tap("PageButton2"); },
                     [] {
                         auto* cam = engine::Camera::main();
                         return onPage(2) && cam && cam->gameObject().name == "Map Camera";
                     },
                     3});
    steps.push_back(check("the player owns a building that can be tapped", [mine, chosen] {
        if (!mine->value.is_object()) return false;
        for (GameObject* b : engine::findAllWithTag(world::kTagBuilding))
            if (mine->value.contains(b->name))
                if (auto p = tapPointOn(*b)) {
                    *chosen = {engine::Handle<GameObject>(b), *p};
                    engine::log::infof("bot: tapping the player's own {} '{}'", b->name,
                                       world::buildingName(*b));
                    return true;
                }
        return false;
    }));
    steps.push_back({"tap it: its panel says it is the player's and offers no attack",
                     [chosen] { InputDriver::tap(chosen->at); },
                     [chosen] {
                         GameObject* b = chosen->building.get();
                         const std::string panel = b ? b->name + "/PanelPivot/Panel" : "?";
                         return b && panelOpen(*b) &&
                                drawnText(panel + "/OwnerShown") == BuildingPanelOwner::kOwn &&
                                !shown(panel + "/AttackButton");
                     },
                     2});
    steps.push_back({"and still once the all-owners answer is in",
                     {},
                     [chosen] {
                         GameObject* b = chosen->building.get();
                         const std::string panel = b ? b->name + "/PanelPivot/Panel" : "?";
                         return ListControllerFriends::answered && b && panelOpen(*b) &&
                                drawnText(panel + "/OwnerShown") == BuildingPanelOwner::kOwn &&
                                !shown(panel + "/AttackButton");
                     },
                     10});
    return Bot("own-panel", std::move(steps));
}

// A building resting after a lost attack, across restarts. The building is the one the setting
// "botCooldownBuilding" names, else the first map building that rests when the hub appears. The run
// says how long it rests; when less than a minute is left it waits until the building is back.
// Quitting then saves what is left (still resting) or removes its keys (back on the map).
Bot cooldownJourney() {
    std::vector<BotStep> steps;
    auto id = std::make_shared<std::string>();
    startUp(steps);
    steps.push_back({"find the resting building",
                     [id] { *id = engine::Settings::current().getString("botCooldownBuilding"); },
                     [id] {
                         if (!id->empty()) return InputDriver::findShown(*id) != nullptr;
                         auto resting = engine::findAllWithTag(world::kTagWachten);
                         if (!resting.empty()) *id = resting.front()->name;
                         return !id->empty();
                     },
                     3});
    auto wait = std::make_shared<bool>(false);
    steps.push_back({"say how long it rests",
                     [id, wait] {
                         GameObject* b = InputDriver::findShown(*id);
                         auto* w = b ? b->getComponent<Wachten>() : nullptr;
                         if (!w) return;
                         engine::log::infof("bot: cool-down of {}: {}, {:.1f} s left", *id, b->tag,
                                            w->counter);
                         *wait = b->tag == world::kTagWachten && w->counter < 60;
                     },
                     [id] {
                         GameObject* b = InputDriver::findShown(*id);
                         auto* w = b ? b->getComponent<Wachten>() : nullptr;
                         return w && w->counter <= Wachten::kInitialCounter;
                     },
                     0.5});
    steps.push_back({"a building with less than a minute left is back once its time has run out",
                     {},
                     [id, wait] {
                         GameObject* b = InputDriver::findShown(*id);
                         if (!*wait) return true;
                         bool back = b && b->tag == world::kTagBuilding;
                         if (back) engine::log::infof("bot: {} is back on the map", *id);
                         return back;
                     },
                     80});
    return Bot("cooldown", std::move(steps));
}

// A device off the map data (run it with --position far from the map): the map says so and offers its
// centre; the control puts the device there, the map shows round it and the profile keeps the place.
Bot offMapJourney() {
    std::vector<BotStep> steps;
    startUp(steps);
    steps.push_back({"go to the world page", [] { InputDriver::tap("PageButton2"); },
                     [] { return onPage(2) && drawnText("OffMapPanel/OffMapText") == OffMapNotice::kText; },
                     3});
    steps.push_back({"press the control: the map shows round the device at the map's centre",
                     [] { InputDriver::tap("OffMapPanel/OffMapButton"); },
                     [] {
                         GameObject* all = mapBuildings();
                         auto data = map::MapSource::data();
                         const std::string centre = map::formatLatLon(data->centre());
                         return onPage(2) && !shown("OffMapPanel") && all && all->childCount() > 0 &&
                                engine::Settings::current().getString(map::MapSource::kPositionKey) == centre;
                     },
                     5});
    steps.push_back({"the nearby search finds the buildings round the player",
                     {},
                     [] { return !engine::findAllWithTag(world::kTagInContentPanel).empty(); },
                     5});
    return Bot("off-map", std::move(steps));
}

const JourneyRegistration kWorld("world", worldJourney);
const JourneyRegistration kCooldown("cooldown", cooldownJourney);
const JourneyRegistration kPanelAttack("panel-attack", panelAttackJourney);
const JourneyRegistration kOwnPanel("own-panel", ownPanelJourney);
const JourneyRegistration kOffMap("off-map", offMapJourney);

}  // namespace

}  // namespace app
