/*
 * Lets a defender on the field be picked up, moved, put down again or handed back for its points.
 * The component sits on the unit object but moves the root, so everything under the root travels
 * together. A press takes the grab, lifts the root and stops the unit; the release either settles
 * it at a free spot and restarts it, or refunds it, renews its tray card and destroys the root.
 * The budget and the last selected unit are shared static state. Stored defenders get the same
 * component, so both kinds follow one path.
 */
#include "defence/DefenceDragOnField.hpp"

#include "battle/DefenceCharController.hpp"
#include "battle/ShotEffects.hpp"
#include "battle/UnitEffects.hpp"
#include "defence/DefenceDragGameObject.hpp"
#include "defence/DefenceSpawner.hpp"
#include "defence/DefenceUIScript.hpp"
#include "platform/engine/input.hpp"
#include "platform/engine/random.hpp"
#include "platform/engine/ui_graphic.hpp"

namespace {

constexpr std::size_t kFirstMember = 3, kLastMember = 13;  // further members of a group

void showInfoButton(bool on) {
    if (engine::GameObject* b = defence::infoButton()) b->setActive(on);
}

}  // namespace

engine::GameObject& DefenceDragOnField::root() const {
    // A unit without a parent is its own root, so moving and destroying still have a target.
    engine::GameObject* p = gameObject().parent();
    return p ? *p : gameObject();
}

void DefenceDragOnField::start() {
    // Takes the refund from the tray card at the same catalogue index. SpawningObjectName must be
    // set before this runs; with no matching entry or card the refund stays 0.
    DefenceSpawner* catalogue = DefenceSpawner::get();
    int entry = catalogue ? catalogue->indexOf(SpawningObjectName) : -1;
    if (entry >= 0 && entry < static_cast<int>(catalogue->DefenceCards.size()))
        if (engine::GameObject* card = catalogue->DefenceCards[entry].get())
            elixerIncrement = defence::cardCost(*card);
}

bool DefenceDragOnField::onFieldSide() const {
    float border = 0;
    // With the border at z -5, a defender at -5.5 is still on the field side (-4.9) and one at
    // -5.7 is not (-5.1). Without a border everything counts as field, so nothing can be removed.
    return !defence::borderZ(border) || transform().position().z + kFieldMargin >= border;
}

void DefenceDragOnField::update() {
    if (!engine::Input::getMouseButton(0)) return;
    float border = 0;
    bool model = !defence::borderZ(border) || transform().position().z + kFieldMargin > border;
    engine::GameObject& unit = gameObject();
    if (engine::GameObject* c = unit.child(0)) c->setActive(model);
    // Child 2 stands in for the model while the defender is behind the border.
    if (engine::GameObject* c = unit.child(2)) c->setActive(!model);
    // The childCount test lets units with fewer children through: one with 5 children switches
    // only children 3 and 4.
    for (std::size_t i = kFirstMember; i <= kLastMember && i < unit.childCount(); ++i)
        unit.child(i)->setActive(model);
}

void DefenceDragOnField::onMouseDown() {
    showInfoButton(true);
    // The details screen shows this unit, never the one pressed before it.
    auto* controller = gameObject().getComponent<DefenceCharController>();
    characterSelect = controller ? controller->characterName : std::string();
    selectedUnit = engine::Handle<engine::GameObject>(&gameObject());
    // Taken before the lift, so offset and height belong to the level the defender stood at; the
    // drag then follows the pointer on that level while the figure stays raised.
    grab_.press(root().transform());
    mZCoord = grab_.mZCoord;
    mOffset = grab_.mOffset;
    if (onFieldSide()) {
        root().transform().translate({0, kLift, 0});
        setUnitActive(gameObject(), false);
        // Remembers that this press lifted the root, since a press behind the border does not and
        // the release must know the difference.
        lifted_ = true;
    }
}

void DefenceDragOnField::onMouseDrag() {
    showInfoButton(false);
    grab_.follow(root().transform());
}

void DefenceDragOnField::onMouseUp() {
    showInfoButton(true);
    if (onFieldSide()) {
        // Lowered only by what the press lifted, so a defender never sinks below where it stood.
        if (lifted_) root().transform().translate({0, -kLift, 0});
        lifted_ = false;
        root().transform().setPosition(
            defence::clearOfObstacles(defence::keepOnField(root().transform().position(), true)));
        // Switched on only after the root has its final position, so the agent starts from the
        // free spot and not from where the drag ended.
        setUnitActive(gameObject(), true);
        if (engine::GameObject* c = gameObject().child(1)) c->setActive(true);
        unitfx::playDropSound(gameObject());
        startRoutine(PlayVoiceSound());
        return;
    }
    // Points go back only on this path; a defender put down on the field side changes no budget.
    DefenceUIScript::currentElixerPoints += refund();
    DefenceSpawner* catalogue = DefenceSpawner::get();
    int entry = catalogue ? catalogue->indexOf(SpawningObjectName) : -1;
    if (entry >= 0 && entry < static_cast<int>(catalogue->DefenceCards.size()))
        if (engine::GameObject* card = catalogue->DefenceCards[entry].get()) {
            const std::string look = entry < static_cast<int>(catalogue->spawningObjectsSpritesEnabled.size())
                                         ? catalogue->spawningObjectsSpritesEnabled[entry]
                                         : std::string();
            card->setActive(true);
            if (auto* image = card->getComponent<engine::Image>()) image->sprite = look;
            if (auto* drag = card->getComponent<DefenceDragGameObject>()) {
                drag->thisSprite = look;
                drag->canDrag = true;
                drag->isInstentiated = false;
            }
        }
    // Last, because the root takes this component and its entry name with it.
    engine::destroy(&root());
}

engine::Routine DefenceDragOnField::PlayVoiceSound() {
    co_await engine::seconds(kVoiceDelay);
    // The upper bound is exclusive, so rolls run from 0 to 99; 0 to 24 go on, which is 25 in 100,
    // and 25 or more end silently.
    if (engine::Random::global().range(0, 100) > kVoiceChance - 1) co_return;
    auto* sounds = gameObject().getComponent<SoundsCharacter>();
    if (!sounds || sounds->voiceSounds.empty()) co_return;
    const auto& clips = sounds->voiceSounds;
    unitfx::playOnce(unitfx::soundSourceOf(gameObject()),
                     clips[engine::Random::global().range(0, static_cast<int>(clips.size()))]);
    // Counted only once a clip has been started, so failed rolls and units without voice clips
    // leave it alone.
    ++voiceLines_;
}

void makeStoredDefenderEditable(engine::GameObject& copy, int characterSet) {
    static const char* const kEntries[] = {"D6", "D4", "D5"};
    copy.tag = "SaveDefenceToFirebase";
    engine::GameObject* unit = copy.child(0);
    if (!unit) return;
    auto& drag = unit->addComponent<DefenceDragOnField>();
    drag.existingDefence = true;
    // Set 0 becomes "D6", 1 "D4" and 2 "D5". Any other set gets no entry name but can still be
    // dragged. The name is assigned right after the component is added because start looks up the
    // refund by it.
    if (characterSet >= 0 && characterSet < 3) drag.SpawningObjectName = kEntries[characterSet];
    auto& box = unit->addComponent<engine::BoxCollider>();
    box.center = {0, 1.5f, 0};
    box.isTrigger = true;
}
