// Steps and readings that every journey shares: what the screen shows, cloud reads, the start-up.
#include "app/journey_steps.hpp"

#include <algorithm>
#include <memory>

#include "platform/engine/camera.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/input_driver.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/physics.hpp"
#include "platform/engine/ui_controls.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "platform/engine/ui_hierarchy.hpp"
#include "platform/engine/ui_rect.hpp"
#include "platform/engine/ui_screen.hpp"
#include "platform/engine/ui_scroll.hpp"
#include "platform/http/requests.hpp"
#include "state/GlobalVariablesState.hpp"
#include "world/OneLineText.hpp"
#include "world/ToggleBuildingPanel.hpp"

namespace app {

using engine::GameObject;
using engine::InputDriver;
using engine::Vector2;
using engine::Vector3;
using G = GlobalVariablesState;

bool shown(std::string_view name) {
    return InputDriver::findShown(name) != nullptr;
}

// The hub's page view shows page `index` and has stopped moving.
bool onPage(int index) {
    engine::GameObject* o = InputDriver::findShown("Pages");
    auto* pages = o ? o->getComponent<engine::PageView>() : nullptr;
    // The index alone is not enough: while the view still snaps this stays false, so a step that
    // ends on it hands a page at rest to the next tap.
    return pages && pages->currentPage() == index && !pages->isSnapping();
}

std::string textOf(std::string_view name) {
    engine::GameObject* o = InputDriver::findShown(name);
    auto* t = o ? o->getComponent<engine::Text>() : nullptr;
    // The placeholder is never empty, so a comparison with an expected text just fails and the
    // step keeps polling, but an empty() test does not reveal a missing label.
    return t ? t->text : std::string("<no label " + std::string(name) + ">");
}

namespace {

// The width is the nearer right edge less the farther left edge. Spans 0 to 100 and 60 to 200 give
// x 60 and width 40; spans 0 to 100 and 150 to 200 would give -50, which is raised to 0.
engine::Rect overlap(const engine::Rect& a, const engine::Rect& b) {
    float x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    return {x, y, std::max(0.0f, std::min(a.xMax(), b.xMax()) - x),
            std::max(0.0f, std::min(a.yMax(), b.yMax()) - y)};
}

bool drawn(GameObject& o, const engine::Text& t) {
    auto* rt = o.getComponent<engine::RectTransform>();
    engine::Canvas* canvas = rt ? rt->canvas() : nullptr;
    if (!t.enabled() || t.color.a <= 0 || !canvas || !canvas->isShown()) return false;
    engine::Canvas* root = canvas;
    // Each canvas met on the way up replaces the last, so `root` ends as the outermost one. Draw
    // order, render mode and camera depth are then judged on it and not on a nested canvas.
    for (GameObject* p = &canvas->gameObject(); p; p = p->parent())
        if (auto* c = p->getComponent<engine::Canvas>()) root = c;
    auto order = engine::Canvas::drawOrder();
    if (std::find(order.begin(), order.end(), root) == order.end()) return false;
    if (root->renderMode == engine::RenderMode::WorldSpace) {
        engine::Camera* cam = engine::Camera::main();
        if (!cam || cam->worldToScreenPoint(root->transform().position()).z < cam->nearClipPlane)
            return false;
    }
    // What page views and scrolling lists clip away is not drawn.
    engine::Rect clip{0, 0, engine::kScreenWidth, engine::kScreenHeight};
    for (GameObject* p = &o; p; p = p->parent()) {
        if (p->getComponent<engine::PageView>())
            if (auto* view = p->getComponent<engine::RectTransform>())
                clip = overlap(clip, view->screenRect());
        // A scroll view clips only what lies under its view rectangle's object. A label beside
        // that object, though below the same ScrollRect, leaves the clip as it is.
        for (auto* scroll : p->getComponents<engine::ScrollRect>())
            if (auto* view = scroll->viewRect(); view && o.isChildOf(view->gameObject()))
                clip = overlap(clip, view->screenRect());
    }
    return clip.contains(rt->screenRect().center());
}

}  // namespace

std::optional<std::string> drawnText(std::string_view name) {
    std::string_view first = name.substr(0, name.find('/'));
    // Only the first slash splits: "NameField/Text" gives "NameField" and "Text", and "A/B/C"
    // gives "A" and "B/C". Without a slash the first part is the whole name, and the size test
    // keeps substr from starting past the end, which would throw.
    std::string_view rest = first.size() < name.size() ? name.substr(first.size() + 1) : std::string_view{};
    std::optional<std::string> text;
    // Several shown objects may bear the same name, so the search goes on past those whose label
    // is not drawn and stops at the first that is: true asks for the next object, false ends the
    // walk.
    engine::forEachShownObject([&](GameObject& o) {
        if (o.name != first) return true;
        GameObject* match = rest.empty() ? &o : o.find(rest);
        auto* t = match && match->activeInHierarchy() ? match->getComponent<engine::Text>() : nullptr;
        if (t && drawn(*match, *t)) text = t->text;
        return !text;
    });
    return text;
}

bool fitsOnOneLine(std::string_view name) {
    if (!drawnText(name)) return false;
    GameObject* o = InputDriver::findShown(name);
    auto* t = o ? o->getComponent<engine::Text>() : nullptr;
    auto* rt = o ? o->getComponent<engine::RectTransform>() : nullptr;
    return t && rt && !t->wrap && OneLineText::widthOf(t->text, t->fontSize) <= rt->size().x;
}

std::vector<engine::GameObject*> rowsOf(const std::string& list) {
    engine::GameObject* content = InputDriver::findShown(list + "/Content");
    return content ? content->children() : std::vector<engine::GameObject*>{};
}

std::string rowText(engine::GameObject& row, std::string_view label) {
    engine::GameObject* o = row.find(label);
    auto* t = o ? o->getComponent<engine::Text>() : nullptr;
    return t ? t->text : std::string();
}

// A cloud read the bot checks: issued when the step begins, looked at when its answer is in.
BotStep readCloud(std::string name, std::shared_ptr<CloudRead> read, std::function<std::string()> path) {
    return {std::move(name),
            [read, path] {
                read->done = false;
                // path() is called here, when the step begins, so it may use a user name that was
                // unknown when the step was built. Both callbacks hold `read` by shared pointer,
                // so a late answer still has somewhere to go after the step has run out of time.
                http::get(
                    G::firebaseLinkToBeUsed + path(),
                    [read](const http::Response& r) {
                        // With exceptions off, a malformed body gives a discarded value, which is
                        // neither an object nor null, so an is_object() check fails on it. The
                        // value is set before `done`, which tells the step that it can be read.
                        read->value = nlohmann::json::parse(r.body, nullptr, false);
                        read->done = true;
                    },
                    [read](const std::string& error) {
                        engine::log::errorf("bot: cloud read failed: {}", error);
                        // A failed read also ends the step, and a check that follows then meets
                        // the null. A body of "null" reads the same, so this result cannot tell an
                        // absent record from a failed read.
                        read->value = nullptr;
                        read->done = true;
                    });
            },
            [read] { return read->done; }, 10};
}

BotStep check(std::string name, std::function<bool()> ok) {
    return {std::move(name), {}, std::move(ok), 0.5};
}

Bot::Watch missingAccountWatch() {
    struct Seen {
        bool panel = false;  // the hub asked for a new player's name
        bool popup = false;  // the first-run popup showed
        bool asked = false;  // the player's record has been asked for
        std::shared_ptr<CloudRead> record = std::make_shared<CloudRead>();
    };
    auto seen = std::make_shared<Seen>();
    return {[seen] {
                // Both marks only go from false to true, so a panel or popup that has closed again
                // still shapes the hint.
                seen->panel = seen->panel || shown("NewUserPanel");
                seen->popup = seen->popup || shown("Popup");
                // The popup comes from the device's settings, not from the account: whether the cloud
                // holds the player's record tells a new profile from one that lost its settings.
                if (seen->popup && !seen->asked && !G::userName.empty()) {
                    // Set before the request goes out, so that later calls do not send another one
                    // while it is under way; a failed read is not repeated.
                    seen->asked = true;
                    auto record = seen->record;
                    // A failure leaves `done` false, unlike in readCloud. A null here therefore
                    // means that the cloud answered without a record, and a failed read falls
                    // through to the undecided hint at the end.
                    http::get(G::firebaseLinkToBeUsed + G::userName + "/playerData.json",
                              [record](const http::Response& r) {
                                  record->value = nlohmann::json::parse(r.body, nullptr, false);
                                  record->done = true;
                              },
                              {});
                }
            },
            [seen] {
                std::string noAccount =
                    std::string("this profile has no account yet: run --bot ") + kNewPlayerBot + " first";
                if (seen->panel) return noAccount;
                if (!seen->popup) return std::string();
                if (seen->record->done && seen->record->value.is_object())
                    return std::string(
                        "the first-run popup showed again although the cloud holds this "
                        "player's record: the profile's settings store has lost its first-run "
                        "mark (a new or reset settings file)");
                if (seen->record->done && seen->record->value.is_null()) return noAccount;
                return std::string(
                    "the first-run popup showed (a new profile, or one whose settings store "
                    "was lost)");
            }};
}

// Launch to hub: the loading screen reaches 100 %, then the hub shows.
void startUp(std::vector<BotStep>& steps) {
    steps.push_back({"the loading screen shows", {}, [] { return shown("LoadingCanvas"); }, 5});
    steps.push_back(
        {"the loading screen reaches 100 %", {}, [] { return textOf("ProgressText") == "100%"; }, 20});
    steps.push_back(
        {"the hub appears", {}, [] { return shown("HubCanvas") && !shown("LoadingCanvas"); }, 10});
}

bool sameFigures(const nlohmann::json& record) {
    auto num = [&](const char* k) {
        // A missing key gives "?", which no counter made of digits equals; a record that is no
        // object has no keys and fails likewise. A figure of 1500 must stand on its label as
        // "1500", without separators.
        return record.contains(k) ? std::to_string(record[k].get<long>()) : "?";
    };
    return textOf("AmountCoins") == num("amountCoins") && textOf("GoldBars") == num("amountGold") &&
           textOf("NumberOfHats") == num("numberOfHats");
}

// The first row with a matching label wins. `id` must not be empty, since rowText gives "" for a
// row without the label.
GameObject* rowWithId(const std::string& list, const std::string& id) {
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

// buildingID is called anew on each poll and again for the tap, and the row is looked up each time
// with it, so no row pointer is kept while the list may be remade.
void openDefenceEditor(std::vector<BotStep>& steps, std::function<std::string()> buildingID) {
    steps.push_back({"go to the owned buildings: the building's row offers its defence",
                     [] { InputDriver::tap("PageButton1"); },
                     [buildingID] {
                         GameObject* row = rowWithId("OwnedList", buildingID());
                         GameObject* set = row ? row->find("SetDefenceButton") : nullptr;
                         auto* button = set ? set->getComponent<engine::Button>() : nullptr;
                         return onPage(1) && button && set->activeInHierarchy() && button->interactable;
                     },
                     10});
    steps.push_back({"open the editor from the owned row",
                     [buildingID] { tapChild(rowWithId("OwnedList", buildingID()), "SetDefenceButton"); },
                     [] { return shown("SaveButton") && shown("Cardcolt") && !shown("HubCanvas"); }, 10});
}

std::optional<Vector2> screenOf(Vector3 world) {
    engine::Camera* cam = engine::Camera::main();
    if (!cam) return std::nullopt;
    Vector3 s = cam->worldToScreenPoint(world);
    if (s.z <= cam->nearClipPlane) return std::nullopt;
    return Vector2{s.x, s.y};
}

std::optional<Vector2> tapPointOf(GameObject& b) {
    engine::Camera* cam = engine::Camera::main();
    auto* box = b.getComponent<engine::BoxCollider>();
    if (!cam || !box) return std::nullopt;
    // Aims at nine tenths of the collider's height above the object's position: for a box 10 high,
    // that is 9 units up.
    Vector3 s = cam->worldToScreenPoint(b.transform().position() + Vector3{0, box->size.y * 0.9f, 0});
    if (s.z <= 0 || s.x < 60 || s.x > 1020 || s.y < 300 || s.y > 1500) return std::nullopt;
    engine::RaycastHit hit;
    // The first thing hit must be this very building; one hidden behind another collider, or more
    // than 100 units along the ray, gives no point.
    if (!engine::Physics::raycast(cam->screenPointToRay({s.x, s.y}), hit, 100) || hit.gameObject != &b)
        return std::nullopt;
    return Vector2{s.x, s.y};
}

bool panelOpen(GameObject& b) {
    auto* toggle = b.getComponent<ToggleBuildingPanel>();
    return toggle && toggle->booleanBuilding && toggle->canvasPanel && toggle->canvasPanel->enabled();
}

}  // namespace app
