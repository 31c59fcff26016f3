// The defence editor "DefenceSceneNew": the field of an owned building seen from behind its tray of
// defender cards. Dragging a card across the border line places a defender; placed defenders can be
// moved, pressed for their details, or pulled back over the border line to be removed; none stands on
// the field's cover or in the Don's house. The budget bars show the points left; the save control
// stores the layout and goes back to the hub, the back control goes back without saving (asking first
// when the layout changed).
//
// "sceneWorld" stands at the origin with no turn, so a defender's local position under it is the world
// position the battle places it at (the battle's field has the same coordinates).
#include "battle/Spawner.hpp"
#include "content/BattleScene.hpp"
#include "content/BattleUnits.hpp"
#include "content/Scenes.hpp"
#include "content/UiBuilder.hpp"
#include "defence/CharacterPositionsSave.hpp"
#include "defence/DefenceDragGameObject.hpp"
#include "defence/DefenceDragOnField.hpp"
#include "defence/DefenceSpawner.hpp"
#include "defence/DefenceUIScript.hpp"
#include "defence/detailScreen.hpp"
#include "platform/engine/camera.hpp"
#include "platform/engine/navigation.hpp"
#include "platform/engine/physics.hpp"
#include "platform/render/visuals.hpp"
#include "state/DefenceTable.hpp"
#include "state/GameData.hpp"
#include "state/GlobalVariablesState.hpp"

namespace content {

using namespace ui;
using engine::Handle;
using engine::Text;
using engine::Vector3;

namespace {

// One defender kind of the editor: its entry name (the names the stored-layout loader gives), its
// kind code and its card look. Costs and the budget come from the defence table.
struct Kind {
    const char* entry;
    int code;
    const char* look;
};
const Kind kKinds[] = {{"D6", 0, "colt"}, {"D4", 1, "buffbill"}, {"D5", 2, "marlon"}};

// The cost badge of a kind: an image named by the kind's cost in the defence table.
std::string costBadge(const Kind& kind) {
    const DefenderKind* k = DefenceTable::shipped().kind(kind.code);
    return std::to_string(k ? k->cost : 0);
}

constexpr float kBorderZ = -5;     // the border line between tray and field (the ground: kGroundY)
constexpr float kTrayZ = -7.4f;    // where the cards rest
constexpr float kFieldWidth = 10;  // the battle field's width

// The battle's defender of a kind, with what the editor shows of it on its unit object: a flash
// (child 1, shown when it is put down) and its card look (child 2, shown instead of the model while it
// is pulled back over the border line).
engine::Template editorDefender(const Kind& kind) {
    return engine::Template([kind](GameObject* parent) -> GameObject& {
        GameObject& root = defenderOfSet(kind.code).instantiate(parent);
        GameObject* unit = root.child(0);
        if (!unit) return root;
        std::vector<GameObject*> others(
            unit->children().begin() + std::min<std::size_t>(1, unit->childCount()), unit->children().end());
        GameObject& flash = engine::createObject("Flash", unit);
        auto& ring = flash.addComponent<render::CylinderVisual>();
        ring.radius = 0.55f;
        ring.height = 0.04f;
        ring.color = Color::rgb(255, 240, 150, 160);
        flash.setActive(false);
        GameObject& look = engine::createObject("CardLook", unit);
        look.addComponent<engine::Canvas>(engine::RenderMode::WorldSpace);
        engine::RectTransform::of(look).setSizeDelta({1.0f, 1.28f});
        look.transform().localPosition = {0, 0.7f, 0};
        look.transform().setLocalEulerAngles({60, 180, 0});  // the container faces the attackers
        auto& picture = look.addComponent<engine::Image>();
        picture.sprite = kind.look;
        picture.raycastTarget = false;
        look.setActive(false);
        for (GameObject* o : others) o->setAsLastSibling();  // the model stays child 0
        return root;
    });
}

GameObject& cameraAndField() {
    GameObject& cam = engine::createObject("Main Camera");
    cam.tag = "MainCamera";
    cam.transform().setPosition({0, kGroundY + 11, kBorderZ - 9});
    cam.transform().setEulerAngles({42, 0, 0});
    cam.addComponent<engine::Camera>().backgroundColor = Color::rgb(34, 40, 52);

    GameObject& field = engine::createObject("Field");
    field.transform().setPosition({0, kGroundY, 2});
    auto& ground = field.addComponent<render::PlaneVisual>();
    ground.size = {kFieldWidth, 14};
    ground.color = Color::rgb(120, 150, 100);
    // The defenders stand on it: walkable over the whole of the defence table's field, so that no
    // defender's navigation agent moves its figure inwards from where it was put down at an edge.
    auto& walkable = field.addComponent<engine::NavMeshSurface>();
    const DefenceField& area = DefenceTable::shipped().field;
    const float margin = walkable.agentRadius + 2 * walkable.cellSize;  // the build rounds to cells
    walkable.size = {area.maxX - area.minX + 2 * margin, area.maxZ - area.minZ + 2 * margin};
    walkable.center = {(area.minX + area.maxX) / 2, 0,
                       (area.minZ + area.maxZ) / 2 - field.transform().position().z};
    GameObject& tray = engine::createObject("TrayGround");
    tray.transform().setPosition({0, kGroundY - 0.02f, kTrayZ});
    auto& trayGround = tray.addComponent<render::PlaneVisual>();
    trayGround.size = {kFieldWidth, 4.4f};
    trayGround.color = Color::rgb(70, 60, 50);

    GameObject& border = engine::createObject("Border");
    border.tag = "Border";
    border.transform().setPosition({0, kGroundY, kBorderZ});
    auto& line = border.addComponent<render::LineStrip>();
    line.points = {{-kFieldWidth / 2, 0.03f, 0}, {kFieldWidth / 2, 0.03f, 0}};
    line.width = 0.12f;
    line.color = Color::rgb(230, 60, 50);

    // The battle field's cover where defenders can stand, so a layout keeps clear of it.
    GameObject& cover = engine::createObject("Cover");
    cover.transform().setPosition({0, kGroundY, -1});  // where the battle's ground stands
    addFieldCover(cover);
    for (GameObject* c : cover.children())
        if (c->transform().position().z < kBorderZ) c->setActive(false);

    // The Don's house at the far end, as in the battle.
    GameObject& house = engine::createObject("DonHouse");
    house.transform().setPosition({0, kGroundY + 1.5f, 9.2f});
    auto& walls = house.addComponent<render::BoxVisual>();
    walls.size = {6, 3, 1.5f};
    walls.color = Color::rgb(120, 70, 60);
    house.addComponent<engine::NavMeshObstacle>().size = walls.size;

    GameObject& world = engine::createObject("sceneWorld");
    world.tag = "sceneWorld";  // at the origin, no turn
    return world;
}

// A tray card: a world-space picture lying tilted on the tray, its cost badge as child 0, and a
// collider to be picked by the pointer.
DefenceDragGameObject& card(const Kind& kind, float x) {
    GameObject& c = engine::createObject(std::string("Card") + kind.look);
    c.addComponent<engine::Canvas>(engine::RenderMode::WorldSpace);
    auto& rt = engine::RectTransform::of(c);
    rt.setSizeDelta({1.5f, 1.92f});
    c.transform().setPosition({x, kGroundY + 0.4f, kTrayZ});
    c.transform().setEulerAngles({60, 0, 0});
    auto& face = c.addComponent<engine::Image>();
    face.sprite = kind.look;
    face.raycastTarget = false;  // the collider takes the pointer
    GameObject& badge = engine::createObject("Cost", &c);
    auto& brt = engine::RectTransform::of(badge);
    brt.setAnchors({0, 1}, {0, 1});
    brt.setSizeDelta({0.6f, 0.6f});
    brt.setAnchoredPosition({0.1f, -0.1f});
    auto& cost = badge.addComponent<engine::Image>();
    cost.sprite = costBadge(kind);
    cost.raycastTarget = false;
    auto& box = c.addComponent<engine::BoxCollider>();
    box.size = {1.5f, 1.92f, 0.2f};
    auto& drag = c.addComponent<DefenceDragGameObject>();
    drag.SpawningObjectName = kind.entry;
    return drag;
}

// The details screen of the last pressed defender, opened by the info button.
void detailsScreen(GameObject& over) {
    GameObject& holder = node(over, "InfoButtonHolder", {{1, 1}, {-110, -440}, {180, 180}});
    holder.tag = "InfoButton";
    GameObject& details =
        image(over, "DetailsPanel", {{0.5f, 0.5f}, {0, 200}, {900, 820}}, "panel", Color::rgb(250, 245, 232))
            .gameObject();
    auto& screen = details.addComponent<detailScreen>();
    const Color ink = Color::rgb(40, 36, 56);
    screen.characterNameText =
        Handle<Text>(&label(details, "CharacterName", {{0.5f, 1}, {0, -90}, {820, 90}}, "", 64, ink));
    // A caption on the left says what each figure on the right is.
    auto line = [&](const char* name, const char* caption, float y) -> Handle<Text> {
        label(details, std::string(name) + "Caption", {{0.5f, 1}, {-205, y}, {390, 90}}, caption, 40,
              Color::rgb(120, 110, 130), engine::TextAnchor::MiddleLeft);
        return Handle<Text>(&label(details, name, {{0.5f, 1}, {205, y}, {410, 90}}, "", 46, ink,
                                   engine::TextAnchor::MiddleLeft));
    };
    screen.healthPointsText = line("HealthPoints", "Health", -210);
    screen.attackingPointsText = line("AttackingPoints", "Damage", -310);
    screen.walkingSpeedText = line("WalkingSpeed", "Speed", -410);
    screen.rangeShootingText = line("RangeShooting", "Shooting range", -510);
    screen.rangeWalkingText = line("RangeWalking", "Walking range", -610);
    Handle<GameObject> detailsHandle(&details);
    button(
        details, "CloseDetailsButton", {{0.5f, 0}, {0, 90}, {360, 110}}, "Close",
        [detailsHandle] {
            if (detailsHandle) detailsHandle->setActive(false);
        },
        "button red");
    details.setActive(false);
    button(
        holder, "InfoButton", {{0.5f, 0.5f}, {0, 0}, {170, 170}}, "Info",
        [detailsHandle] {
            if (detailsHandle) detailsHandle->setActive(true);
        },
        "button blue")
        .gameObject()
        .setActive(false);
}

// "Leave without saving?": the back control's question when the layout has changed.
GameObject& leavePrompt(GameObject& over, const Handle<CharacterPositionsSave>& saver) {
    GameObject& prompt = panel(over, "LeavePrompt", Color{0, 0, 0, 0.6f}).gameObject();
    GameObject& box =
        image(prompt, "Box", {{0.5f, 0.5f}, {0, 0}, {900, 460}}, "panel", Color::rgb(250, 245, 232))
            .gameObject();
    label(box, "Text", {{0.5f, 1}, {0, -110}, {840, 110}}, "Leave without saving?", 60,
          Color::rgb(40, 36, 56));
    button(
        box, "LeaveButton", {{0.5f, 0}, {-200, 110}, {340, 130}}, "Leave",
        [saver] {
            if (saver) saver->Leave();
        },
        "button red");
    button(
        box, "StayButton", {{0.5f, 0}, {200, 110}, {340, 130}}, "Stay",
        [saver] {
            if (saver) saver->Stay();
        },
        "button green");
    prompt.setActive(false);
    return prompt;
}

}  // namespace

void buildEditorScene(engine::Scene&) {
    GameObject& world = cameraAndField();

    GameObject& system = engine::createObject("DefenceSpawner");
    // The unit statistics the details screen shows come with the hub, 3 s after it starts; an editor
    // opened sooner fetches them itself (a new GameData keeps the figures already known).
    system.addComponent<GameData>();
    auto& catalogue = system.addComponent<DefenceSpawner>();
    int i = 0;
    for (const Kind& k : kKinds) {
        catalogue.spawiningObjectsNames.push_back(k.entry);
        catalogue.spawnDefenceObjects.push_back(editorDefender(k));
        catalogue.spawningObjectsSpritesEnabled.push_back(k.look);
        catalogue.spawningObjectsSpritesDisabled.push_back(std::string(k.look) + "_disabled");
        catalogue.DefenceCards.emplace_back(&card(k, -2.8f + 2.8f * i++).gameObject());
    }

    // The stored layout comes in through the Spawner, editable and paid for from the budget.
    auto& stored = system.addComponent<Spawner>();
    stored.isDefenseScene = true;
    stored.sceneWorld = Handle<GameObject>(&world);
    for (const Kind& k : kKinds) stored.defenderTemplates[k.code] = editorDefender(k);
    // Each stored defender is paid for at its kind's cost in the defence table, as a card would have
    // been, so the budget shown is what a save is checked against.
    stored.makeEditable = [](GameObject& copy, const CharacterPosition& record) {
        makeStoredDefenderEditable(copy, record.characterSet);
        if (const DefenderKind* k = DefenceTable::shipped().kind(record.characterSet))
            DefenceUIScript::currentElixerPoints -= static_cast<float>(k->cost);
    };

    GameObject& ui = canvas("EditorCanvas", 5);
    label(ui, "Title", {{0.5f, 1}, {0, -90}, {1000, 100}}, "Defence", 64);
    // A long building name is set smaller (else cut) so it stays on its line, clear of the budget bar.
    oneLine(label(ui, "Building", {{0.5f, 1}, {0, -180}, {1000, 70}}, GlobalVariablesState::buildingName, 44),
            28, true);
    auto& budget = system.addComponent<DefenceUIScript>();
    budget.startElixerPoints = static_cast<float>(DefenceTable::shipped().budget);
    auto& barBack =
        image(ui, "BudgetBack", {{0.5f, 1}, {-80, -280}, {700, 56}}, "bar", Color::rgb(40, 40, 40));
    auto& bar2 = image(barBack.gameObject(), "BudgetBar2", {{0.5f, 0.5f}, {0, 0}, {700, 56}}, "bar",
                       Color::rgb(120, 90, 200));
    auto& bar = image(barBack.gameObject(), "BudgetBar", {{0.5f, 0.5f}, {0, 0}, {700, 56}}, "bar",
                      Color::rgb(190, 120, 255));
    budget.progressBar = Handle<engine::Image>(&bar);
    budget.progressBar2 = Handle<engine::Image>(&bar2);
    budget.ElixerText = Handle<Text>(&label(ui, "ElixerText", {{0.5f, 1}, {340, -280}, {160, 80}}, "", 56));

    auto& saver = engine::createObject("CharacterPositionsSave").addComponent<CharacterPositionsSave>();
    // Why the stored layout is never fought, or why a save was refused: under the budget bar.
    Text& problem =
        label(ui, "DefenceProblem", {{0.5f, 1}, {0, -400}, {1000, 170}}, "", 36, Color::rgb(255, 120, 100));
    problem.gameObject().setActive(false);
    saver.problemText = Handle<Text>(&problem);
    Handle<CharacterPositionsSave> saverHandle(&saver);
    button(
        ui, "SaveButton", {{0.5f, 0}, {0, 120}, {520, 140}}, "Save defence",
        [saverHandle] {
            if (saverHandle) saverHandle->PostCharacterPositions();
        },
        "button green");
    button(
        ui, "EditorBackButton", {{0, 1}, {130, -90}, {220, 110}}, "Back",
        [saverHandle] {
            if (saverHandle) saverHandle->Back();
        },
        "button blue");

    GameObject& over = canvas("EditorOverlay", 20);
    detailsScreen(over);
    saver.leavePrompt = Handle<GameObject>(&leavePrompt(over, saverHandle));
    loadingScreen(over, "Saving...");
}

}  // namespace content
