// The map "Mapbox": the streets and buildings of the map extract around the device position, the
// player marker with the nearby search, and the attribution of the map data.
#include "content/MapScene.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "content/MapOwners.hpp"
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
#include "world/ListController.hpp"
#include "world/MapBuilding.hpp"
#include "world/MapViewHelpers.hpp"
#include "world/OffMapNotice.hpp"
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
constexpr int kNameLayer = 1;  // names are drawn over the buildings, which would hide them in part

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
    // The first label is the building's name (what the map fills in), then its type and ID: the game reads
    // them whole (an attack copies them), so they are not drawn. The player sees the name fitted, cut with
    // an ellipsis when it is still too long, and the type in words; the ID is no reading for a player.
    auto centred = engine::TextAnchor::MiddleCenter;
    const Color kUnseen = Color::rgb(0, 0, 0, 0);
    auto& name = label(o, "BuildingName", {{0.5f, 1}, {0, -45}, {600, 56}}, "", 40, kUnseen, centred);
    auto& type = label(o, "BuildingType", {{0.5f, 1}, {0, -98}, {600, 40}}, "", 30, kUnseen, centred);
    auto& id = label(o, "BuildingCode", {{0.5f, 1}, {0, -184}, {600, 32}}, "", 24, kUnseen, centred);
    auto shownCopy = [&](Text& of, const char* called, int size, int least, Color ink) -> OneLineText& {
        auto* rt = of.gameObject().getComponent<engine::RectTransform>();
        auto& shown = label(o, called, {{0.5f, 1}, rt->anchoredPosition(), rt->sizeDelta()}, "", size, ink, centred);
        auto& fit = shown.gameObject().addComponent<OneLineText>();
        fit.source = Handle<Text>(&of);
        fit.minFontSize = least;
        fit.ellipsize = true;
        fit.canvas = Handle<engine::Canvas>(&canvas);
        return fit;
    };
    shownCopy(name, "NameShown", 40, 26, kInk);
    shownCopy(type, "TypeShown", 30, 22, Color::rgb(110, 100, 120)).shownAs = world::readableType;
    // The owner's key, which the attack hands over, is not drawn: the player reads the owner's name.
    auto& owner = label(o, "Owner", {{0.5f, 1}, {0, -142}, {600, 40}}, OwnerInformation::kUnowned, 30, kUnseen,
                        centred);
    auto& ownerShown = label(o, "OwnerShown", {{0.5f, 1}, {0, -142}, {600, 40}}, OwnerInformation::kUnowned, 30,
                             Color::rgb(90, 80, 100), centred);
    auto& ownerFit = ownerShown.gameObject().addComponent<OneLineText>();
    ownerFit.minFontSize = 20;
    ownerFit.ellipsize = true;
    ownerFit.canvas = Handle<engine::Canvas>(&canvas);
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
    ownerOf.ownerName = Handle<Text>(&ownerShown);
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
    tag.layer = kNameLayer;
    const map::MapBuilding& src = *p.source;
    if (!src.nameTag.empty() || (!src.street.empty() && !src.houseNumber.empty()))
        tag.gameObject().addComponent<GivenName>();
}

std::vector<std::optional<LabelPlace>> placeLabels(const std::vector<LabelWish>& wishes, engine::Rect area,
                                                   float gap) {
    std::vector<std::optional<LabelPlace>> out(wishes.size());
    // Placed names by the screen cells they touch, so each name is compared with its neighbours only.
    constexpr float kCell = 120;
    const int columns = std::max(1, static_cast<int>(area.width / kCell) + 1);
    const int rows = std::max(1, static_cast<int>(area.height / kCell) + 1);
    std::vector<std::vector<engine::Rect>> cells(static_cast<std::size_t>(columns * rows));
    auto cellRange = [&](const engine::Rect& r, auto each) {
        int x0 = std::clamp(static_cast<int>((r.x - gap - area.x) / kCell), 0, columns - 1);
        int x1 = std::clamp(static_cast<int>((r.xMax() + gap - area.x) / kCell), 0, columns - 1);
        int y0 = std::clamp(static_cast<int>((r.y - gap - area.y) / kCell), 0, rows - 1);
        int y1 = std::clamp(static_cast<int>((r.yMax() + gap - area.y) / kCell), 0, rows - 1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (!each(cells[static_cast<std::size_t>(y * columns + x)])) return false;
        return true;
    };
    auto isFree = [&](const engine::Rect& r) {
        return cellRange(r, [&](const std::vector<engine::Rect>& placed) {
            return std::none_of(placed.begin(), placed.end(), [&](const engine::Rect& p) {
                return r.x < p.xMax() + gap && p.x < r.xMax() + gap && r.y < p.yMax() + gap &&
                       p.y < r.yMax() + gap;
            });
        });
    };
    // A cut name keeps at least this many characters before its ellipsis, or is left out.
    constexpr std::size_t kLeastKept = 5;
    auto characters = [](const std::string& t) {
        return static_cast<std::size_t>(
            std::count_if(t.begin(), t.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    };
    for (std::size_t i = 0; i < wishes.size(); ++i) {
        const LabelWish& w = wishes[i];
        if (w.px <= 0 || w.text.empty() || !area.contains(w.centre)) continue;
        const int px = std::max(1, static_cast<int>(std::lround(w.px)));
        const float height = w.px * 1.2f, whole = OneLineText::widthOf(w.text, px);
        std::string tried;
        // Whole, else at most as wide as the area, then two thirds and half of its whole width.
        for (float most : {whole, 0.66f * whole, 0.5f * whole}) {
            most = std::min(most, area.width);
            std::string text = most >= whole ? w.text : OneLineText::cut(w.text, most, px);
            if (text == tried) continue;
            tried = text;
            if (text != w.text && characters(text) < kLeastKept + 1) break;
            const float width = OneLineText::widthOf(text, px);
            engine::Rect r{w.centre.x - width / 2, w.centre.y - height / 2, width, height};
            r.x = std::clamp(r.x, area.x, std::max(area.x, area.xMax() - width));
            r.y = std::clamp(r.y, area.y, std::max(area.y, area.yMax() - height));
            if (!isFree(r)) continue;
            cellRange(r, [&](std::vector<engine::Rect>& placed) {
                placed.push_back(r);
                return true;
            });
            out[i] = LabelPlace{std::move(text), r};
            break;
        }
    }
    return out;
}

std::optional<LabelWish> MapLabels::wishOf(const render::TextBillboard& label, const std::string& text,
                                           engine::Camera& cam) {
    // As the drawer sizes it: the letter height is the label's size along the camera's up direction.
    Vector3 at = label.transform().position() + label.offset;
    Vector3 centre = cam.worldToScreenPoint(at),
            above = cam.worldToScreenPoint(at + cam.transform().up() * label.size);
    if (centre.z <= 0 || above.z <= 0) return std::nullopt;
    float px = std::min(engine::Vector2::distance({centre.x, centre.y}, {above.x, above.y}), 300.0f);
    if (px < 2) return std::nullopt;  // too small to be drawn
    return LabelWish{text, {centre.x, centre.y}, px};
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
    for (auto* l : all) {
        GameObject* b = l->gameObject().parent();
        bool isBuilding = b && b->getComponent<engine::BoxCollider>();
        labels_.push_back({Handle<render::TextBillboard>(l), l->text, isBuilding ? b : nullptr,
                           l->gameObject().getComponent<GivenName>() != nullptr});
    }
}

int MapLabels::rankOf(const Entry& e) const {
    if (!e.building) return 5;  // a street
    if (ListController::holds(e.building->name)) return 1;
    if (e.building->tag == world::kTagInContentPanel) return 2;
    return e.given ? 3 : 4;
}

void MapLabels::lateUpdate() {
    engine::Camera* cam = engine::Camera::main();
    if (!cam || !root || !root->activeInHierarchy()) return;
    Vector3 from = cam->transform().position();
    engine::Quaternion turn = cam->transform().rotation();
    std::vector<int> ranks(labels_.size());
    for (std::size_t i = 0; i < labels_.size(); ++i) ranks[i] = rankOf(labels_[i]);
    if (from == seenFrom_ && turn == seenTurn_ && cam->fieldOfView == seenFov_ && ranks == ranks_) return;
    seenFrom_ = from;
    seenTurn_ = turn;
    seenFov_ = cam->fieldOfView;
    ranks_ = ranks;

    std::vector<std::size_t> order(labels_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return ranks[a] < ranks[b]; });
    std::vector<render::TextBillboard*> shown;
    std::vector<LabelWish> wishes;
    std::vector<bool> mustShow;
    auto add = [&](render::TextBillboard* l, const std::string& whole, bool always) {
        auto w = wishOf(*l, whole, *cam);
        if (!w) {
            l->setEnabled(false);
            return;
        }
        shown.push_back(l);
        wishes.push_back(*w);
        mustShow.push_back(always);
    };
    for (auto& h : kept)
        if (render::TextBillboard* l = h.get(); l && l->gameObject().activeInHierarchy()) add(l, l->text, true);
    for (std::size_t i : order)
        if (render::TextBillboard* l = labels_[i].label.get()) add(l, labels_[i].whole, false);
    const engine::Rect area{left, bottom, engine::kScreenWidth - left - right,
                            engine::kScreenHeight - top - bottom};
    auto places = placeLabels(wishes, area, gap);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        render::TextBillboard* l = shown[i];
        bool show = places[i].has_value() || mustShow[i];
        if (l->enabled() != show) l->setEnabled(show);
        if (!places[i]) continue;
        if (!mustShow[i]) l->text = places[i]->text;
        l->screenShift = places[i]->rect.center() - wishes[i].centre;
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
    auto& offMap = system.addComponent<OffMapNotice>();
    if (data) {
        map::LatLon device = map::MapSource::devicePosition(*data, engine::Settings::current());
        view.show(data, device);
        offMap.check(*data, device);
    }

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
            l.layer = kNameLayer;
        }
        GameObject& buildings = engine::createObject("Buildings", &mapRoot);
        view.placeBuildings(buildingTemplate(), &buildings, decoratePlacedBuilding);
    }

    // The player at the device position; the nearby search measures from here. A pin that stands out
    // from every building colour, a turning ring round its foot and "You" over it.
    GameObject& player = engine::createObject("Player");
    auto& body = player.addComponent<render::CylinderVisual>();
    body.radius = 0.06f;
    body.height = 0.2f;
    body.center = {0, 0.1f, 0};
    body.color = Color::rgb(40, 110, 230);
    auto& head = engine::createObject("Head", &player).addComponent<render::CylinderVisual>();
    head.radius = 0.1f;
    head.height = 0.06f;
    head.center = {0, 0.23f, 0};
    head.color = Color::rgb(250, 196, 60);
    player.addComponent<ClosestBuilding>();
    GameObject& ring = engine::createObject("Ring", &player);
    auto& ringBox = ring.addComponent<render::BoxVisual>();
    ringBox.size = {0.36f, 0.006f, 0.05f};
    ringBox.color = Color::rgb(250, 196, 60);
    ring.addComponent<Rotate>();
    GameObject& you = engine::createObject("PlayerLabel");
    auto& youText = you.addComponent<render::TextBillboard>();
    youText.text = "You";
    youText.size = 0.1f;
    youText.offset = {0, 0.36f, 0};
    youText.color = Color::rgb(30, 90, 210);
    youText.layer = kNameLayer;

    auto& visibility = system.addComponent<VisibilityMapbox>();
    visibility.mapbox = Handle<GameObject>(mapRoot);
    visibility.player1 = Handle<GameObject>(player);
    visibility.player2 = Handle<GameObject>(you);

    system.addComponent<MapOwnerColours>();  // the buildings by owner, as the hub follows them

    auto& names = system.addComponent<MapLabels>();
    names.root = Handle<GameObject>(mapRoot);
    names.kept.emplace_back(&youText);

    // A device outside the map data sees why the map is empty round it, and the way onto the map (above
    // the player's marker).
    GameObject& offCanvas = canvas("OffMapCanvas", -1, &mapRoot);
    GameObject& offPanel =
        image(offCanvas, "OffMapPanel", {{0.5f, 0.5f}, {0, 330}, {860, 330}}, "panel", kPaper).gameObject();
    label(offPanel, "OffMapText", {{0.5f, 1}, {0, -80}, {800, 60}}, OffMapNotice::kText, 40, kInk);
    button(offPanel, "OffMapButton", {{0.5f, 0}, {0, 90}, {560, 110}}, OffMapNotice::kGoText,
           [h = Handle<OffMapNotice>(&offMap)] {
               if (h) h->GoToCentre();
           },
           "button blue");
    offMap.panel = Handle<GameObject>(offPanel);
    offPanel.setActive(offMap.offMap);

    // Where the map data comes from, on the map screen (under the hub's bars and pages).
    GameObject& credit = canvas("MapCreditCanvas", -1, &mapRoot);
    label(credit, "Attribution", {{1, 1}, {-20, -280}, {700, 40}, {1, 1}},
          "Map data \xC2\xA9 OpenStreetMap contributors, ODbL", 26, kInk, engine::TextAnchor::UpperRight);
}

}  // namespace content
