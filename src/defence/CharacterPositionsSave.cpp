/*
 * Runs the defence editor's leaving and saving. Each frame it gathers the defenders on the field
 * and, once the loader has placed the stored layout, checks that layout a single time and keeps it
 * as the one to compare against. Back asks first if something changed; Leave goes to the hub
 * without storing; a save waits for the stored layout, refuses one with a problem, and otherwise
 * starts the hub's loading and the write together. The flags saving_ and leaving_ keep these ways
 * out from overlapping, and defencePosted tells the return routine that the write has succeeded.
 */
#include "defence/CharacterPositionsSave.hpp"

#include <cmath>

#include "battle/CharacterSet.hpp"
#include "battle/Spawner.hpp"
#include "cloud/keys.hpp"
#include "defence/DefenceDrag.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/ui_graphic.hpp"
#include "platform/http/requests.hpp"
#include "startup/MessagePopup.hpp"
#include "startup/SceneLoading.hpp"
#include "state/DefenceTable.hpp"
#include "state/GlobalVariablesState.hpp"

namespace {

using G = GlobalVariablesState;

// What one save needs, held by value: the attempts run later, when the globals and the editor's
// field may already have changed.
struct Save {
    std::string base, player;
    OwnedBuilding building;
    std::vector<CharacterPosition> layout;
};

// One attempt: check the building is still the player's, then write the whole node in one PUT.
void sendSave(const Save& s, RetryingWrite::Stored stored, RetryingWrite::Failed failed) {
    // Both keys become parts of the request path, so a bad one fails the attempt before any
    // request goes out.
    if (auto p = cloud::keyProblem(s.player); !p.empty()) return failed("the player's key: " + p);
    if (auto p = cloud::keyProblem(s.building.buildingID); !p.empty()) return failed("the building ID: " + p);
    http::get(
        s.base + "allOwnedProperties/ " + s.building.buildingID + ".json",
        [s, stored, failed](const http::Response& r) {
            records::Json owner = records::parse(r.body);
            // With no owner record there is nobody to compare with and the write goes ahead; an
            // unreadable record or another owner stops it.
            if (!owner.is_null()) {
                std::optional<InfoBuilding> entry = records::fromJson<InfoBuilding>(owner);
                if (!entry) return failed("the building's owner record cannot be read");
                if (entry->ownerProperty != s.player)
                    return failed("the building now belongs to another player");
            }
            http::put(
                s.base + s.player + "/ownedProperties/" + s.building.buildingID + ".json",
                records::dump(CharacterPositionsSave::buildingNode(s.building, s.layout)),
                [stored](const http::Response&) { stored(); }, [failed](const std::string& e) { failed(e); });
        },
        [failed](const std::string& e) { failed(e); });
}

}  // namespace

// Rebuilt from the tags and globals each time, so removed defenders drop out. collect reads
// characterObjects, so changed and the save call this just before it rather than rely on the last
// frame's list.
void CharacterPositionsSave::refresh() {
    characterObjects.clear();
    for (engine::GameObject* o : engine::findAllWithTag("SaveDefenceToFirebase"))
        characterObjects.emplace_back(o);
    buildingID = G::buildingIDattack;
    buildingName = G::buildingName;
    buildingType = G::buildingType;
}

void CharacterPositionsSave::update() {
    refresh();
    checkStoredLayout();
}

// An empty sentence hides the label. The sentence is kept in problem_ even when there is no label
// to show it.
void CharacterPositionsSave::showProblem(std::string sentence) {
    problem_ = std::move(sentence);
    if (!problemText) return;
    problemText->text = problem_;
    problemText->gameObject().setActive(!problem_.empty());
}

void CharacterPositionsSave::checkStoredLayout() {
    Spawner* loader = Spawner::instance.get();
    // Until the loader has settled this returns without marking the check as done, so update tries
    // again next frame.
    if (storedChecked_ || !loader || !loader->isDefenseScene || !loader->layoutSettled()) return;
    storedChecked_ = true;
    // Both the kept layout and its problem are taken before the moves below. A defender moved by
    // the correction can therefore make changed report a difference although the player touched
    // nothing.
    opened_ = loader->positionCharacters;
    const std::string problem = layoutProblem(opened_);
    // Every stored defender where the owner can reach it and a defender may stand: on the field, clear
    // of the obstacles.
    for (const auto& placed : loader->placed()) {
        if (!placed) continue;
        engine::Vector3 at = placed->transform().position();
        engine::Vector3 to = defence::clearOfObstacles(defence::keepOnField(at, true));
        // The limit is a squared length: shifts under 0.0001 units are left alone, which spares
        // needless moves and log lines.
        if ((to - at).sqrMagnitude() < 1e-8f) continue;
        engine::log::infof("defence editor: a stored defender of {} moved from ({}, {}) to ({}, {})",
                           buildingID, at.x, at.z, to.x, to.z);
        placed->transform().setPosition(to);
    }
    if (problem.empty()) return;
    engine::log::warnf("defence editor: the stored layout of {} is never fought: {}", buildingID, problem);
    showProblem("Attackers never face this stored defence, they meet the default one: " + problem +
                ". Save a defence within the budget and the field to have it fought.");
}

// Compares entry by entry in the order collect finds them, so the same defenders in another order
// count as changed. Positions may differ by 0.001: 2.0 against 2.0005 is the same, against 2.002 a
// change.
bool CharacterPositionsSave::changed() {
    refresh();
    const std::vector<CharacterPosition> now = collect();
    // Before the stored layout is placed, the editor has opened with nothing on the field.
    Spawner* loader = Spawner::instance.get();
    const bool waiting = loader && loader->isDefenseScene && !storedChecked_;
    const std::vector<CharacterPosition> nothing;
    const std::vector<CharacterPosition>& before = waiting ? nothing : opened_;
    if (now.size() != before.size()) return true;
    for (std::size_t i = 0; i < now.size(); ++i)
        if (now[i].characterSet != before[i].characterSet ||
            std::abs(now[i].positionX - before[i].positionX) > 1e-3f ||
            std::abs(now[i].positionZ - before[i].positionZ) > 1e-3f)
            return true;
    return false;
}

// Without a prompt to show, the editor is left at once, even with changes on the field.
void CharacterPositionsSave::Back() {
    if (saving_ || leaving_) return;
    if (leavePrompt && changed()) {
        leavePrompt->setActive(true);
        return;
    }
    Leave();
}

void CharacterPositionsSave::Stay() {
    if (leavePrompt) leavePrompt->setActive(false);
}

void CharacterPositionsSave::Leave() {
    if (saving_ || leaving_) return;
    // Set before the routine starts: it blocks a second Leave or a save, and it is also what lets
    // returnToHub open the hub when nothing has been stored.
    leaving_ = true;
    Stay();
    engine::log::infof("defence editor: left {} without saving", buildingID);
    if (engine::GameObject* screen = startup::showLoadingScreen())
        if (engine::GameObject* text = screen->find("Text"))
            if (auto* label = text->getComponent<engine::Text>()) label->text = "Loading...";
    G::InDefence = false;
    G::FromDefTemp = true;
    startRoutine(returnToHub());
}

// Positions are taken relative to the "sceneWorld" object, or to each defender's own parent when
// there is none. Only x and z are kept; the height is dropped. Dead handles and objects without a
// CharacterSet are skipped, so the result can be shorter than characterObjects.
std::vector<CharacterPosition> CharacterPositionsSave::collect() const {
    engine::GameObject* world = engine::findWithTag("sceneWorld");
    std::vector<CharacterPosition> layout;
    for (const auto& h : characterObjects) {
        engine::GameObject* root = h.get();
        if (!root) continue;
        auto* kind = root->getComponentInChildren<CharacterSet>(true);
        if (!kind) {
            engine::log::warnf("defence save: {} has no defender kind; left out", root->name);
            continue;
        }
        engine::Vector3 p = world ? world->transform().inverseTransformPoint(root->transform().position())
                                  : root->transform().localPosition;
        layout.push_back(CharacterPosition{p.x, p.z, kind->Character});
    }
    return layout;
}

records::Json CharacterPositionsSave::buildingNode(const OwnedBuilding& building,
                                                   const std::vector<CharacterPosition>& layout) {
    records::Json node = records::toJson(building);
    // An empty layout adds no characterPositions key at all. Otherwise the keys count from zero:
    // three defenders give character0, character1 and character2.
    if (layout.empty()) return node;
    records::Json positions = records::Json::object();
    for (std::size_t i = 0; i < layout.size(); ++i)
        positions["character" + std::to_string(i)] = records::toJson(layout[i]);
    node["characterPositions"] = std::move(positions);
    return node;
}

void CharacterPositionsSave::PostCharacterPositions() {
    if (saving_ || leaving_) return;
    // Set at the press, not at the write, so Back, Leave and a second press do nothing during the
    // wait. It is cleared again when the layout is refused.
    saving_ = true;
    engine::GameObject* screen = startup::showLoadingScreen();
    loadingScreen = engine::Handle<engine::GameObject>(engine::findWithTag("loadingScreen"));
    progressBar = engine::Handle<engine::GameObject>(engine::findWithTag("progressBar"));
    startRoutine(saveOnceLayoutSettled(engine::Handle<engine::GameObject>(screen)));
}

engine::Routine CharacterPositionsSave::saveOnceLayoutSettled(engine::Handle<engine::GameObject> screen) {
    // The stored layout comes onto the field only at the loader's placement moment (or later, on a slow
    // network). A save pressed before then would store the field without it and so wipe the defence the
    // owner had: the save waits for it, though never longer than layoutWaitSeconds (a read that fails
    // never answers).
    const double giveUpAt = engine::Time::unscaledTime + layoutWaitSeconds;
    while (engine::Time::unscaledTime < giveUpAt) {
        Spawner* loader = Spawner::instance.get();
        if (!loader || !loader->isDefenseScene || loader->layoutSettled()) break;
        co_await engine::nextFrame();
    }
    // Gathered anew after the wait, so the save holds what stands on the field now, including the
    // defenders placed meanwhile.
    refresh();
    std::vector<CharacterPosition> layout = collect();
    if (std::string problem = layoutProblem(layout); !problem.empty()) {
        // A layout the battle would never fight is not stored: the owner stays to mend it.
        engine::log::infof("defence editor: not saved: {}", problem);
        if (screen) screen->setActive(false);
        saving_ = false;
        showProblem("Not saved: " + problem + ". Take a defender off, or move it onto the field.");
        co_return;
    }
    G::InDefence = false;
    G::FromDefTemp = true;
    // The hub starts loading before the write is sent, so the two overlap; returnToHub holds back
    // the switch until the write has succeeded or another of its conditions lets it go.
    startRoutine(returnToHub());
    Save s{G::firebaseLinkToBeUsed, G::userName, OwnedBuilding{buildingID, buildingName, buildingType, true},
           std::move(layout)};
    // One RetryingWrite on this object is made at the first save and used again by later ones.
    if (!save) save = engine::Handle<RetryingWrite>(&gameObject().addComponent<RetryingWrite>());
    save->what = "Saving the defence";
    // The answer can come after this component is destroyed; the handle then tests false and the
    // callback does nothing.
    engine::Handle<CharacterPositionsSave> self(this);
    save->onStored = [self] {
        if (self) self->defencePosted = true;
    };
    // The whole attempt is passed as a function, so each run of it checks the owner again before
    // writing.
    save->begin([s](RetryingWrite::Stored stored, RetryingWrite::Failed failed) {
        sendSave(s, std::move(stored), std::move(failed));
    });
}

engine::Routine CharacterPositionsSave::returnToHub() {
    // Loading additively keeps this scene, and so this routine, alive while the hub comes in.
    auto op = engine::scenes().loadAsync("VODERURAV", engine::LoadMode::Additive);
    if (!op) co_return;
    op->allowSceneActivation = false;
    engine::Handle<engine::Image> bar = startup::findProgressBar();
    while (!op->isDone()) {
        // A load held back from activation stops at 0.9, so dividing by 0.9 lets the bar fill:
        // 0.45 shows as half, 0.9 as full.
        if (bar) bar->setFillAmount(engine::mathf::clamp01(op->progress() / 0.9f));
        if (op->progress() >= 0.9f && (defencePosted || wentBack() || leaving_))
            op->allowSceneActivation = true;
        co_await engine::nextFrame();
    }
    engine::scenes().setActive(op->scene());
    // Only a stored defence is announced; leaving without saving reaches this line with
    // defencePosted still false.
    if (defencePosted) MessagePopup::tell(kSaved, MessageKind::Success);
}

void CharacterPositionsSave::DestroyAll() {
    for (engine::GameObject* o : engine::findAllWithTag("delete")) engine::destroy(o);
}
