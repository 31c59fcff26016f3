// Journey "rematch": two battles in one run. The first is started from a map building's floating panel
// and won; back in the hub the bot looks at the world page and the defence editor of the captured
// building, then attacks a rival from the all-owners list. Each battle must begin with only its own
// units, and none may be left anywhere once it is over: a unit left behind would stand on the map,
// fight in the editor and kill the next battle's Don before a card is played.
#include <memory>
#include <string>
#include <vector>

#include "app/bot.hpp"
#include "app/journey_steps.hpp"
#include "app/journeys_battle.hpp"
#include "battle/AttackingCharController.hpp"
#include "battle/DragGameObject.hpp"
#include "battle/Spawner.hpp"
#include "battle/UIScript.hpp"
#include "platform/engine/camera.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/input.hpp"
#include "platform/engine/input_driver.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/physics.hpp"
#include "platform/engine/ui_controls.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "state/GlobalVariablesState.hpp"
#include "world/MapBuilding.hpp"
#include "world/ToggleBuildingPanel.hpp"

namespace app {

namespace {

using engine::GameObject;
using engine::InputDriver;
using engine::Vector2;
using engine::Vector3;
using G = GlobalVariablesState;

// A battle unit: an attacker (while it drops in it is untagged, but its controller is on; a card's
// preview has it off), a defender or the Don.
bool isAttacker(const GameObject& o) {
    auto* c = o.getComponent<AttackingCharController>();
    return o.tag == "AttackingChar" || (c && c->enabled());
}
bool isUnit(const GameObject& o) {
    return isAttacker(o) || o.tag == "DefendingChar" || o.tag == "Don";
}

// Every battle unit of every loaded scene (the kept one too), shown or hidden, with the scene it is in.
struct Unit {
    GameObject* object;
    engine::Scene* scene;
};
std::vector<Unit> allUnits() {
    std::vector<engine::Scene*> scenes = engine::scenes().loaded();
    if (engine::Scene* kept = engine::scenes().kept()) scenes.push_back(kept);
    std::vector<Unit> out;
    for (engine::Scene* s : scenes) {
        std::vector<GameObject*> pending(s->roots().begin(), s->roots().end());
        while (!pending.empty()) {
            GameObject* o = pending.back();
            pending.pop_back();
            if (!o || o->destroyed()) continue;
            if (isUnit(*o)) out.push_back({o, s});
            for (GameObject* c : o->children()) pending.push_back(c);
        }
    }
    return out;
}

// Units that are not in the loaded scene `sceneName` (every unit when it is empty). A new count is said
// in the log with the first few of them.
std::size_t unitsOutside(const std::string& sceneName) {
    static std::size_t said = 0;
    engine::Scene* home = sceneName.empty() ? nullptr : engine::scenes().byName(sceneName);
    std::vector<Unit> outside;
    for (const Unit& u : allUnits())
        if (!home || u.scene != home) outside.push_back(u);
    if (outside.size() != said) {
        said = outside.size();
        engine::log::infof("bot: {} units outside {}", said, sceneName.empty() ? "any battle" : sceneName);
        for (std::size_t i = 0; i < outside.size() && i < 3; ++i)
            engine::log::infof("bot:   {} ({}) in scene {}", outside[i].object->name, outside[i].object->tag,
                               outside[i].scene->name());
    }
    return outside.size();
}

std::vector<engine::Handle<GameObject>> attackerList() {
    std::vector<engine::Handle<GameObject>> out;
    for (const Unit& u : allUnits())
        if (isAttacker(*u.object)) out.emplace_back(u.object);
    return out;
}

std::size_t attackers() {
    std::size_t n = 0;
    for (const Unit& u : allUnits()) n += isAttacker(*u.object);
    return n;
}

// ---- the map's floating panel ----

// Tries the map's buildings in turn: tap one, and once its panel is open press the panel's Attack.
// A panel that lies over its own building passes the press to the building (which closes it), so
// the bot then goes on to the next building.
struct PanelAttack {
    std::vector<engine::Handle<GameObject>> candidates;
    std::size_t at = 0;
    int phase = 0;  // 0 tap the building, 1 wait for its panel, 2 wait for the battle
    double since = 0;
    std::string id;  // the building attacked
    int zoomedOut = 0;
};

// Two fingers closing from 900 to 300 apart around the screen's middle: the map camera goes out.
void pinchClose() {
    const Vector2 mid{540, 900};
    for (int i = 0; i <= 12; ++i) {
        float half = 450 - 300.0f * i / 12;
        auto phase = i == 0 ? engine::TouchPhase::Began : engine::TouchPhase::Moved;
        InputDriver::touch(7, phase, mid - Vector2{half, 0});
        InputDriver::touch(8, phase, mid + Vector2{half, 0});
        InputDriver::nextFrame();
    }
    InputDriver::touch(7, engine::TouchPhase::Ended, mid - Vector2{150, 0});
    InputDriver::touch(8, engine::TouchPhase::Ended, mid + Vector2{150, 0});
    InputDriver::nextFrame();
}

bool panelAttackStep(PanelAttack& p) {
    if (shown("BattleCanvas") && !shown("HubCanvas")) return true;
    double now = engine::Time::unscaledTime;
    if (p.candidates.empty())
        for (GameObject* b : engine::findAllWithTag(world::kTagBuilding)) p.candidates.emplace_back(b);
    while (p.at < p.candidates.size()) {
        GameObject* b = p.candidates[p.at].get();
        if (!b) {
            ++p.at;
            p.phase = 0;
            continue;
        }
        if (p.phase == 0) {
            auto at = tapPointOf(*b);
            if (!at) {
                ++p.at;
                continue;
            }
            InputDriver::tap(*at);
            p.phase = 1;
            p.since = now;
            return false;
        }
        if (p.phase == 1) {
            if (panelOpen(*b) && InputDriver::screenRectOf(b->name + "/PanelPivot/Panel/AttackButton")) {
                p.id = textOf(b->name + "/PanelPivot/Panel/BuildingCode");
                engine::log::infof("bot: pressing Attack on the panel of {} '{}'", b->name,
                                   world::buildingName(*b));
                InputDriver::tap(b->name + "/PanelPivot/Panel/AttackButton");
                p.phase = 2;
                p.since = now;
            } else if (now - p.since > 1) {
                ++p.at;
                p.phase = 0;
            }
            return false;
        }
        if (now - p.since > 3) {  // the press went to the building under the panel
            engine::log::infof("bot: the panel of {} started no battle; next building", b->name);
            ++p.at;
            p.phase = 0;
        }
        return false;
    }
    // None opened a battle: fingers close on the map to see more of it, then the buildings again.
    if (p.zoomedOut < 4) {
        pinchClose();
        ++p.zoomedOut;
    }
    p.candidates.clear();
    p.at = 0;
    return false;
}

// ---- the editor ----

std::vector<GameObject*> placedDefenders() {
    return engine::findAllWithTag("SaveDefenceToFirebase");
}

// A moment of play with a condition that must hold all through it.
BotStep holdsFor(std::string name, double seconds, std::function<bool()> ok) {
    auto since = std::make_shared<double>(0);
    auto failed = std::make_shared<bool>(false);
    return {std::move(name), [since, failed] { *since = engine::Time::time, *failed = false; },
            [since, failed, seconds, ok] {
                if (*failed || !ok()) {
                    *failed = true;
                    return false;
                }
                return engine::Time::time - *since >= seconds;
            },
            seconds + 2};
}

struct Seen {
    std::string captured;  // the building won from the panel
};

Bot rematch() {
    std::vector<BotStep> steps;
    auto seen = std::make_shared<Seen>();
    startUp(steps);
    waitForBalance(steps);

    // 1. A battle started from the map's floating panel, won.
    steps.push_back({"go to the world page", [] { InputDriver::tap("PageButton2"); },
                     [] {
                         auto* cam = engine::Camera::main();
                         return onPage(2) && cam && cam->gameObject().name == "Map Camera";
                     },
                     3});
    auto panel = std::make_shared<PanelAttack>();
    steps.push_back({"attack a building from its floating panel",
                     {},
                     [panel, seen] {
                         bool in = panelAttackStep(*panel);
                         if (in) seen->captured = panel->id;
                         return in && !seen->captured.empty() && G::buildingIDattack == seen->captured;
                     },
                     30});
    steps.push_back({"the battle deals its hand with only its own units",
                     {},
                     [] { return shown("Card1/Cost") && shown("NextCard") && engine::findWithTag("Don"); },
                     4});
    steps.push_back(check("every unit of the first battle is in the battle scene, no attacker yet",
                          [] { return unitsOutside("Aanval30") == 0 && attackers() == 0; }));
    playUntilWon(steps);
    steps.push_back(check("the units played are in the battle scene",
                          [] { return attackers() > 0 && unitsOutside("Aanval30") == 0; }));

    // 2. The result is decided: a card dragged now places nothing. The elixir stands once the battle
    // is decided, so the bot drags the cheapest card: one the elixir affords whenever any is.
    auto before = std::make_shared<std::vector<engine::Handle<GameObject>>>();
    steps.push_back({"drag the cheapest card onto the field behind the win panel",
                     {},
                     [before] {
                         UIScript* ui = UIScript::instance.get();
                         float fill = ui && ui->progressBar ? ui->progressBar->fillAmount() : 0;
                         GameObject* chosen = nullptr;
                         int chosenCost = 0;
                         for (const char* name : {"Card1", "Card2", "Card3", "Card4"}) {
                             GameObject* card = InputDriver::findShown(name);
                             GameObject* cost = card ? card->child(0) : nullptr;
                             auto* image = cost ? cost->getComponent<engine::Image>() : nullptr;
                             std::optional<int> c = image ? costOfImage(image->sprite) : std::nullopt;
                             if (!c || !InputDriver::screenPointOf(*card)) continue;
                             if (!chosen || *c < chosenCost) chosen = card, chosenCost = *c;
                         }
                         if (!chosen) return false;
                         *before = attackerList();
                         InputDriver::drag(*InputDriver::screenPointOf(*chosen), {540, 640}, 12);
                         engine::log::infof(
                             "bot: card {} dragged after the win ({})", chosen->name,
                             DragGameObject::affordable(fill, chosenCost) ? "affordable" : "not affordable");
                         return true;
                     },
                     15});
    steps.push_back(holdsFor("no unit is placed once the battle is won", 1.5, [before] {
        for (const auto& a : attackerList()) {
            bool old = false;
            for (const auto& b : *before) old = old || b.get() == a.get();
            if (!old) return false;
        }
        return shown("WinPanel");
    }));

    steps.push_back({"press WinButton", [] { InputDriver::tap("WinButton"); },
                     [] {
                         return shown("HubCanvas") && !shown("BattleCanvas") && !G::InAttack &&
                                !engine::scenes().byName("Aanval30");
                     },
                     kJudgedLimit});
    steps.push_back(
        check("no battle unit is left in the hub or the map", [] { return unitsOutside("") == 0; }));

    // 3. The world page and the defence editor of the captured building hold no battle unit.
    steps.push_back(
        {"go to the world page again", [] { InputDriver::tap("PageButton2"); }, [] { return onPage(2); }, 3});
    steps.push_back(holdsFor("the map shows no battle unit", 1, [] { return unitsOutside("") == 0; }));
    openDefenceEditor(steps, [seen] { return seen->captured; });
    steps.push_back(holdsFor("the editor holds no battle unit", 2.5,
                             [] { return attackers() == 0 && unitsOutside("DefenceSceneNew") == 0; }));
    steps.push_back(
        {"place a Colt defender",
         [] {
             GameObject* card = InputDriver::findShown("Cardcolt");
             GameObject* border = engine::findWithTag("Border");
             if (!card || !border) return;
             Vector3 b = border->transform().position();
             auto from = screenOf(card->transform().position()), to = screenOf({-3, b.y, b.z + 8});
             if (from && to) InputDriver::drag(*from, *to, 12);
         },
         [] { return placedDefenders().size() == 1 && !engine::Input::getMouseButton(0); }, 3});
    steps.push_back(holdsFor("the defender stands unharmed", 2, [] {
        return placedDefenders().size() == 1 && attackers() == 0 && unitsOutside("DefenceSceneNew") == 0;
    }));
    steps.push_back({"save the defence", [] { InputDriver::tap("SaveButton"); },
                     [] { return shown("HubCanvas") && !engine::scenes().byName("DefenceSceneNew"); }, 15});
    auto node = std::make_shared<CloudRead>();
    steps.push_back(readCloud("read the captured building", node, [seen] {
        return G::userName + "/ownedProperties/" + seen->captured + ".json";
    }));
    steps.push_back(check("the cloud holds the one defender placed", [node] {
        const auto& v = node->value;
        return v.is_object() && v.value("defenceSet", false) && v.contains("characterPositions") &&
               v["characterPositions"].size() == 1;
    }));
    steps.push_back(check("no unit is left from the editor", [] { return unitsOutside("") == 0; }));

    // 4. A second battle from the all-owners list begins with its own units only, and its Don stands
    //    until cards are played.
    steps.push_back(
        {"go to the rivals page", [] { InputDriver::tap("PageButton3"); }, [] { return onPage(3); }, 3});
    auto rival = std::make_shared<std::string>();
    steps.push_back({"a rival's building is listed", [] { InputDriver::tap("TabOwners"); },
                     [rival] {
                         for (GameObject* row : rowsOf("OwnersList")) {
                             std::string owner = rowText(*row, "Owner");
                             if (!owner.empty() && owner != G::userName && row->find("AttackButton")) {
                                 *rival = rowText(*row, "BuildingID");
                                 return !rival->empty();
                             }
                         }
                         return false;
                     },
                     10});
    steps.push_back({"attack it from its row",
                     [rival] { tapChild(rowWithId("OwnersList", *rival), "AttackButton"); },
                     [] { return shown("BattleCanvas") && !shown("HubCanvas"); }, 10});
    steps.push_back({"the second battle deals its hand",
                     {},
                     [] { return shown("Card1/Cost") && shown("NextCard") && engine::findWithTag("Don"); },
                     4});
    steps.push_back(check("at the deal every unit is the second battle's own, no attacker",
                          [] { return unitsOutside("Aanval30") == 0 && attackers() == 0; }));
    steps.push_back(holdsFor("the Don stands while no card is played", 8, [] {
        return engine::findWithTag("Don") && !shown("WinPanel") && attackers() == 0;
    }));
    playUntilWon(steps);
    steps.push_back(
        check("the second battle's units are in its scene", [] { return unitsOutside("Aanval30") == 0; }));
    steps.push_back({"press WinButton", [] { InputDriver::tap("WinButton"); },
                     [] {
                         return shown("HubCanvas") && !shown("BattleCanvas") && !G::InAttack &&
                                !engine::scenes().byName("Aanval30");
                     },
                     kJudgedLimit});
    steps.push_back(
        check("no battle unit is left after the second battle", [] { return unitsOutside("") == 0; }));
    return Bot("rematch", std::move(steps));
}

const JourneyRegistration kRematch("rematch", rematch);

}  // namespace

}  // namespace app
