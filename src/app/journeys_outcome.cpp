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
#include "app/journeys_battle.hpp"
#include "battle/CharacterSet.hpp"
#include "battle/HealthBar.hpp"
#include "battle/SpawningDefence.hpp"
#include "platform/account/GameServicesAccount.hpp"
#include "platform/engine/camera.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/input_driver.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/navigation.hpp"
#include "platform/engine/settings.hpp"
#include "platform/engine/ui_controls.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "state/DefenceTable.hpp"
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
    // The border is looked up by its tag on each call and nothing is cached, so the value follows
    // whichever scene is loaded now. Without a border the line counts as z = 0, and field points
    // are then measured from the world's origin.
    GameObject* b = engine::findWithTag("Border");
    return b ? b->transform().position().z : 0;
}
// The height of the border object serves as the height of the ground, with 0 when there is none.
float groundY() {
    GameObject* b = engine::findWithTag("Border");
    return b ? b->transform().position().y : 0;
}

// A field point given from the border line: dz in front of it (negative: behind it, over the tray).
Vector3 fieldPoint(float x, float dz) {
    // This reads the border at the moment of the call, so call it inside a step's action, when the
    // editor is open, and not while the steps are being built. With the border at z = -4, dz = 8
    // gives z = 4 and dz = -2 gives z = -6.
    return {x, groundY(), borderZ() + dz};
}

// The steps rely on the order of this list: with the three cards played, index 0 is the Colt, 1
// the Buff Bill and 2 the Marlon. The stored layout is numbered by the same order, so a change to
// it breaks the checks on the cloud as well.
std::vector<GameObject*> placedDefenders() {
    return engine::findAllWithTag("SaveDefenceToFirebase");
}

// Drags what the pointer picks at `from` (a world point) to the field point `to`.
bool dragWorld(Vector3 from, Vector3 to) {
    // Both ends are projected before the pointer is touched. If either has no screen point,
    // nothing is dragged and the result is false. The callers here ignore that result: their step
    // then runs into its limit because the field did not change.
    auto a = screenOf(from), b = screenOf(to);
    if (!a || !b) return false;
    InputDriver::drag(*a, *b, 12);
    return true;
}

// Drags tray card `look` ("colt", "buffbill", "marlon") onto the field.
BotStep playCard(const std::string& look, float x, float dz, std::size_t placedAfter) {
    // placedAfter is the total expected on the field after the drop, not the number added, so
    // successive cards pass 1, 2, 3. The arguments are captured by value because the lambdas run
    // long after this function has returned.
    return {"drag the " + look + " card onto the field",
            [look, x, dz] {
                GameObject* card = InputDriver::findShown("Card" + look);
                if (card) dragWorld(card->transform().position(), fieldPoint(x, dz));
            },
            [placedAfter] {
                // The exact count rejects a card that was refused as well as one that was placed
                // twice. Waiting for the button to be released keeps the next step's drag from
                // starting while this one is still held.
                return placedDefenders().size() == placedAfter && !engine::Input::getMouseButton(0);
            },
            3};
}

// Where the pointer picks a placed defender: the middle of its unit object's collider.
Vector3 grabPoint(GameObject& defender) {
    return defender.transform().position() + Vector3{0, 1.5f, 0};
}

// atoi turns an empty or non-numeric text into 0, so a missing label reads as an empty budget. The
// figures expected in these journeys (20, 8 and 5) cannot be matched by that 0.
int budgetShown() {
    return std::atoi(textOf("ElixerText").c_str());
}

// ---- the journeys ----

struct Layout {
    // Filled just before the defence is saved, then compared with the cloud and with the reopened
    // editor. The index is part of the data: entry i must be stored in the cloud as "character" +
    // i.
    std::vector<std::pair<Vector3, int>> defenders;  // local position under sceneWorld, kind code
    // Empty while the steps are being built and set by the check that finds the building, so later
    // steps read it through the shared Layout when they run.
    std::string buildingID;
};

// The kind codes are 0 for the Colt, 1 for the Buff Bill and 2 for the Marlon. An object without a
// CharacterSet gives -1, which matches none of them.
int kindOf(GameObject& defender) {
    auto* kind = defender.getComponentInChildren<CharacterSet>(true);
    return kind ? kind->Character : -1;
}

// In the editor: three defenders of different kinds placed, one moved, a fourth let go on a crate (it
// stands beside it) and pulled back over the border line for its points, and each kind's own details.
void layOutThree(std::vector<BotStep>& steps) {
    // The code here only queues steps; the lambdas run later, after this function has returned.
    // What they pass to each other therefore lives in shared pointers and not in locals captured
    // by reference.
    auto since = std::make_shared<double>(0);
    auto balance = std::make_shared<CloudRead>();
    steps.push_back(readCloud("read the unit balance", balance, [] { return std::string("GameStats.json"); }));
    // An empty field right after opening proves nothing, as a stored layout could still be on its
    // way. The field must therefore still be empty after more than 2.5 s of game time, and the
    // limit of 4 leaves some room beyond that.
    steps.push_back({"let the stored layout load (there is none)", [since] { *since = engine::Time::time; },
                     [since] { return engine::Time::time - *since > 2.5 && placedDefenders().empty(); }, 4});
    // The whole sequence hangs on this start value: 20 falls to 8 with the three cards (12 spent),
    // to 5 with a second Colt (3 more), and returns to 8 when that one is pulled off.
    steps.push_back(check("the budget shows 20", [] { return budgetShown() == 20; }));
    steps.push_back(playCard("colt", -3, 8, 1));  // clear of the field's cover
    steps.push_back(playCard("buffbill", 0, 6, 2));
    steps.push_back(playCard("marlon", 3, 8, 3));
    // Kind and index are checked together, which confirms the order that the later steps use when
    // they pick a defender by its index.
    steps.push_back(check("three different kinds stand on the field and the budget shows 8", [] {
        auto d = placedDefenders();
        return d.size() == 3 && kindOf(*d[0]) == 0 && kindOf(*d[1]) == 1 && kindOf(*d[2]) == 2 &&
               budgetShown() == 8;
    }));
    auto moved = std::make_shared<Vector3>();
    // The position before the drag is kept, so that the condition can measure the move against it.
    steps.push_back({"move the BuffBill defender",
                     [moved] {
                         GameObject* d = placedDefenders()[1];
                         *moved = d->transform().position();
                         // The goal is raised by the same 1.5 as the grab point, so the pointer
                         // aims at the middle of the unit both where it stands and where it should
                         // end up, and not at its feet.
                         dragWorld(grabPoint(*d), fieldPoint(1, 10) + Vector3{0, 1.5f, 0});
                     },
                     [moved] {
                         // The drag asks for 4 forward (dz 6 to 10), and anything over 1 passes,
                         // so the exact landing place is not tested. The height must stay within
                         // 0.001, which catches a unit left hanging at pointer height. The unit
                         // must also keep index 1 after the move.
                         auto d = placedDefenders();
                         return d.size() == 3 && !engine::Input::getMouseButton(0) &&
                                d[1]->transform().position().z > moved->z + 1 &&
                                std::abs(d[1]->transform().position().y - moved->y) < 1e-3f;
                     },
                     3});
    // The fourth is let go on a crate of the field's cover: it stands beside the crate instead.
    auto crate = std::make_shared<Vector3>();
    // The crate's position is shared with the next check, which has to measure against the very
    // crate that was aimed at.
    steps.push_back({"drag the colt card onto a crate",
                     [crate] {
                         GameObject* card = InputDriver::findShown("Cardcolt");
                         for (engine::NavMeshObstacle* o : engine::NavMeshObstacle::all())
                             if (o->gameObject().name == "Cover" && o->gameObject().activeInHierarchy() &&
                                 o->gameObject().transform().position().z > borderZ() + 1) {
                                 *crate = o->gameObject().transform().position();
                                 // The first active cover more than 1 in front of the border line
                                 // is taken; without this break the last one would be.
                                 break;
                             }
                         // The drop point is the crate's middle at ground height, not at the
                         // crate's own y, so the card is let go right on the occupied ground.
                         if (card) dragWorld(card->transform().position(), {crate->x, groundY(), crate->z});
                     },
                     [] { return placedDefenders().size() == 4 && !engine::Input::getMouseButton(0); }, 3});
    // All active obstacles are gone through, not just the crate aimed at: stepping aside from one
    // must not put the unit on another.
    steps.push_back(check("the fourth stands beside the crate, on no obstacle, and costs 3 more", [crate] {
        Vector3 at = placedDefenders()[3]->transform().position();
        for (engine::NavMeshObstacle* o : engine::NavMeshObstacle::all()) {
            if (!o->gameObject().activeInHierarchy()) continue;
            // Standing on an obstacle takes an overlap on both axes. For an obstacle 2 wide and 2
            // deep the bound is 1 + 0.3 = 1.3: offsets of 1.2 and 1.2 fail, while 1.4 on one axis
            // is enough to pass.
            Vector3 c = o->gameObject().transform().position();
            // The body (about 0.3 across the middle) stays off the obstacle's footprint.
            if (std::abs(at.x - c.x) < o->size.x / 2 + 0.3f && std::abs(at.z - c.z) < o->size.z / 2 + 0.3f)
                return false;
        }
        // Beside the crate means less than 2 from its middle on the ground plane, compared as
        // squares: offsets of 1.5 and 1 give 3.25, below 4, and pass. The budget of 5 is the 8
        // left before, less the Colt's 3.
        float dx = at.x - crate->x, dz = at.z - crate->z;
        return dx * dx + dz * dz < 2.0f * 2.0f && budgetShown() == 5;
    }));
    steps.push_back({"pull the fourth back over the border line",
                     [] {
                         // Index 3 is the unit placed last. A dz of -2 lies behind the border
                         // line, where letting go takes the unit off the field and leaves the
                         // first three at their indices.
                         GameObject* d = placedDefenders()[3];
                         dragWorld(grabPoint(*d), fieldPoint(-1, -2) + Vector3{0, 1.5f, 0});
                     },
                     [] { return placedDefenders().size() == 3 && !engine::Input::getMouseButton(0); }, 3});
    // The budget is polled in a step of its own and not checked once, so the label may change a
    // little after the unit has gone.
    steps.push_back({"its points come back", {}, [] { return budgetShown() == 8; }, 1});
    // Each defender's details show its own figures, also right after another kind's.
    auto details = [](const char* name, std::size_t which, std::function<std::string()> health) {
        // Opening, comparing and closing belong together: the closing step leaves the screen ready
        // for the next defender. health is a function because the balance and the defenders exist
        // only when the steps run. name is captured as a bare pointer, so pass a string literal.
        return std::vector<BotStep>{
            {std::string("press the ") + name + " defender: the info button shows",
             [which] {
                 // A tap at the grab point selects the unit. Were it taken as a drag, the unit
                 // could move or leave the field, which is why the closing step counts three
                 // defenders again.
                 if (auto p = screenOf(grabPoint(*placedDefenders()[which]))) InputDriver::tap(*p);
             },
             [] { return shown("InfoButtonHolder/InfoButton") && !engine::Input::getMouseButton(0); }, 2},
            {std::string("the info button opens the ") + name + "'s own details",
             [] { InputDriver::tap("InfoButton"); },
             [name, health] {
                 // An empty string means the expected figure is not known. The condition then
                 // stays false, so an empty label cannot pass by matching an empty expectation.
                 std::string hp = health();
                 // The attack points must be digits only. An empty text would pass that search
                 // too, as it holds no other character, hence the separate test that it is not
                 // empty. For range and speed only the presence of " (" is checked, not the
                 // figures.
                 return shown("DetailsPanel") && textOf("DetailsPanel/CharacterName") == name &&
                        !hp.empty() && textOf("DetailsPanel/HealthPoints") == hp &&
                        textOf("DetailsPanel/AttackingPoints").find_first_not_of("0123456789") ==
                            std::string::npos &&
                        !textOf("DetailsPanel/AttackingPoints").empty() &&
                        textOf("DetailsPanel/RangeShooting").find(" (") != std::string::npos &&
                        textOf("DetailsPanel/WalkingSpeed").find(" (") != std::string::npos;
             },
             2},
            {"close the details", [] { InputDriver::tap("CloseDetailsButton"); },
             [] { return !shown("DetailsPanel") && placedDefenders().size() == 3; }, 2}};
    };
    // The figures of the cloud's balance, also when the hub was left before it had them.
    for (BotStep& s : details("Buff Bill", 1, [balance] {
             // A missing field falls back to -1 and so to the empty string, which makes the step
             // fail at its limit. The figure is read when the step runs, after the balance has
             // been fetched.
             int hp = balance->value.is_object() ? balance->value.value("lv1hpBuffBill", -1) : -1;
             return hp > 0 ? std::to_string(hp) : std::string();
         }))
        steps.push_back(std::move(s));
    // The Colt is not in the balance: the figures it fights with are its own.
    for (BotStep& s : details("Colt", 0, [] {
             // The health is rounded to the nearest whole number to match the label: 99.6 is
             // expected as "100", where a cast would give 99.
             auto* bar = placedDefenders()[0]->getComponentInChildren<HealthBar>(true);
             return bar ? std::to_string(std::lround(bar->health)) : std::string();
         }))
        steps.push_back(std::move(s));
}

// Back on the hub after a save, which says so.
bool savedOnHub() {
    // The hub showing is not enough: the editor's scene must be gone too. The message tells a save
    // from a plain return, for which the back control's steps demand that no message shows.
    return shown("HubCanvas") && !engine::scenes().byName("DefenceSceneNew") && shown("MessagePopup/Box") &&
           textOf("MessagePopup/Box/Text") == "Defence saved";
}

// The cloud's layout equals the one laid out: exactly character0.. with their kinds and places.
bool storedLayoutIs(const nlohmann::json& v, const Layout& layout) {
    // The defaults make gaps fail: a building without defenceSet counts as having no defence.
    if (!v.is_object() || !v.value("defenceSet", false) || !v.contains("characterPositions")) return false;
    const auto& p = v["characterPositions"];
    // The equal size, together with each expected key being found below, means that the cloud
    // holds no extra defender.
    if (p.size() != layout.defenders.size()) return false;
    for (std::size_t i = 0; i < layout.defenders.size(); ++i) {
        std::string key = "character" + std::to_string(i);
        if (!p.contains(key)) return false;
        const auto& [at, kind] = layout.defenders[i];
        // A missing coordinate reads as 1e9 and a missing kind as -1, so neither can match. Places
        // may differ by 0.001: 2.0004 passes for 2, 2.002 does not. The height is not compared.
        if (p[key].value("characterSet", -1) != kind || std::abs(p[key].value("positionX", 1e9) - at.x) > 1e-3 ||
            std::abs(p[key].value("positionZ", 1e9) - at.z) > 1e-3)
            return false;
    }
    return true;
}

// The editor opened again on the saved building: the stored layout stands where it was saved, paid for
// from the budget, and saving it unchanged keeps it as it is. Then the back control: at once while
// nothing changed; after a change only once "Leave without saving?" is answered, writing nothing.
void reopenEditor(std::vector<BotStep>& steps, std::shared_ptr<Layout> layout) {
    // The row, its control and the button are looked up afresh on each poll. The control must be
    // active and interactable, since a tap sent earlier would be lost and the step that opens the
    // editor sends only one.
    auto editTakesTaps = [layout] {
        GameObject* row = rowWithId("OwnedList", layout->buildingID);
        GameObject* edit = row ? row->find("EditDefenceButton") : nullptr;
        auto* button = edit ? edit->getComponent<engine::Button>() : nullptr;
        return button && edit->activeInHierarchy() && button->interactable;
    };
    // This counts the editor as open once its controls show, without waiting for the stored
    // layout. Steps that need the defenders must wait for them separately, and the third opening
    // uses the gap to go back before they appear.
    auto openEditor = [layout](const char* name) -> BotStep {
        return {name, [layout] { tapChild(rowWithId("OwnedList", layout->buildingID), "EditDefenceButton"); },
                [] { return shown("SaveButton") && shown("Cardcolt") && !shown("HubCanvas"); }, 10};
    };
    steps.push_back({"the owned row's edit control takes taps", {}, editTakesTaps, 5});
    steps.push_back(openEditor("open the editor again from the owned row"));
    steps.push_back({"the stored layout comes back on its places, each paid for at its kind's cost",
                     {},
                     [layout] {
                         // The places were saved relative to sceneWorld, so the world positions
                         // are converted back into that frame before they are compared.
                         GameObject* world = engine::findWithTag("sceneWorld");
                         auto d = placedDefenders();
                         if (!world || d.size() != layout->defenders.size()) return false;
                         for (std::size_t i = 0; i < d.size(); ++i) {
                             Vector3 at = world->transform().inverseTransformPoint(d[i]->transform().position());
                             const auto& [saved, kind] = layout->defenders[i];
                             if (kindOf(*d[i]) != kind || std::abs(at.x - saved.x) > 1e-3f ||
                                 std::abs(at.z - saved.z) > 1e-3f)
                                 return false;
                         }
                         // The expected budget is worked out from the shipped table's costs and
                         // not written as a number. For this layout it has to agree with the 8
                         // that the fourth opening waits for.
                         std::vector<CharacterPosition> placed;
                         for (const auto& [saved, kind] : layout->defenders) placed.push_back({saved.x, saved.z, kind});
                         const DefenceTable& table = DefenceTable::shipped();
                         return budgetShown() == table.budget - table.costOf(placed);
                     },
                     6});
    steps.push_back({"save it unchanged", [] { InputDriver::tap("SaveButton"); }, savedOnHub, 15});
    auto again = std::make_shared<CloudRead>();
    // The path is put together by a callback when the step runs, because the building's id is
    // unknown while the steps are being built.
    steps.push_back(readCloud("read the building from the cloud again", again, [layout] {
        return G::userName + "/ownedProperties/" + layout->buildingID + ".json";
    }));
    steps.push_back(check("the cloud still holds the same three defenders", [again, layout] {
        return storedLayoutIs(again->value, *layout);
    }));

    // The back control: at once when nothing changed, even before the stored layout shows.
    auto backOnHub = [] {
        // A save ends with a message on the hub, so requiring that none shows also tells this
        // return apart from a saved one.
        return shown("HubCanvas") && !engine::scenes().byName("DefenceSceneNew") &&
               !shown("MessagePopup/Box");
    };
    steps.push_back({"the owned row's edit control takes taps again", [] { InputDriver::tap("PageButton1"); },
                     editTakesTaps, 8});
    steps.push_back(openEditor("open the editor a third time"));
    auto early = std::make_shared<bool>(false);
    // Whether the field was empty is recorded just before the press. If the layout had already
    // arrived, the flag is false and the step cannot pass, because the early case was not the one
    // tried.
    steps.push_back({"go back at once, before the stored layout shows: no question asked",
                     [early] {
                         *early = placedDefenders().empty();
                         InputDriver::tap("EditorBackButton");
                     },
                     [early, backOnHub] { return *early && backOnHub(); }, 10});

    // Changed: "Leave without saving?", staying keeps the editor, leaving writes nothing.
    steps.push_back({"the owned row's edit control takes taps a fourth time",
                     [] { InputDriver::tap("PageButton1"); }, editTakesTaps, 8});
    steps.push_back(openEditor("open the editor a fourth time"));
    // The next step pulls defender 0, so the layout has to be there first; the budget of 8 shows
    // that it has been paid for as well.
    steps.push_back(
        {"the stored layout shows",
         {},
         [layout] { return placedDefenders().size() == layout->defenders.size() && budgetShown() == 8; },
         6});
    steps.push_back({"pull a stored defender back over the border line",
                     [] {
                         // Taking the first defender off leaves two on the field against three in
                         // the cloud. That difference is the unsaved change, and the last read can
                         // tell from it whether leaving wrote anything.
                         GameObject* d = placedDefenders()[0];
                         dragWorld(grabPoint(*d), fieldPoint(-1, -2) + Vector3{0, 1.5f, 0});
                     },
                     [] { return placedDefenders().size() == 2 && !engine::Input::getMouseButton(0); }, 3});
    // The save button must show along with the prompt: the question is asked over an editor that
    // is still open.
    auto asked = [] {
        return shown("LeavePrompt") && textOf("LeavePrompt/Box/Text") == "Leave without saving?" &&
               shown("SaveButton");
    };
    steps.push_back({"the back control asks first", [] { InputDriver::tap("EditorBackButton"); }, asked, 2});
    // Two defenders, not three, shows that staying keeps the change and does not load the stored
    // layout again.
    steps.push_back(
        {"stay: the editor stays as it was", [] { InputDriver::tap("StayButton"); },
         [] { return !shown("LeavePrompt") && shown("SaveButton") && placedDefenders().size() == 2; }, 2});
    steps.push_back({"the back control asks again", [] { InputDriver::tap("EditorBackButton"); }, asked, 2});
    steps.push_back({"leave without saving", [] { InputDriver::tap("LeaveButton"); }, backOnHub, 10});
    auto third = std::make_shared<CloudRead>();
    steps.push_back(readCloud("read the building from the cloud a third time", third, [layout] {
        return G::userName + "/ownedProperties/" + layout->buildingID + ".json";
    }));
    steps.push_back(check("the cloud still holds the three defenders", [third, layout] {
        return storedLayoutIs(third->value, *layout);
    }));
}

// This needs a profile that already owns a building without a defence. The read, the editor, the
// save and the reopening share one Layout: the id comes first, then the places just before the
// save, and the later checks only read them.
Bot defend() {
    std::vector<BotStep> steps;
    auto layout = std::make_shared<Layout>();
    auto owned = std::make_shared<CloudRead>();
    startUp(steps);
    steps.push_back(readCloud("read the player's buildings", owned,
                              [] { return G::userName + "/ownedProperties.json"; }));
    steps.push_back(check("the player owns a building without a defence", [owned, layout] {
        if (!owned->value.is_object()) return false;
        // An entry without defenceSet is taken as having one and is passed over. There is no
        // break, so with several candidates the last one is used.
        for (const auto& [id, b] : owned->value.items())
            if (!b.value("defenceSet", true)) layout->buildingID = id;
        return !layout->buildingID.empty();
    }));
    openDefenceEditor(steps, [layout] { return layout->buildingID; });
    layOutThree(steps);
    steps.push_back(
        {"save the defence",
         [layout] {
             // The places are recorded before the tap because saving closes the editor and the
             // defenders go with it. They are taken relative to sceneWorld, the frame in which the
             // cloud's figures are compared.
             GameObject* world = engine::findWithTag("sceneWorld");
             for (GameObject* d : placedDefenders())
                 layout->defenders.push_back(
                     {world->transform().inverseTransformPoint(d->transform().position()), kindOf(*d)});
             InputDriver::tap("SaveButton");
         },
         savedOnHub, 15});
    auto node = std::make_shared<CloudRead>();
    steps.push_back(readCloud("read the building from the cloud", node, [layout] {
        return G::userName + "/ownedProperties/" + layout->buildingID + ".json";
    }));
    steps.push_back(
        check("the cloud holds exactly the three defenders with their kinds and places",
              [node, layout] { return storedLayoutIs(node->value, *layout); }));
    // The edit control has to replace the set control: one active, the other hidden, with the
    // success text beside them.
    steps.push_back({"the owned row offers the edit control and says the defence is set",
                     [] { InputDriver::tap("PageButton1"); },
                     [layout] {
                         GameObject* row = rowWithId("OwnedList", layout->buildingID);
                         return row && row->find("EditDefenceButton")->activeInHierarchy() &&
                                !row->find("SetDefenceButton")->activeInHierarchy() &&
                                row->find("SuccessText")->activeInHierarchy();
                     },
                     8});
    reopenEditor(steps, layout);
    return Bot("defend", std::move(steps));
}

// Nothing here reads this constant. Its constructor, run as the program starts, ties the name to
// the function that builds the journey.
const JourneyRegistration kDefend("defend", defend);

// Objects of the map scene, shown or hidden, named `name`.
GameObject* mapObject(const std::string& name) {
    // No map scene gives null, the same answer as an object that is not found.
    engine::Scene* map = engine::scenes().byName("Mapbox");
    if (!map) return nullptr;
    // The tree is walked with a stack, and the object added last is looked at first. If two
    // objects shared a name, the one found need not be the first in the scene, so this suits names
    // that are unique, such as building ids.
    std::vector<GameObject*> pending(map->roots().begin(), map->roots().end());
    while (!pending.empty()) {
        GameObject* o = pending.back();
        pending.pop_back();
        // A null or destroyed object is dropped together with everything under it.
        if (!o || o->destroyed()) continue;
        if (o->name == name) return o;
        for (GameObject* c : o->children()) pending.push_back(c);
    }
    return nullptr;
}

// What a journey learns on the way and checks later.
struct Target {
    // Filled by the step that picks the building and read by later ones, so a step that uses it
    // must come after that pick. The capture journey leaves owner and layout empty.
    std::string id, location, owner;
    nlohmann::json layout;  // the owner's stored defence, as the cloud held it before the battle
};

// On the rivals page: picks a nearby building nobody owns and attacks it.
void attackUnownedNearby(std::vector<BotStep>& steps, std::shared_ptr<Target> target) {
    steps.push_back(
        {"go to the rivals page", [] { InputDriver::tap("PageButton3"); }, [] { return onPage(3); }, 3});
    steps.push_back({"the nearby list offers a building nobody owns", [] { InputDriver::tap("TabNearby"); },
                     [target] {
                         // The first row that has no owner and an attack control is taken. If its
                         // id is still blank the condition is false, and the list is read again on
                         // the next poll.
                         for (GameObject* row : rowsOf("NearbyList"))
                             if (rowText(*row, "Owner") == "No owner yet" && row->find("AttackButton")) {
                                 target->id = rowText(*row, "BuildingID");
                                 target->location = rowText(*row, "Location");
                                 return !target->id.empty();
                             }
                         return false;
                     },
                     10});
    steps.push_back({"attack it", [target] { tapChild(rowWithId("NearbyList", target->id), "AttackButton"); },
                     [target] {
                         engine::log::infof("bot: attacking {} '{}'", target->id, target->location);
                         // A battle opening is not proof enough: the id under attack must be that
                         // of the row that was tapped.
                         return shown("BattleCanvas") && !shown("HubCanvas") &&
                                G::buildingIDattack == target->id;
                     },
                     10});
}

// Back in the hub after pressing the result panel's control.
BotStep pressAndReturn(const char* control, double limit) {
    // The hub must be back and the attack flag cleared before the next step runs. The limit is a
    // parameter because the win and loss controls wait for a verdict, which can take much longer
    // than a change of page.
    return {std::string("press ") + control, [control] { InputDriver::tap(control); },
            [] { return shown("HubCanvas") && !shown("BattleCanvas") && !G::InAttack; }, limit};
}

// The cloud shows the building under the player with no defence and the player as its owner in the
// index; the owned list lists it.
void expectOwned(std::vector<BotStep>& steps, std::shared_ptr<Target> target) {
    // Used after a capture and after a conquest alike: in both cases the new owner must start
    // without a defence, so a former owner's layout must not come along.
    auto node = std::make_shared<CloudRead>();
    auto index = std::make_shared<CloudRead>();
    steps.push_back(readCloud("read the building under the player", node,
                              [target] { return G::userName + "/ownedProperties/" + target->id + ".json"; }));
    // The default of true makes a missing defenceSet fail: the field must be there and be false.
    steps.push_back(check("the player owns it, with no defence set", [node, target] {
        const auto& v = node->value;
        return v.is_object() && v.value("buildingID", "") == target->id && !v.value("defenceSet", true) &&
               !v.contains("characterPositions");
    }));
    // The key in the index has a space before the id, so for an id of 42 the path ends in "/
    // 42.json". Without the space another key would be read. The node under the player has no such
    // space.
    steps.push_back(readCloud("read the building's index entry", index,
                              [target] { return "allOwnedProperties/ " + target->id + ".json"; }));
    steps.push_back(check("the index names the player as its owner", [index] {
        return index->value.is_object() && index->value.value("ownerProperty", "") == G::userName;
    }));
    steps.push_back({"the owned list shows it", [] { InputDriver::tap("PageButton1"); },
                     [target] { return onPage(1) && rowWithId("OwnedList", target->id); }, 8});
}

Bot capture() {
    std::vector<BotStep> steps;
    auto target = std::make_shared<Target>();
    startUp(steps);
    waitForBalance(steps);
    steps.push_back({"say the user id", [] { engine::log::infof("bot: user id {}", G::userName); }, {}, 0});
    // The order matters: this fills in the target, the battle is then played to a win, and only
    // after the referee's verdict can the cloud be expected to show the new owner.
    attackUnownedNearby(steps, target);
    playUntilWon(steps);
    steps.push_back(pressAndReturn("WinButton", kJudgedLimit));
    expectOwned(steps, target);
    return Bot("capture", std::move(steps));
}

Bot conquer() {
    std::vector<BotStep> steps;
    auto target = std::make_shared<Target>();
    auto tree = std::make_shared<CloudRead>();
    startUp(steps);
    waitForBalance(steps);
    // The whole tree in one read: the index says who owns what, the owners' nodes hold the defences.
    // Other players may own buildings without one (a won battle leaves none), so the target is the one
    // whose stored defence has three defenders.
    steps.push_back(readCloud("read who owns what", tree, [] { return std::string(".json"); }));
    steps.push_back(check(
        "another player (not a demo rival) owns a building with a stored defence of three", [tree, target] {
            if (!tree->value.is_object() || !tree->value.contains("allOwnedProperties")) return false;
            for (const auto& [key, b] : tree->value["allOwnedProperties"].items()) {
                std::string owner = b.value("ownerProperty", ""), id = b.value("buildingID", "");
                // rfind with a start of 0 tests the beginning only: "demoRival2" is skipped,
                // "mydemoRival" is not. Buildings of the player itself and entries without an
                // owner or an id are passed over too.
                if (owner.empty() || id.empty() || owner == G::userName || owner.rfind("demoRival", 0) == 0)
                    continue;
                // The pointer goes down the tree one key at a time: owner, ownedProperties, id,
                // characterPositions. A key that is missing, or a value that is not an object,
                // turns it into null and ends the walk, so nothing is added to the tree by
                // looking.
                const nlohmann::json* layout = &tree->value;
                for (const std::string& k :
                     {owner, std::string("ownedProperties"), id, std::string("characterPositions")}) {
                    auto it = layout->is_object() ? layout->find(k) : layout->end();
                    layout = it == layout->end() ? nullptr : &*it;
                    if (!layout) break;
                }
                // Only an object with exactly three entries qualifies, which the steps on the
                // battle's defenders count on. With several matches the last one stays, as the
                // loop goes on.
                if (!layout || !layout->is_object() || layout->size() != 3) continue;
                target->id = id;
                target->owner = owner;
                target->layout = *layout;
            }
            return !target->id.empty();
        }));
    steps.push_back(
        {"go to the rivals page", [] { InputDriver::tap("PageButton3"); }, [] { return onPage(3); }, 3});
    steps.push_back({"the all-owners list shows it with its owner", [] { InputDriver::tap("TabOwners"); },
                     [target] {
                         GameObject* row = rowWithId("OwnersList", target->id);
                         return row && rowText(*row, "Owner") == target->owner;
                     },
                     10});
    steps.push_back({"attack it", [target] { tapChild(rowWithId("OwnersList", target->id), "AttackButton"); },
                     [] { return shown("BattleCanvas") && !shown("HubCanvas"); }, 10});
    steps.push_back({"the battle places the owner's three defenders",
                     {},
                     [] {
                         // The spawner may not exist yet when the battle has just opened, so null
                         // simply means trying again.
                         auto* placing = engine::Engine::current().findObjectOfType<SpawningDefence>();
                         return placing && placing->placed().size() == 3;
                     },
                     15});  // a slow network (--net-latency) brings the layout late: the battle waits
    steps.push_back(check("where the owner laid them out", [target] {
        auto* placing = engine::Engine::current().findObjectOfType<SpawningDefence>();
        // The entries are paired by position. The json object yields its keys in sorted order,
        // character0, character1, character2, and the battle must have placed them in that order.
        // Beyond ten defenders this pairing would no longer hold, as "character10" sorts before
        // "character2"; the target was picked with three.
        std::size_t i = 0;
        for (const auto& [key, p] : target->layout.items()) {
            GameObject* d = placing->placed()[i++].get();
            // The world position itself is compared with the stored figures here, without the
            // change of frame that the editor's checks make.
            if (!d || std::abs(d->transform().position().x - p.value("positionX", 1e9)) > 1e-3 ||
                std::abs(d->transform().position().z - p.value("positionZ", 1e9)) > 1e-3)
                return false;
        }
        return true;
    }));
    playUntilWon(steps);
    steps.push_back(pressAndReturn("WinButton", kJudgedLimit));
    expectOwned(steps, target);
    auto former = std::make_shared<CloudRead>();
    steps.push_back(readCloud("read the former owner's node", former, [target] {
        return target->owner + "/ownedProperties/" + target->id + ".json";
    }));
    // Reading a path that holds nothing gives null, so this covers the building's node and the
    // positions under it at once.
    steps.push_back(check("it is gone with its positions", [former] { return former->value.is_null(); }));
    auto matches = std::make_shared<CloudRead>();
    steps.push_back(
        readCloud("read the match records", matches, [] { return std::string("allPlayedMatches.json"); }));
    steps.push_back(check("the win carries the counts of the owner's defenders", [matches, target] {
        // The counts are indexed by kind code: 0 Colt, 1 Buff Bill, 2 Marlon. One defender of each
        // kind gives 1, 1, 1. Codes outside that range are left out, which also keeps the index
        // inside the array.
        int counts[3] = {0, 0, 0};
        for (const auto& [key, p] : target->layout.items()) {
            int code = p.value("characterSet", -1);
            if (code >= 0 && code < 3) ++counts[code];
        }
        if (!matches->value.is_object()) return false;
        // The records may hold other matches, so one that fits in full is enough. A missing count
        // reads as -1 and cannot equal a real one, not even 0.
        for (const auto& [key, m] : matches->value.items())
            if (m.value("outcomeMatch", "") == "Winst" && m.value("attackerName", "") == G::userName &&
                m.value("defenderName", "") == target->owner && m.value("coltCount", -1) == counts[0] &&
                m.value("buffBillCount", -1) == counts[1] && m.value("marlonCount", -1) == counts[2])
                return true;
        return false;
    }));
    return Bot("conquer", std::move(steps));
}

Bot lose() {
    std::vector<BotStep> steps;
    auto target = std::make_shared<Target>();
    auto before = std::make_shared<int>(0);
    startUp(steps);
    waitForBalance(steps);
    // This has to run before the battle, because the later check compares the number of kept
    // losses with this one.
    steps.push_back({"count the losses kept on the device",
                     [before] { *before = engine::Settings::current().getInt("numberOfBuildings", 0); },
                     {},
                     0});
    // The building nearby is the other player's by now: lose against a rival's building instead.
    steps.push_back(
        {"go to the rivals page", [] { InputDriver::tap("PageButton3"); }, [] { return onPage(3); }, 3});
    steps.push_back({"the all-owners list offers a rival's building", [] { InputDriver::tap("TabOwners"); },
                     [target] {
                         for (GameObject* row : rowsOf("OwnersList")) {
                             std::string owner = rowText(*row, "Owner");
                             if (owner.empty() || owner == G::userName || !row->find("AttackButton"))
                                 continue;
                             target->id = rowText(*row, "BuildingID");
                             target->location = rowText(*row, "Location");
                             target->owner = owner;
                             // The building must also exist on the map, since a later check reads
                             // its tag there. If the first suitable row fails this, the step polls
                             // again and does not move on to the next row.
                             return !target->id.empty() && mapObject(target->id);
                         }
                         return false;
                     },
                     10});
    steps.push_back({"attack it", [target] { tapChild(rowWithId("OwnersList", target->id), "AttackButton"); },
                     [target] {
                         return shown("BattleCanvas") && !shown("HubCanvas") &&
                                G::buildingIDattack == target->id;
                     },
                     10});
    // The step does nothing but wait, so its limit of 140 has to outlast the battle's clock.
    steps.push_back({"play no card: the clock runs out", {}, [] { return shown("LosePanel"); }, 140});
    steps.push_back(pressAndReturn("LossButton", kJudgedLimit));
    auto matches = std::make_shared<CloudRead>();
    steps.push_back(
        readCloud("read the match records", matches, [] { return std::string("allPlayedMatches.json"); }));
    // The referee names the attacker by its player id; the device itself (no referee) by the name of
    // the phone's game-services account.
    steps.push_back(check("the loss is recorded", [matches, target] {
        // A loss is matched by the building's location, which is what the record's buildingName is
        // compared with, and not by its id. A record that carries a "time" field does not count.
        if (!matches->value.is_object()) return false;
        for (const auto& [key, m] : matches->value.items()) {
            std::string attacker = m.value("attackerName", "");
            if (m.value("outcomeMatch", "") == "Verlies" && m.value("buildingName", "") == target->location &&
                (attacker == G::userName || attacker == account::GameServicesAccount::userName()) &&
                !m.contains("time"))
                return true;
        }
        return false;
    }));
    // Once per building: a building lost against before keeps its place, a new one is added.
    steps.push_back(check("the device keeps the lost building for the waiting list", [before, target] {
        // The kept losses are numbered from 1 up to and including numberOfBuildings, with the id
        // and the location under two separate keys for each number.
        auto& s = engine::Settings::current();
        int n = s.getInt("numberOfBuildings", 0), kept = 0;
        for (int i = 1; i <= n; ++i)
            if (s.getString("attackedBuildingID" + std::to_string(i)) == target->id) {
                ++kept;
                if (s.getString("attackedBuilding" + std::to_string(i)) != target->location) return false;
            }
        // With 2 losses before, a new building makes it 3, while one already kept leaves it at 2.
        // In both cases its id must occur exactly once.
        return kept == 1 && (n == *before + 1 || n == *before);
    }));
    steps.push_back(check("the map building waits for its cool-down", [target] {
        // The lookup also finds hidden objects, so it does not depend on the map being in view.
        GameObject* b = mapObject(target->id);
        return b && b->tag == "Wachten";
    }));
    steps.push_back(
        {"go to the rivals page", [] { InputDriver::tap("PageButton3"); }, [] { return onPage(3); }, 3});
    steps.push_back({"the waiting list has a row for it", [] { InputDriver::tap("TabWaiting"); },
                     [target] {
                         // The row is recognised by its location text, not by an id.
                         for (GameObject* row : rowsOf("WaitingList"))
                             if (rowText(*row, "Location") == target->location) return true;
                         return false;
                     },
                     5});
    // The list must be showing before the missing row means anything, as a list that is not open
    // could lack the row as well.
    steps.push_back({"the nearby list does not offer it", [] { InputDriver::tap("TabNearby"); },
                     [target] { return shown("NearbyList") && !rowWithId("NearbyList", target->id); }, 3});
    return Bot("lose", std::move(steps));
}

// Registering them in this order does not run them in it. Each journey builds on what the earlier
// ones left in the cloud, so whoever starts them must keep the sequence.
const JourneyRegistration kCapture("capture", capture);
const JourneyRegistration kConquer("conquer", conquer);
const JourneyRegistration kLose("lose", lose);

}  // namespace

}  // namespace app
