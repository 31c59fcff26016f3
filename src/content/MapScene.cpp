// The map "Mapbox": the streets and buildings of the map extract around the device position, the
// player marker with the nearby search, and the attribution of the map data.
#include "content/MapScene.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "content/Scenes.hpp"
#include "content/UiBuilder.hpp"
#include "platform/engine/camera.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/physics.hpp"
#include "platform/engine/settings.hpp"
#include "platform/engine/ui_screen.hpp"
#include "platform/map/map_view.hpp"
#include "platform/render/visuals.hpp"
#include "startup/ToAanval30.hpp"
#include "world/BuildingPanelOwner.hpp"
#include "world/ClosestBuilding.hpp"
#include "world/MapBuilding.hpp"
#include "world/MapViewHelpers.hpp"
#include "world/OneLineText.hpp"
#include "world/OwnerInformation.hpp"
#include "world/PanelBuilding.hpp"
#include "world/ToggleBuildingPanel.hpp"
#include "world/VisibilityMapbox.hpp"
#include "world/Wachten.hpp"

namespace content {

using namespace ui;
using engine::Handle;
using engine::Text;
using engine::Vector3;

namespace {

constexpr int kAttackCost = 0;  // coins an attack from the map costs: a new player has none
const Color kInk = Color::rgb(40, 36, 56);
const Color kPaper = Color::rgb(246, 240, 226);
// Heights of the names on the map, world units (about 26 and 22 logical pixels at the map camera's
// distance).
constexpr float kBuildingNameSize = 0.08f;
constexpr float kStreetNameSize = 0.07f;

// Where an open floating panel may lie: between the hub's bars, under its "Last target" control and
// the attribution, above the page's hint (logical pixels from the screen's edges).
constexpr FollowOnScreen::Margins kPanelMargins{20, 20, 400, 290};

// A building's floating panel: its name, type and ID, the owner label and the attack control. A screen
// canvas of its own, enabled while the panel is open, drawn under the hub (whose world page shows the
// map through it and whose other pages cover it); the panel stands beside the building on the screen.
engine::Canvas& floatingPanel(GameObject& building) {
    GameObject& pivot = canvas("PanelPivot", -1, &building);
    auto& canvas = *pivot.getComponent<engine::Canvas>();
    canvas.setEnabled(false);
    GameObject& o = image(pivot, "Panel", {{0.5f, 0.5f}, {0, 0}, {640, 320}}, "panel", kPaper).gameObject();
    auto& follow = o.addComponent<FollowOnScreen>();
    follow.target = Handle<GameObject>(building);
    follow.canvas = Handle<engine::Canvas>(&canvas);
    follow.margins = kPanelMargins;
    // The first label is the building's name (what the map fills in); long names get a smaller font.
    auto left = engine::TextAnchor::MiddleCenter;
    auto& name = label(o, "BuildingName", {{0.5f, 1}, {0, -45}, {600, 56}}, "", 40, kInk, left);
    auto& nameFit = name.gameObject().addComponent<OneLineText>();
    nameFit.minFontSize = 22;
    nameFit.canvas = Handle<engine::Canvas>(&canvas);
    auto& type =
        label(o, "BuildingType", {{0.5f, 1}, {0, -98}, {600, 40}}, "", 30, Color::rgb(110, 100, 120), left);
    auto& owner = label(o, "Owner", {{0.5f, 1}, {0, -142}, {600, 40}}, OwnerInformation::kUnowned, 30,
                        Color::rgb(90, 80, 100), left);
    auto& ownerFit = owner.gameObject().addComponent<OneLineText>();
    ownerFit.minFontSize = 20;
    ownerFit.canvas = Handle<engine::Canvas>(&canvas);
    auto& id =
        label(o, "BuildingCode", {{0.5f, 1}, {0, -184}, {600, 32}}, "", 24, Color::rgb(130, 120, 140), left);
    auto& attack = o.addComponent<ToAanval30>();
    attack.buildingID = Handle<Text>(&id);
    attack.buildingName = Handle<Text>(&name);
    attack.buildingType = Handle<Text>(&type);
    attack.ownerProperty = Handle<Text>(&owner);
    attack.costAttack = kAttackCost;
    auto& attackButton = button(
        o, "AttackButton", {{0.5f, 0}, {0, 64}, {280, 92}}, "Attack",
        [h = Handle<ToAanval30>(&attack)] {
            if (h) h->popupvoid();
        },
        "button red");
    follow.keepClear = Handle<GameObject>(attackButton.gameObject());
    // The owner as the lists know it; a building of the player's own offers no attack.
    auto& ownerOf = o.addComponent<BuildingPanelOwner>();
    ownerOf.building = Handle<GameObject>(building);
    ownerOf.owner = Handle<Text>(&owner);
    ownerOf.attack = Handle<GameObject>(attackButton.gameObject());
    building.addComponent<POICODE2>().BUILDINGCODETEXT = Handle<Text>(&id);
    return canvas;
}

}  // namespace

engine::Template buildingTemplate() {
    return engine::Template([](GameObject* parent) -> GameObject& {
        GameObject& b = engine::createObject("Building", parent);
        b.tag = world::kTagBuilding;
        b.addComponent<engine::BoxCollider>();
        engine::Canvas& panel = floatingPanel(b);  // child 0
        engine::createObject("building", &b);      // child 1: named by the type
        auto& toggle = b.addComponent<ToggleBuildingPanel>();
        toggle.canvasPanel = Handle<engine::Canvas>(&panel);
        if (auto* ownerOf = b.getComponentInChildren<BuildingPanelOwner>(true))
            ownerOf->toggle = Handle<ToggleBuildingPanel>(&toggle);
        b.addComponent<Wachten>();
        return b;
    });
}

void decoratePlacedBuilding(map::PlacedBuilding& p) {
    GameObject& b = *p.object;
    auto& prism = b.addComponent<render::PrismVisual>();
    prism.outline = p.outline;
    prism.roof = p.roof;
    prism.height = p.height;
    // A colour per type, so that shops and cafes stand out from the houses.
    std::size_t h = std::hash<std::string>{}(p.source->type);
    prism.color = p.source->type == "building" ? Color::rgb(214, 196, 176)
                                               : Color::rgb(static_cast<std::uint8_t>(170 + h % 60),
                                                            static_cast<std::uint8_t>(140 + (h >> 8) % 60),
                                                            static_cast<std::uint8_t>(150 + (h >> 16) % 60));
    if (auto* follow = b.getComponentInChildren<FollowOnScreen>(true)) follow->top = p.height;
    if (GameObject* type = b.find("PanelPivot/Panel/BuildingType"))  // what an attack from the panel copies
        type->getComponent<Text>()->text = p.source->type;
    auto& tag = engine::createObject("NameTag", &b).addComponent<render::TextBillboard>();
    tag.text = p.source->name;
    tag.size = kBuildingNameSize;
    tag.offset = {0, p.height + 0.03f, 0};
    tag.color = kInk;
    tag.bold = false;
}

std::optional<engine::Rect> MapLabels::screenRectOf(const render::TextBillboard& label, engine::Camera& cam) {
    Vector3 at = label.transform().position() + label.offset;
    Vector3 centre = cam.worldToScreenPoint(at),
            above = cam.worldToScreenPoint(at + Vector3{0, label.size, 0});
    if (centre.z <= 0 || above.z <= 0) return std::nullopt;
    float px = engine::Vector2::distance({centre.x, centre.y}, {above.x, above.y});
    float w = OneLineText::widthOf(label.text, static_cast<int>(std::lround(px))), h = px * 1.2f;
    engine::Rect r{centre.x - w / 2, centre.y - h / 2, w, h};
    if (r.xMax() < 0 || r.x > engine::kScreenWidth || r.yMax() < 0 || r.y > engine::kScreenHeight)
        return std::nullopt;
    return r;
}

void MapLabels::start() {
    if (!root) return;
    std::vector<render::TextBillboard*> all;
    root->getComponentsInChildren<render::TextBillboard>(all, true);
    // Building names by the size of the building's footprint, then the street names.
    auto area = [](render::TextBillboard* l) {
        GameObject* b = l->gameObject().parent();
        auto* box = b ? b->getComponent<engine::BoxCollider>() : nullptr;
        return box ? box->size.x * box->size.z : -1.0f;
    };
    std::stable_sort(all.begin(), all.end(), [&](auto* a, auto* b) { return area(a) > area(b); });
    for (auto* l : all) labels_.emplace_back(l);
}

void MapLabels::lateUpdate() {
    engine::Camera* cam = engine::Camera::main();
    if (!cam || !root || !root->activeInHierarchy()) return;
    Vector3 from = cam->transform().position();
    engine::Quaternion turn = cam->transform().rotation();
    if (from == seenFrom_ && turn == seenTurn_ && cam->fieldOfView == seenFov_) return;
    seenFrom_ = from;
    seenTurn_ = turn;
    seenFov_ = cam->fieldOfView;
    // Placed names by the screen cells they touch, so each name is compared with its neighbours only.
    constexpr float kCell = 120;
    constexpr int kColumns = static_cast<int>(engine::kScreenWidth / kCell) + 1;
    constexpr int kRows = static_cast<int>(engine::kScreenHeight / kCell) + 1;
    std::vector<std::vector<engine::Rect>> cells(kColumns * kRows);
    auto cellRange = [&](const engine::Rect& r, auto each) {
        int x0 = std::clamp(static_cast<int>(r.x / kCell), 0, kColumns - 1);
        int x1 = std::clamp(static_cast<int>(r.xMax() / kCell), 0, kColumns - 1);
        int y0 = std::clamp(static_cast<int>(r.y / kCell), 0, kRows - 1);
        int y1 = std::clamp(static_cast<int>(r.yMax() / kCell), 0, kRows - 1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (!each(cells[y * kColumns + x])) return false;
        return true;
    };
    for (auto& h : kept)
        if (render::TextBillboard* l = h.get(); l && l->isActiveAndEnabled())
            if (auto r = screenRectOf(*l, *cam))
                cellRange(*r, [&](std::vector<engine::Rect>& placed) {
                    placed.push_back(*r);
                    return true;
                });
    for (auto& h : labels_) {
        render::TextBillboard* l = h.get();
        if (!l) continue;
        auto r = screenRectOf(*l, *cam);
        bool free = r && cellRange(*r, [&](const std::vector<engine::Rect>& placed) {
                        return std::none_of(placed.begin(), placed.end(), [&](const engine::Rect& p) {
                            return r->x < p.xMax() + gap && p.x < r->xMax() + gap && r->y < p.yMax() + gap &&
                                   p.y < r->yMax() + gap;
                        });
                    });
        if (free)
            cellRange(*r, [&](std::vector<engine::Rect>& placed) {
                placed.push_back(*r);
                return true;
            });
        if (l->enabled() != free) l->setEnabled(free);
    }
}

void buildMapScene(engine::Scene&) {
    GameObject& system = engine::createObject("MapSystem");
    auto& view = system.addComponent<map::MapView>();
    system.addComponent<PanelBuilding>();
    system.addComponent<BuildingPanelsCloser>();

    GameObject& mapRoot = engine::createObject("Map");
    std::shared_ptr<const map::MapData> data;
    try {
        data = map::MapSource::data();
    } catch (const map::MapError& e) {
        engine::log::errorf("map: {}", e.what());  // the app checks the map at launch; this is a late failure
    }
    if (data) view.show(data, map::MapSource::devicePosition(*data, engine::Settings::current()));

    auto& ground = engine::createObject("Ground", &mapRoot).addComponent<render::PlaneVisual>();
    ground.size = {60, 60};
    ground.color = Color::rgb(214, 222, 206);
    if (data) {
        for (const map::MapStreet& s : data->streets) {
            bool path = s.kind == "footway" || s.kind == "path" || s.kind == "cycleway" || s.kind == "steps";
            auto& street = engine::createObject(s.name.empty() ? "Street" : s.name, &mapRoot)
                               .addComponent<render::LineStrip>();
            street.points = view.localPoints(s.points, 0.002f);
            street.width = path ? 0.025f : 0.07f;
            street.color = path ? Color::rgb(236, 228, 206) : Color::rgb(252, 252, 248);
        }
        // Each street name once, at the middle of its longest piece.
        std::map<std::string, const map::MapStreet*> longest;
        for (const map::MapStreet& s : data->streets)
            if (!s.name.empty() &&
                (!longest.count(s.name) || longest[s.name]->points.size() < s.points.size()))
                longest[s.name] = &s;
        for (const auto& [name, s] : longest) {
            auto points = view.localPoints(s->points, 0.01f);
            auto& l = engine::createObject("StreetName", &mapRoot).addComponent<render::TextBillboard>();
            l.transform().localPosition = points[points.size() / 2];
            l.text = name;
            l.size = kStreetNameSize;
            l.color = Color::rgb(90, 90, 110);
            l.bold = false;
        }
        GameObject& buildings = engine::createObject("Buildings", &mapRoot);
        view.placeBuildings(buildingTemplate(), &buildings, decoratePlacedBuilding);
    }

    // The player at the device position; the nearby search measures from here.
    GameObject& player = engine::createObject("Player");
    auto& body = player.addComponent<render::CylinderVisual>();
    body.radius = 0.03f;
    body.height = 0.08f;
    body.center = {0, 0.04f, 0};
    body.color = Color::rgb(60, 120, 220);
    player.addComponent<ClosestBuilding>();
    GameObject& ring = engine::createObject("Ring", &player);
    auto& ringBox = ring.addComponent<render::BoxVisual>();
    ringBox.size = {0.12f, 0.004f, 0.02f};
    ringBox.color = Color::rgb(250, 196, 60);
    ring.addComponent<Rotate>();
    GameObject& you = engine::createObject("PlayerLabel");
    auto& youText = you.addComponent<render::TextBillboard>();
    youText.text = "You";
    youText.size = 0.04f;
    youText.offset = {0, 0.13f, 0};
    youText.color = Color::rgb(60, 120, 220);

    auto& visibility = system.addComponent<VisibilityMapbox>();
    visibility.mapbox = Handle<GameObject>(mapRoot);
    visibility.player1 = Handle<GameObject>(player);
    visibility.player2 = Handle<GameObject>(you);

    auto& names = system.addComponent<MapLabels>();
    names.root = Handle<GameObject>(mapRoot);
    names.kept.emplace_back(&youText);

    // Where the map data comes from, on the map screen (under the hub's bars and pages).
    GameObject& credit = canvas("MapCreditCanvas", -1, &mapRoot);
    label(credit, "Attribution", {{1, 1}, {-20, -280}, {700, 40}, {1, 1}},
          "Map data \xC2\xA9 OpenStreetMap contributors, ODbL", 26, kInk, engine::TextAnchor::UpperRight);
}

}  // namespace content
