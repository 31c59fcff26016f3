#include "content/BattleScene.hpp"

#include <array>
#include <string>

#include "battle/BattleRecorder.hpp"
#include "battle/CardCompanions.hpp"
#include "battle/CardDataHolders.hpp"
#include "battle/DragGameObject.hpp"
#include "battle/Elixir_Manager.hpp"
#include "battle/Kaarten_ManagerDYN.hpp"
#include "battle/Spawner.hpp"
#include "battle/SpawningDefence.hpp"
#include "battle/UIScript.hpp"
#include "content/BattleUnits.hpp"
#include "content/UiBuilder.hpp"
#include "platform/engine/camera.hpp"
#include "platform/engine/navigation.hpp"
#include "platform/engine/physics.hpp"
#include "platform/render/visuals.hpp"
#include "state/GlobalVariablesState.hpp"

namespace content {

using namespace ui;
using engine::Handle;
using engine::Image;
using engine::Text;
using engine::Vector3;

namespace {

// The battle camera looks down on the field from the attacker's side.
constexpr Vector3 kCameraPosition{0, 12, -15.5f};
constexpr float kCameraPitch = 58;
// The hand cards stand in a plane this far in front of the camera, their faces turned to it.
constexpr float kCardDepth = 12;
constexpr float kCardRowY = 190;                // screen pixels: centre of the resting cards
constexpr float kFirstCardX = 330;              // screen pixels: centre of hand card 1
constexpr float kBorderY = 330;                 // screen pixels: where the border crosses the card plane
constexpr engine::Vector2 kCardSize{180, 240};  // canvas units (one per pixel at the card depth)
// Scale of the hand copies of the card manager: it turns the steps between their face layers (1.09,
// 1.06) into the steps between the hand cards.
constexpr float kCopyScale = 1.42f;
constexpr float kFirstFaceX = 540.02f;  // face-layer x of hand slot 1, as the template has it
// Cost badges sit in a card's top-left corner, clear of the name banner at the card's foot.
constexpr float kCostBadge = 60;

struct Unit {
    const char* name;
    engine::Template (*make)();
    int cost;
};
constexpr std::array<Unit, 5> kCatalogue{{
    {"BuffBill", buffBillAttacker, 5},
    {"MarlonSquad", marlonSquadAttacker, 3},
    {"BlackHatGuy", blackHatGuyAttacker, 4},
    {"SkeletonArmy", skeletonArmyAttacker, 3},
    {"Colt", coltAttacker, 2},
}};

// The default layout of a building whose owner never saved one: a Colt and a Marlon before the Don.
const std::vector<CharacterPosition> kDefaultLayout = {{-2.0f, 4.5f, 0}, {2.0f, 4.5f, 2}};

engine::GameObject& fieldObject(const std::string& name, Vector3 at, engine::GameObject* parent = nullptr) {
    engine::GameObject& o = engine::createObject(name, parent);
    o.transform().localPosition = at;
    return o;
}

}  // namespace

void addFieldCover(engine::GameObject& ground) {
    struct Cover {
        Vector3 at, size;
        engine::Color color;
    };
    const Cover covers[] = {{{-2.8f, 0.45f, -2.5f}, {1.2f, 0.9f, 1.2f}, engine::Color::rgb(150, 110, 60)},
                            {{2.7f, 0.45f, -0.5f}, {1.1f, 0.9f, 1.1f}, engine::Color::rgb(140, 100, 55)},
                            {{0, 0.35f, -5.5f}, {2.6f, 0.7f, 0.5f}, engine::Color::rgb(170, 160, 150)},
                            {{-1.6f, 0.35f, 1.2f}, {1.8f, 0.7f, 0.5f}, engine::Color::rgb(170, 160, 150)}};
    for (const Cover& c : covers) {
        auto& o = fieldObject("Cover", c.at, &ground);
        auto& b = o.addComponent<render::BoxVisual>();
        b.size = c.size;
        b.color = c.color;
        o.addComponent<engine::NavMeshObstacle>().size = c.size;
    }
}

namespace {

void field(engine::GameObject*& redArea, float borderZ) {
    auto& ground = fieldObject("Field", {0, kGroundY, -1});
    auto& grass = ground.addComponent<render::PlaneVisual>();
    grass.size = {10, 24};
    grass.color = engine::Color::rgb(96, 140, 80);
    auto& surface = ground.addComponent<engine::NavMeshSurface>();
    surface.size = {10, 24};
    surface.agentRadius = 0.3f;
    // Street stripes and the pavement on the attacker's side.
    for (float z : {-4.0f, 3.0f}) {
        auto& stripe = fieldObject("Stripe", {0, 0.01f, z}, &ground).addComponent<render::PlaneVisual>();
        stripe.size = {10, 0.25f};
        stripe.color = engine::Color::rgb(120, 160, 100);
    }
    // Ground-local z: the ground stands at z = -1.
    auto& pavement = fieldObject("Pavement", {0, 0.005f, (borderZ - 13) / 2 + 1}, &ground);
    auto& stones = pavement.addComponent<render::PlaneVisual>();
    stones.size = {10, borderZ + 13};
    stones.color = engine::Color::rgb(150, 145, 135);

    addFieldCover(ground);
    // The Don's house at the far end.
    auto& house = fieldObject("DonHouse", {0, 1.5f, 10.2f}, &ground);
    auto& walls = house.addComponent<render::BoxVisual>();
    walls.size = {6, 3, 1.5f};
    walls.color = engine::Color::rgb(120, 70, 60);
    house.addComponent<engine::NavMeshObstacle>().size = {6, 3, 1.5f};

    auto& border = fieldObject("Border", {0, kGroundY + 0.02f, borderZ});
    border.tag = "Border";
    auto& line = border.addComponent<render::PlaneVisual>();
    line.size = {10, 0.12f};
    line.color = engine::Color::white;
    line.layer = -1;

    auto& red = fieldObject("RedArea", {0, kGroundY + 0.03f, (borderZ + DragGameObject::kHighZ) / 2 + 0.5f});
    auto& redPlane = red.addComponent<render::PlaneVisual>();
    redPlane.size = {10, DragGameObject::kHighZ - borderZ + 1};
    redPlane.color = {1, 0.15f, 0.1f, 0.35f};
    redPlane.layer = -1;
    red.setActive(false);
    redArea = &red;
}

// A text that fades in and out: shown, fully transparent until its cue.
Text& cueText(engine::GameObject& parent, const std::string& name, Place at, const std::string& text,
              int size, engine::Color color) {
    Text& t = label(parent, name, at, text, size, color);
    t.fontStyle = engine::FontStyle::Bold;
    t.color.a = 0;
    return t;
}

// One of three stacked layers of an announcement.
std::array<Handle<engine::GameObject>, 3> announcement(engine::GameObject& c, const std::string& name,
                                                       const std::string& text) {
    std::array<Handle<engine::GameObject>, 3> layers;
    const engine::Color colors[] = {engine::Color::rgb(0, 0, 0), engine::Color::rgb(120, 20, 20),
                                    engine::Color::rgb(255, 220, 80)};
    for (int i = 0; i < 3; ++i) {
        Text& t = cueText(c, name + "T" + std::to_string(i + 1),
                          {{0.5f, 0.5f}, {4.0f - 4 * i, 300.0f + 4 * i}, {1000, 120}}, text, 84, colors[i]);
        layers[i] = &t.gameObject();
    }
    return layers;
}

}  // namespace

BattleSceneParts buildBattleScene(engine::Scene&) {
    BattleSceneParts parts;

    // Camera.
    auto& camObject = fieldObject("Battle Camera", kCameraPosition);
    camObject.tag = "MainCamera";
    camObject.transform().setLocalEulerAngles({kCameraPitch, 0, 0});
    auto& cam = camObject.addComponent<engine::Camera>();
    cam.backgroundColor = engine::Color::rgb(40, 44, 60);
    cam.fieldOfView = 60;

    Vector3 cardRow = cam.screenToWorldPoint({kFirstCardX, kCardRowY, kCardDepth});
    float borderZ = cam.screenToWorldPoint({kFirstCardX, kBorderY, kCardDepth}).z;
    float pixel = cam.screenToWorldPoint({kFirstCardX + 1, kCardRowY, kCardDepth}).x - cardRow.x;

    engine::GameObject* redArea = nullptr;
    field(redArea, borderZ);
    parts.sceneWorld = &fieldObject("sceneWorld", {0, 0, 0});

    // The Don at the far end; its container carries the tag "Don".
    donTemplate().instantiate(Vector3{0, kGroundY, 7.6f}, engine::Quaternion::euler(0, 180, 0));

    // The scene's own components.
    auto& system = fieldObject("BattleSystem", {0, 0, 0});
    parts.system = &system;
    auto& spawner = system.addComponent<Spawner>();
    parts.spawner = &spawner;
    for (const Unit& u : kCatalogue) {
        spawner.spawiningObjectsNames.push_back(u.name);
        spawner.spawnAttackingObjects.push_back(u.make());
        spawner.spawningObjectsSpritesEnabled.push_back(u.name);
        spawner.spawningObjectsSpritesDisabled.push_back(std::string(u.name) + "Disabled");
        spawner.ElixerPoints.push_back(std::to_string(u.cost));
    }
    spawner.sceneWorld = parts.sceneWorld;

    // The stored defence is placed once, by SpawningDefence (or its default layout); the Spawner's own
    // defender templates stay unset, so it places nothing.
    auto& placing = system.addComponent<SpawningDefence>();
    placing.coltTemplate = coltDefender();
    placing.buffBillTemplate = buffBillDefender();
    placing.marlonTemplate = marlonDefender();
    placing.positionsDefaultDefense = kDefaultLayout;

    // Screen.
    auto& c = canvas("BattleCanvas", 5);
    parts.canvas = &c;
    auto& ui = c.addComponent<UIScript>();
    ui.timeInSeconds = kBattleSeconds;
    Image& veil = panel(c, "RedVeil", {1, 0, 0, 0});
    veil.raycastTarget = false;
    ui.damageImage = &veil;

    auto& clockBack = image(c, "ClockPanel", {{0.5f, 1}, {0, -80}, {300, 110}}, "panel", {0, 0, 0, 0.55f});
    clockBack.raycastTarget = false;
    Text& clock = label(clockBack.gameObject(), "BattleClock", {{0.5f, 0.5f}, {0, 0}, {300, 110}},
                        clockLabel(kBattleSeconds), 72);
    clock.fontStyle = engine::FontStyle::Bold;
    ui.timeText = &clock;
    // The attacked building's name: a long one is set smaller, else cut, so it stays clear of the clock.
    oneLine(label(c, "Target", {{0.5f, 1}, {0, -162}, {600, 50}}, GlobalVariablesState::buildingName, 34,
                  engine::Color::rgb(230, 230, 230)),
            20, true);

    auto& opening = node(c, "OpeningText", {{0.5f, 0.5f}, {0, 150}, {1000, 300}});
    label(opening, "Line1", {{0.5f, 0.5f}, {0, 0}, {1000, 140}}, "Attack!", 110,
          engine::Color::rgb(255, 220, 80))
        .fontStyle = engine::FontStyle::Bold;
    label(opening, "Line2", {{0.5f, 0.5f}, {0, 0}, {1000, 140}}, "Take down the Don", 72);
    ui.BeginText = &opening;

    auto s60 = announcement(c, "Sec60", "60 seconds left");
    ui.Sec60T1 = s60[0], ui.Sec60T2 = s60[1], ui.Sec60T3 = s60[2];
    auto s30 = announcement(c, "Sec30", "30 seconds left");
    ui.Sec30T1 = s30[0], ui.Sec30T2 = s30[1], ui.Sec30T3 = s30[2];
    ui.Sec[0] = &cueText(c, "Sec0", {{0.5f, 0.5f}, {0, 420}, {1000, 110}}, "Final seconds!", 80,
                         engine::Color::rgb(255, 90, 60))
                     .gameObject();
    for (int n = 1; n <= 10; ++n)
        ui.Sec[n] = &cueText(c, "Sec" + std::to_string(n), {{0.5f, 0.5f}, {0, 150}, {400, 300}},
                             std::to_string(n), 240, engine::Color::rgb(255, 255, 255))
                         .gameObject();

    // Elixir bars, shown once the battle has begun.
    auto& bar = node(c, "ElixirBar", {{0.5f, 0}, {40, 360}, {900, 46}});
    image(bar, "ElixirBack", {{0.5f, 0.5f}, {0, 0}, {900, 46}}, "bar", {0.1f, 0.05f, 0.15f, 0.8f})
        .raycastTarget = false;
    Image& smooth =
        image(bar, "ElixirSmooth", {{0.5f, 0.5f}, {0, 0}, {890, 36}}, "elixirBar", {0.8f, 0.6f, 1, 0.6f});
    Image& spend =
        image(bar, "ElixirFill", {{0.5f, 0.5f}, {0, 0}, {890, 36}}, "elixirBar", {0.75f, 0.3f, 0.95f, 1});
    for (Image* i : {&smooth, &spend}) {
        i->raycastTarget = false;
        i->setFillAmount(0.5f);
    }
    image(bar, "ElixirDrop", {{0, 0.5f}, {-40, 0}, {80, 80}}, "elixir").raycastTarget = false;
    Text& elixirNumber = label(bar, "ElixirNumber", {{0, 0.5f}, {-40, -4}, {80, 80}}, "5", 40);
    elixirNumber.fontStyle = engine::FontStyle::Bold;
    ui.progressBar = &spend;
    ui.progressBar2 = &smooth;
    ui.ElixerText = &elixirNumber;
    bar.setActive(false);

    // The pip meter: the spendable elixir of the bar as pips (the bar's label is the one figure), in its
    // own small panel in the top-left corner, off the field, with the availability indicators that
    // read it. Drawn at 0.6 of its size.
    constexpr float kPipScale = 0.6f;
    auto& pipPanel = image(c, "PipPanel", {{0, 1}, {195, -85}, {350, 130}}, "panel", {0, 0, 0, 0.5f});
    pipPanel.raycastTarget = false;
    label(pipPanel.gameObject(), "PipCaption", {{0.5f, 1}, {0, -20}, {330, 34}}, "Elixir", 24,
          engine::Color::rgb(220, 200, 240));
    auto& pipsNode = node(pipPanel.gameObject(), "PipMeter", {{0.5f, 0.5f}, {24, -2}, {480, 40}});
    pipsNode.transform().localScale = {kPipScale, kPipScale, 1};
    auto& pips = pipsNode.addComponent<Elixir_Manager>();
    std::array<Handle<engine::GameObject>*, 10> pipFields{&pips.een,   &pips.twee, &pips.drie,  &pips.vier,
                                                          &pips.vijf,  &pips.zes,  &pips.zeven, &pips.acht,
                                                          &pips.negen, &pips.tien};
    // Pip i + 1 stands where the filler grows while that pip fills: from the filler's x to the right.
    for (int i = 0; i < 10; ++i) {
        float x = Elixir_Manager::kFillerX[i] + 18;
        auto& pip =
            image(pipsNode, "Pip" + std::to_string(i + 1), {{0.5f, 0.5f}, {x, 0}, {40, 40}}, "elixir");
        pip.raycastTarget = false;
        pip.gameObject().setActive(false);
        *pipFields[i] = &pip.gameObject();
    }
    auto& filler =
        image(pipsNode, "Filler", {{0.5f, 0.5f}, {Elixir_Manager::kFillerX[0], 0}, {36, 36}, {0, 0.5f}}, "",
              {1, 1, 1, 0.3f});
    filler.raycastTarget = false;
    filler.gameObject().transform().localScale = {0, 1, 1};
    pips.zwart = &filler.gameObject();

    // The card manager: intro texts and the hand copies with the cooldown overlays. Its own clock is not
    // shown: the battle clock is the one clock of the battle.
    auto& manager =
        node(c, "CardManager", {{0.5f, 0.5f}, {0, 0}, {10, 10}}).addComponent<Kaarten_ManagerDYN>();
    auto& intro1 =
        label(c, "IntroText1", {{0.5f, 0.5f}, {0, 200}, {1000, 120}}, "Drag a card over the line", 60);
    auto& intro2 = label(c, "IntroText2", {{0.5f, 0.5f}, {0, 200}, {1000, 120}}, "Fight!", 110,
                         engine::Color::rgb(255, 220, 80));
    intro1.gameObject().setActive(false);
    intro2.gameObject().setActive(false);
    manager.BeginText = &intro1.gameObject();
    manager.Begin2Text = &intro2.gameObject();
    manager.elixirbalk = &bar;

    // Hand copies: world canvases scaled so that the face layers (child 0) of slots 1..4 stand over
    // the hand cards. The overlay below the face layer brings it from the face layer's place to the card.
    Vector3 copyAt = Kaarten_ManagerDYN::kCopyPosition;
    Vector3 faceAt =
        copyAt + Vector3{kFirstFaceX, Kaarten_ManagerDYN::kFaceY, Kaarten_ManagerDYN::kFaceZ} * kCopyScale;
    Vector3 toCard = (cardRow - faceAt) / kCopyScale;
    engine::Quaternion tilt = engine::Quaternion::euler(kCameraPitch, 0, 0);
    auto cardCopy = [=](int group) {
        return engine::Template([=](engine::GameObject* parent) -> engine::GameObject& {
            auto& root = engine::createObject("HandCopy", parent);
            engine::RectTransform::of(root).setSizeDelta({1, 1});
            root.addComponent<engine::Canvas>(engine::RenderMode::WorldSpace).sortingOrder = 2;
            root.transform().localPosition = copyAt;
            root.transform().localScale = {kCopyScale, kCopyScale, kCopyScale};
            auto& faceLayer = engine::createObject("FaceLayer", &root);
            engine::RectTransform::of(faceLayer).setSizeDelta({1, 1});
            faceLayer.transform().localPosition = {kFirstFaceX, Kaarten_ManagerDYN::kFaceY,
                                                   Kaarten_ManagerDYN::kFaceZ};
            auto& overlay = engine::createObject("Overlay", &faceLayer);
            auto& rt = engine::RectTransform::of(overlay);
            rt.setSizeDelta(kCardSize);
            overlay.transform().localPosition = toCard;
            overlay.transform().localRotation = tilt;
            float s = pixel / kCopyScale;
            overlay.transform().localScale = {s, s, s};
            auto& veilImage = overlay.addComponent<Image>();
            veilImage.sprite = "panel";  // rounded like the card it veils
            veilImage.color = {0, 0, 0, 0.5f};
            veilImage.fillMethod = engine::FillMethod::Radial360;
            veilImage.fillOrigin = 2;
            veilImage.raycastTarget = false;
            if (group == 0)
                overlay.addComponent<TimerKaartjeColt>();
            else
                overlay.addComponent<timerKaartje>();
            overlay.addComponent<CardSetter>();
            return root;
        });
    };
    manager.coltCard = cardCopy(0);
    manager.buffBillCard = cardCopy(1);
    manager.bocchiaCard = cardCopy(2);

    // The next card.
    // The next card: near the size of a hand card so that its name reads; its cost in the corner.
    auto& next = image(c, "NextCard", {{0, 0}, {118, 160}, {160, 205}}, "BuffBill");
    next.raycastTarget = false;
    image(next.gameObject(), "NextCost", {{0, 1}, {24, -24}, {50, 50}}, "3").raycastTarget = false;
    label(c, "NextLabel", {{0, 0}, {118, 290}, {160, 44}}, "Next", 34);
    spawner.nextAvailCard = &next;
    // The card manager's previews of the next card's group (no look of their own).
    manager.Colt5 = &node(next.gameObject(), "Colt5", {{0.5f, 0.5f}, {0, 0}, {1, 1}});
    manager.BuffBill5 = &node(next.gameObject(), "BuffBill5", {{0.5f, 0.5f}, {0, 0}, {1, 1}});
    manager.Bocchia5 = &node(next.gameObject(), "Bocchia5", {{0.5f, 0.5f}, {0, 0}, {1, 1}});

    // Availability indicators under the pips they read, each with its unit's name: Colt from 2 gathered
    // elixir, BuffBill from 5.
    auto& indicators = node(pipPanel.gameObject(), "Indicators", {{0.5f, 0}, {0, 22}, {330, 30}});
    auto dot = [&](const std::string& name, float x, engine::Color col) {
        auto& d = image(indicators, name, {{0.5f, 0.5f}, {x, 0}, {22, 22}}, "knob", col);
        d.raycastTarget = false;
        return Handle<engine::GameObject>(&d.gameObject());
    };
    const engine::Color quiet = engine::Color::rgb(200, 200, 200);
    auto& colt = indicators.addComponent<ColtRedGrey>();
    colt.ColtRed = dot("ColtRed", -130, engine::Color::rgb(230, 60, 50));
    colt.ColtGrey = dot("ColtGrey", -130, engine::Color::gray);
    label(indicators, "ColtName", {{0.5f, 0.5f}, {-65, 0}, {100, 30}}, "Colt", 22, quiet);
    auto& buff = indicators.addComponent<BuffRedGrey>();
    buff.BuffRed = dot("BuffRed", 20, engine::Color::rgb(230, 60, 50));
    buff.BuffGrey = dot("BuffGrey", 20, engine::Color::gray);
    label(indicators, "BuffName", {{0.5f, 0.5f}, {95, 0}, {120, 30}}, "Buff Bill", 22, quiet);

    // The hand: four cards as world canvases turned to the camera, each with its cost as child 0.
    std::array<DragGameObject*, 4> cards{};
    for (int s = 0; s < 4; ++s) {
        // Card s + 1 stands where the face layer of hand slot s + 1 brings its overlay.
        float faceX = s == 0 ? kFirstFaceX : Kaarten_ManagerDYN::kFaceX[s + 1];
        float x = cardRow.x + kCopyScale * (faceX - kFirstFaceX);
        auto& card = fieldObject("Card" + std::to_string(s + 1), {x, cardRow.y, cardRow.z});
        auto& rt = engine::RectTransform::of(card);
        rt.setSizeDelta(kCardSize);
        card.addComponent<engine::Canvas>(engine::RenderMode::WorldSpace).sortingOrder = 1;
        card.transform().localPosition = {x, cardRow.y, cardRow.z};
        card.transform().localRotation = tilt;
        card.transform().localScale = {pixel, pixel, pixel};
        auto& faceImage = card.addComponent<Image>();
        faceImage.raycastTarget = false;
        auto& cost = image(
            card, "Cost", {{0, 1}, {kCostBadge / 2 + 2, -kCostBadge / 2 - 2}, {kCostBadge, kCostBadge}}, "3");
        cost.raycastTarget = false;
        auto& box = card.addComponent<engine::BoxCollider>();
        box.size = {kCardSize.x, kCardSize.y, 20};
        auto& drag = card.addComponent<DragGameObject>();
        drag.RedArea = redArea;
        cards[s] = &drag;
    }
    for (int s = 0; s < 4; ++s)
        for (int o = 0; o < 4; ++o)
            if (o != s) cards[s]->otherAvailableCards.emplace_back(cards[o]);

    // The battle's record, for the referee to play it again, and the way to give up.
    auto& recorder = system.addComponent<BattleRecorder>();
    for (int s = 0; s < 4; ++s) recorder.hand[s] = cards[s];
    recorder.defence = &placing;
    recorder.ui = &ui;
    auto& giveUp = button(c, "GiveUpButton", {{0, 1}, {130, -215}, {220, 80}}, "Give up",
                          [r = Handle<BattleRecorder>(&recorder)] {
                              if (r) r->GiveUp();
                          },
                          "button red");
    giveUp.gameObject().setActive(false);
    recorder.giveUpControl = &giveUp.gameObject();

    // The way back: a loading screen for the outcome's transfer, and over it the bar the return fills.
    auto& loading = node(c, "LoadingScreen", {{0.5f, 0.5f}, {0, 0}, {1080, 1920}});
    loading.tag = "loadingScreen";
    auto& loadingPanel = panel(loading, "LoadingPanel", engine::Color::rgb(20, 20, 30));
    label(loadingPanel.gameObject(), "LoadingText", {{0.5f, 0.5f}, {0, 0}, {900, 120}}, "Loading...", 64);
    loadingPanel.gameObject().setActive(false);

    auto& loadBar =
        image(c, "ReturnBar", {{0.5f, 1}, {0, -6}, {1080, 12}}, "bar", engine::Color::rgb(120, 200, 80));
    loadBar.raycastTarget = false;
    loadBar.setFillAmount(0);
    loadBar.gameObject().tag = "progressBar";

    // Result panels.
    auto resultPanel = [&](const std::string& name, const std::string& title, const std::string& line,
                           engine::Color color, const std::string& buttonName, const std::string& caption) {
        auto& p = image(c, name, {{0.5f, 0.5f}, {0, 100}, {860, 640}}, "panel", color);
        label(p.gameObject(), "Title", {{0.5f, 1}, {0, -110}, {800, 140}}, title, 110).fontStyle =
            engine::FontStyle::Bold;
        label(p.gameObject(), "Line", {{0.5f, 0.5f}, {0, 20}, {800, 100}}, line, 48);
        auto& b = button(p.gameObject(), buttonName, {{0.5f, 0}, {0, 120}, {560, 140}}, caption, {},
                         "button green");
        p.gameObject().setActive(false);
        return std::pair<engine::GameObject*, engine::Button*>{&p.gameObject(), &b};
    };
    auto [winPanel, winButton] = resultPanel("WinPanel", "Victory!", "The Don has fallen",
                                             engine::Color::rgb(60, 130, 70), "WinButton", "Back to the hub");
    auto [losePanel, lossButton] =
        resultPanel("LosePanel", "Defeat", UIScript::kTimeUpText, engine::Color::rgb(140, 50, 50),
                    "LossButton", "Back to the hub");
    ui.WinPanel = winPanel;
    ui.LosePanel = losePanel;
    if (auto* line = losePanel->find("Line")) ui.LoseLine = line->getComponent<Text>();
    parts.winPanel = winPanel;
    parts.losePanel = losePanel;
    parts.winButton = winButton;
    parts.lossButton = lossButton;

    // Over everything, when the building's defence cannot be read at all: the battle is not fought, and
    // the control goes back to the hub with nothing recorded (wired with the outcome).
    Image& failure = panel(c, "DefenceFailure", {0, 0, 0, 0.8f});
    auto& failureBox = image(failure.gameObject(), "DefenceFailurePanel", {{0.5f, 0.5f}, {0, 100}, {860, 520}},
                             "panel", engine::Color::rgb(70, 60, 80));
    Text& failureText = label(failureBox.gameObject(), "DefenceFailureText", {{0.5f, 0.5f}, {0, 70}, {800, 220}},
                              SpawningDefence::kFailureText, 52);
    parts.defenceFailureButton = &button(failureBox.gameObject(), "DefenceFailureButton",
                                         {{0.5f, 0}, {0, 110}, {560, 140}}, "Back to the hub", {}, "button green");
    failure.gameObject().setActive(false);
    placing.failurePanel = &failure.gameObject();
    placing.failureText = &failureText;
    return parts;
}

}  // namespace content
