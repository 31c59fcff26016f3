// The journeys of a building changing hands, played by two profiles on one cloud, in this order:
// capture (B takes an unowned building), defend (B lays out its defence), conquer (A takes it from B)
// and lose (A loses against another building). They act through taps and drags only and check the
// screen, the cloud and the device settings store.
#include <algorithm>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/bot.hpp"
#include "app/journey_steps.hpp"
#include "battle/CharacterSet.hpp"
#include "platform/engine/camera.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/input_driver.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "state/GlobalVariablesState.hpp"

namespace app {

namespace {

using engine::GameObject;
using engine::InputDriver;
using engine::Vector2;
using engine::Vector3;
using G = GlobalVariablesState;

// ---- the editor ----

float borderZ() {
    GameObject* b = engine::findWithTag("Border");
    return b ? b->transform().position().z : 0;
}
float groundY() {
    GameObject* b = engine::findWithTag("Border");
    return b ? b->transform().position().y : 0;
}

std::optional<Vector2> screenOf(Vector3 world) {
    engine::Camera* cam = engine::Camera::main();
    if (!cam) return std::nullopt;
    Vector3 s = cam->worldToScreenPoint(world);
    if (s.z <= cam->nearClipPlane) return std::nullopt;
    return Vector2{s.x, s.y};
}

// A field point given from the border line: dz in front of it (negative: behind it, over the tray).
Vector3 fieldPoint(float x, float dz) {
    return {x, groundY(), borderZ() + dz};
}

std::vector<GameObject*> placedDefenders() {
    return engine::findAllWithTag("SaveDefenceToFirebase");
}

// Drags what the pointer picks at `from` (a world point) to the field point `to`.
bool dragWorld(Vector3 from, Vector3 to) {
    auto a = screenOf(from), b = screenOf(to);
    if (!a || !b) return false;
    InputDriver::drag(*a, *b, 12);
    return true;
}

// Drags tray card `look` ("colt", "buffbill", "marlon") onto the field.
BotStep playCard(const std::string& look, float x, float dz, std::size_t placedAfter) {
    return {"drag the " + look + " card onto the field",
            [look, x, dz] {
                GameObject* card = InputDriver::findShown("Card" + look);
                if (card) dragWorld(card->transform().position(), fieldPoint(x, dz));
            },
            [placedAfter] {
                return placedDefenders().size() == placedAfter && !engine::Input::getMouseButton(0);
            },
            3};
}

// Where the pointer picks a placed defender: the middle of its unit object's collider.
Vector3 grabPoint(GameObject& defender) {
    return defender.transform().position() + Vector3{0, 1.5f, 0};
}

int budgetShown() {
    return std::atoi(textOf("ElixerText").c_str());
}

// ---- the hub's lists ----

std::vector<GameObject*> rowsOf(std::string_view list) {
    GameObject* content = InputDriver::findShown(list);
    std::vector<GameObject*> rows;
    if (!content) return rows;
    std::vector<GameObject*> pending{content};
    // Rows are the list's descendants that carry a BuildingID label.
    while (!pending.empty()) {
        GameObject* o = pending.back();
        pending.pop_back();
        for (GameObject* c : o->children()) {
            if (!c || !c->activeInHierarchy()) continue;
            if (c->find("BuildingID"))
                rows.push_back(c);
            else
                pending.push_back(c);
        }
    }
    return rows;
}

std::string rowText(GameObject& row, std::string_view label) {
    GameObject* o = row.find(label);
    auto* t = o ? o->getComponent<engine::Text>() : nullptr;
    return t ? t->text : std::string();
}

GameObject* rowWithId(std::string_view list, const std::string& id) {
    for (GameObject* r : rowsOf(list))
        if (rowText(*r, "BuildingID") == id) return r;
    return nullptr;
}

bool tapChild(GameObject* row, std::string_view child) {
    GameObject* c = row ? row->find(child) : nullptr;
    if (!c || !c->activeInHierarchy()) return false;
    auto p = InputDriver::screenPointOf(*c);
    if (!p) return false;
    InputDriver::tap(*p);
    return true;
}

// ---- the journeys ----

struct Layout {
    std::vector<std::pair<Vector3, int>> defenders;  // local position under sceneWorld, kind code
    std::string buildingID;
};

int kindOf(GameObject& defender) {
    auto* kind = defender.getComponentInChildren<CharacterSet>(true);
    return kind ? kind->Character : -1;
}

// In the editor: three defenders of different kinds placed, one moved, a fourth placed and pulled
// back over the border line for its points.
void layOutThree(std::vector<BotStep>& steps) {
    auto since = std::make_shared<double>(0);
    steps.push_back({"let the stored layout load (there is none)", [since] { *since = engine::Time::time; },
                     [since] { return engine::Time::time - *since > 2.5 && placedDefenders().empty(); }, 4});
    steps.push_back(check("the budget shows 20", [] { return budgetShown() == 20; }));
    steps.push_back(playCard("colt", -2, 3, 1));
    steps.push_back(playCard("buffbill", 0, 5, 2));
    steps.push_back(playCard("marlon", 2, 3, 3));
    steps.push_back(check("three different kinds stand on the field and the budget shows 8", [] {
        auto d = placedDefenders();
        return d.size() == 3 && kindOf(*d[0]) == 0 && kindOf(*d[1]) == 1 && kindOf(*d[2]) == 2 &&
               budgetShown() == 8;
    }));
    auto moved = std::make_shared<Vector3>();
    steps.push_back({"move the BuffBill defender",
                     [moved] {
                         GameObject* d = placedDefenders()[1];
                         *moved = d->transform().position();
                         dragWorld(grabPoint(*d), fieldPoint(1, 7) + Vector3{0, 1.5f, 0});
                     },
                     [moved] {
                         auto d = placedDefenders();
                         return d.size() == 3 && !engine::Input::getMouseButton(0) &&
                                d[1]->transform().position().z > moved->z + 1 &&
                                std::abs(d[1]->transform().position().y - moved->y) < 1e-3f;
                     },
                     3});
    steps.push_back(playCard("colt", -1, 6, 4));
    steps.push_back(check("a fourth defender costs 3 more", [] { return budgetShown() == 5; }));
    steps.push_back({"pull the fourth back over the border line",
                     [] {
                         GameObject* d = placedDefenders()[3];
                         dragWorld(grabPoint(*d), fieldPoint(-1, -2) + Vector3{0, 1.5f, 0});
                     },
                     [] { return placedDefenders().size() == 3 && !engine::Input::getMouseButton(0); }, 3});
    steps.push_back({"its points come back", {}, [] { return budgetShown() == 8; }, 1});
}

Bot defend() {
    std::vector<BotStep> steps;
    auto layout = std::make_shared<Layout>();
    auto owned = std::make_shared<CloudRead>();
    startUp(steps);
    steps.push_back(readCloud("read the player's buildings", owned,
                              [] { return G::userName + "/ownedProperties.json"; }));
    steps.push_back(check("the player owns a building without a defence", [owned, layout] {
        if (!owned->value.is_object()) return false;
        for (const auto& [id, b] : owned->value.items())
            if (!b.value("defenceSet", true)) layout->buildingID = id;
        return !layout->buildingID.empty();
    }));
    steps.push_back({"go to the owned buildings", [] { InputDriver::tap("PageButton1"); },
                     [layout] {
                         GameObject* row = rowWithId("OwnedList", layout->buildingID);
                         return onPage(1) && row && row->find("SetDefenceButton")->activeInHierarchy();
                     },
                     8});
    steps.push_back({"open the editor from the owned row",
                     [layout] { tapChild(rowWithId("OwnedList", layout->buildingID), "SetDefenceButton"); },
                     [] { return shown("SaveButton") && shown("Cardcolt") && !shown("HubCanvas"); }, 10});
    layOutThree(steps);
    steps.push_back(
        {"save the defence",
         [layout] {
             GameObject* world = engine::findWithTag("sceneWorld");
             for (GameObject* d : placedDefenders())
                 layout->defenders.push_back(
                     {world->transform().inverseTransformPoint(d->transform().position()), kindOf(*d)});
             InputDriver::tap("SaveButton");
         },
         [] { return shown("HubCanvas") && !engine::scenes().byName("DefenceSceneNew"); }, 15});
    auto node = std::make_shared<CloudRead>();
    steps.push_back(readCloud("read the building from the cloud", node, [layout] {
        return G::userName + "/ownedProperties/" + layout->buildingID + ".json";
    }));
    steps.push_back(
        check("the cloud holds exactly the three defenders with their kinds and places", [node, layout] {
            const auto& v = node->value;
            if (!v.is_object() || !v.value("defenceSet", false) || !v.contains("characterPositions"))
                return false;
            const auto& p = v["characterPositions"];
            if (p.size() != layout->defenders.size()) return false;
            for (std::size_t i = 0; i < layout->defenders.size(); ++i) {
                std::string key = "character" + std::to_string(i);
                if (!p.contains(key)) return false;
                const auto& [at, kind] = layout->defenders[i];
                if (p[key].value("characterSet", -1) != kind ||
                    std::abs(p[key].value("positionX", 1e9) - at.x) > 1e-3 ||
                    std::abs(p[key].value("positionZ", 1e9) - at.z) > 1e-3)
                    return false;
            }
            return true;
        }));
    steps.push_back({"the owned row offers the edit control and says the defence is set",
                     [] { InputDriver::tap("PageButton1"); },
                     [layout] {
                         GameObject* row = rowWithId("OwnedList", layout->buildingID);
                         return row && row->find("EditDefenceButton")->activeInHierarchy() &&
                                !row->find("SetDefenceButton")->activeInHierarchy() &&
                                row->find("SuccessText")->activeInHierarchy();
                     },
                     8});
    return Bot("defend", std::move(steps));
}

const JourneyRegistration kDefend("defend", defend);

}  // namespace

}  // namespace app
