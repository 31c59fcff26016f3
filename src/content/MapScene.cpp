// The map "Mapbox": the streets and buildings of the map extract around the device position, the
// player marker with the nearby search, and the attribution of the map data.
#include "content/MapScene.hpp"

#include <map>

#include "content/Scenes.hpp"
#include "content/UiBuilder.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/physics.hpp"
#include "platform/engine/settings.hpp"
#include "platform/map/map_view.hpp"
#include "platform/render/visuals.hpp"
#include "startup/ToAanval30.hpp"
#include "world/ClosestBuilding.hpp"
#include "world/MapBuilding.hpp"
#include "world/MapViewHelpers.hpp"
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
constexpr float kPanelScale = 0.0015f;  // world units per canvas unit of the floating panel

// A building's floating panel: its name, type and ID, the owner label and the attack control. It
// turns to face the camera; its canvas is enabled while the panel is open.
engine::Canvas& floatingPanel(GameObject& building) {
    GameObject& pivot = engine::createObject("PanelPivot", &building);
    pivot.transform().localPosition = {0, 0.45f, 0};
    pivot.addComponent<LookAtCamera>();
    GameObject& o = engine::createObject("Panel", &pivot);
    o.transform().localScale = {kPanelScale, kPanelScale, kPanelScale};
    o.transform().localRotation = engine::Quaternion::euler(0, 180, 0);  // its face towards the camera
    engine::RectTransform::of(o).setSizeDelta({620, 330});
    auto& canvas = o.addComponent<engine::Canvas>(engine::RenderMode::WorldSpace);
    canvas.setEnabled(false);
    image(o, "Background", {{0.5f, 0.5f}, {0, 0}, {620, 330}}, "panel", kPaper);
    // The first label is the building's name (what the map fills in).
    auto& name = label(o, "BuildingName", {{0.5f, 1}, {0, -50}, {580, 70}}, "", 42, kInk);
    auto& type =
        label(o, "BuildingType", {{0.5f, 1}, {0, -105}, {580, 44}}, "", 30, Color::rgb(110, 100, 120));
    auto& owner = label(o, "Owner", {{0.5f, 1}, {0, -150}, {580, 40}}, OwnerInformation::kUnowned, 28,
                        Color::rgb(110, 100, 120));
    auto& id = label(o, "BuildingCode", {{0.5f, 0}, {0, 30}, {580, 30}}, "", 22, Color::rgb(150, 140, 160));
    auto& attack = o.addComponent<ToAanval30>();
    attack.buildingID = Handle<Text>(&id);
    attack.buildingName = Handle<Text>(&name);
    attack.buildingType = Handle<Text>(&type);
    attack.ownerProperty = Handle<Text>(&owner);
    attack.costAttack = kAttackCost;
    button(
        o, "AttackButton", {{0.5f, 0}, {0, 110}, {300, 100}}, "Attack",
        [h = Handle<ToAanval30>(&attack)] {
            if (h) h->popupvoid();
        },
        "button red");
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
    auto& tag = engine::createObject("NameTag", &b).addComponent<render::TextBillboard>();
    tag.text = p.source->name;
    tag.size = 0.035f;
    tag.offset = {0, p.height + 0.03f, 0};
    tag.color = kInk;
    tag.bold = false;
}

void buildMapScene(engine::Scene&) {
    GameObject& system = engine::createObject("MapSystem");
    auto& view = system.addComponent<map::MapView>();
    system.addComponent<PanelBuilding>();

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
            l.size = 0.03f;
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

    // Where the map data comes from, on the map screen (under the hub's bars and pages).
    GameObject& credit = canvas("MapCreditCanvas", -1, &mapRoot);
    label(credit, "Attribution", {{1, 1}, {-20, -280}, {700, 40}, {1, 1}},
          "Map data \xC2\xA9 OpenStreetMap contributors, ODbL", 26, kInk, engine::TextAnchor::UpperRight);
}

}  // namespace content
