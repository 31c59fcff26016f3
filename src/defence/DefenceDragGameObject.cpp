/*
 * Lets a tray card be dragged over the border to place a defender. The drag moves the card itself,
 * and update swaps its look for a preview that is parented to the card and so travels with it.
 * Letting go over the field creates a separate defender from the same catalogue template, charges
 * the shared budget and discards the preview. Whether a release places anything is decided by the
 * card's position, so that position must stay untouched until placeDefender has read it.
 */
#include "defence/DefenceDragGameObject.hpp"

#include "battle/DefenceCharController.hpp"
#include "defence/DefenceDragOnField.hpp"
#include "defence/DefenceSpawner.hpp"
#include "defence/DefenceUIScript.hpp"
#include "platform/engine/input.hpp"
#include "platform/engine/navigation.hpp"
#include "platform/engine/ui_graphic.hpp"

namespace {

constexpr float kPreviewLift = 0.1f;

engine::GameObject* sceneWorld() {
    return engine::findWithTag("sceneWorld");
}

}  // namespace

// Goes off for previews and held defenders and on again once one is put down; an active agent
// would steer the object while something else positions it.
void setUnitActive(engine::GameObject& unit, bool on) {
    for (auto* c : unit.getComponents<DefenceCharController>()) c->setEnabled(on);
    for (auto* a : unit.getComponents<engine::NavMeshAgent>()) a->setEnabled(on);
}

void DefenceDragGameObject::start() {
    // Read once, so the card must already be at rest when start runs; every release puts it back
    // here.
    orgPosition = transform().position();
    if (auto* image = gameObject().getComponent<engine::Image>()) thisSprite = image->sprite;
    DefenceSpawner* catalogue = DefenceSpawner::get();
    if (catalogue && catalogue->indexOf(SpawningObjectName) >= 0)
        elixerDeduction = defence::cardCost(gameObject());
}

bool DefenceDragGameObject::overField() const {
    float border = 0;
    // Without a border the card never counts as over the field, so it shows no preview and places
    // nothing.
    return defence::borderZ(border) && transform().localPosition.z > border;
}

void DefenceDragGameObject::showCardLook(bool on) {
    if (auto* image = gameObject().getComponent<engine::Image>()) {
        // Writes back the look held in thisSprite, so code that changes the card's sprite has to
        // change thisSprite as well, as DefenceDragOnField does on a refund.
        if (on) image->sprite = thisSprite;
        image->setEnabled(on);
    }
    if (engine::GameObject* badge = gameObject().child(0)) badge->setActive(on);
}

void DefenceDragGameObject::destroyPreview() {
    if (PreviewChar) engine::destroy(PreviewChar.get());
    PreviewChar = nullptr;
    // Child 1 is cleared as well as the handle, because update takes any child 1 for an existing
    // preview and would not make a new one.
    if (engine::GameObject* extra = gameObject().child(1)) engine::destroy(extra);
}

void DefenceDragGameObject::update() {
    // Runs in every card while the button is held, whichever thing was pressed, so the card's
    // position alone decides what it shows.
    if (!engine::Input::getMouseButton(0)) return;
    if (!overField()) {
        showCardLook(true);
        destroyPreview();
        return;
    }
    if (auto* image = gameObject().getComponent<engine::Image>()) image->setEnabled(false);
    DefenceSpawner* catalogue = DefenceSpawner::get();
    int entry = catalogue ? catalogue->indexOf(SpawningObjectName) : -1;
    if (!gameObject().child(1) && entry >= 0) makePreview(entry);
    if (engine::GameObject* badge = gameObject().child(0)) badge->setActive(false);
}

void DefenceDragGameObject::makePreview(int entry) {
    DefenceSpawner& catalogue = *DefenceSpawner::get();
    if (entry >= static_cast<int>(catalogue.spawnDefenceObjects.size())) return;
    const engine::Template& t = catalogue.spawnDefenceObjects[entry];
    if (!t) return;
    engine::GameObject* world = sceneWorld();
    engine::GameObject& copy = t.instantiate(world);
    engine::Vector3 at = transform().position();
    engine::Vector3 own = copy.transform().position();
    // Placed in world terms before the card becomes its parent, and the reparenting keeps that
    // world position. A template at height 0 floats at 0.1.
    copy.transform().setPosition({at.x, own.y + kPreviewLift, at.z});
    copy.setParent(&gameObject(), true);
    if (copy.tag == "SkeletonArmy") {
        // A group: the first member found stands still.
        if (auto* c = copy.getComponentInChildren<DefenceCharController>(true)) c->setEnabled(false);
        if (auto* a = copy.getComponentInChildren<engine::NavMeshAgent>(true)) a->setEnabled(false);
    } else if (engine::GameObject* unit = copy.child(0)) {
        unit->tag = "Untagged";
        setUnitActive(*unit, false);
        if (engine::GameObject* bar = copy.child(1)) bar->setActive(false);
    }
    PreviewChar = engine::Handle<engine::GameObject>(&copy);
    isInstentiated = true;
}

void DefenceDragGameObject::onMouseDown() {
    grab_.press(transform());
    mZCoord = grab_.mZCoord;
    mOffset = grab_.mOffset;
}

void DefenceDragGameObject::onMouseDrag() {
    // Tested only while dragging: a card that may not be dragged stays where it is, and the
    // release then judges it by that place.
    if (!canDrag) return;
    grab_.follow(transform());
}

void DefenceDragGameObject::onMouseUp() {
    if (auto* image = gameObject().getComponent<engine::Image>()) image->setEnabled(true);
    conditionCheck = false;
    if (!overField()) {
        transform().setPosition(orgPosition);
        destroyPreview();
        return;
    }
    // Must come before the card returns to rest, since the defender goes where the card is now. A
    // false result means no defender was made and no points were taken.
    conditionCheck = placeDefender();
    transform().setPosition(orgPosition);
    showCardLook(true);
    destroyPreview();
    if (conditionCheck) canDrag = true;
}

bool DefenceDragGameObject::placeDefender() {
    DefenceSpawner* catalogue = DefenceSpawner::get();
    int entry = catalogue ? catalogue->indexOf(SpawningObjectName) : -1;
    if (entry < 0 || entry >= static_cast<int>(catalogue->spawnDefenceObjects.size())) return false;
    const engine::Template& t = catalogue->spawnDefenceObjects[entry];
    if (!t) return false;
    engine::GameObject* world = sceneWorld();
    engine::GameObject& copy = t.instantiate(world);
    // The field limit goes first: clearOfObstacles returns an already clear point without checking
    // that it is on the field.
    engine::Vector3 at = defence::clearOfObstacles(defence::keepOnField(transform().position(), true));
    engine::Vector3 local = world ? world->transform().inverseTransformPoint(at) : at;
    // Only x and z are set, so the defender keeps the height its template gives it.
    copy.transform().localPosition.x = local.x;
    copy.transform().localPosition.z = local.z;
    if (engine::GameObject* unit = copy.child(0)) {
        // The entry name lets the placed defender find this card again to learn its refund.
        unit->addComponent<DefenceDragOnField>().SpawningObjectName = SpawningObjectName;
        auto& box = unit->addComponent<engine::BoxCollider>();
        box.isTrigger = true;
        if (copy.tag == "SkeletonArmy")
            box.size = {5, 1.5f, 5};
        else
            box.center = {0, 1.5f, 0};
    }
    // Retagged only after the "SkeletonArmy" test above, which reads the template's own tag to
    // choose the collider.
    copy.tag = "SaveDefenceToFirebase";
    elixerDeduction = defence::cardCost(gameObject());
    // With 10 points left, a card costing 4 leaves 6.
    DefenceUIScript::currentElixerPoints -= elixerDeduction;
    lastPlaced_ = engine::Handle<engine::GameObject>(&copy);
    return true;
}
