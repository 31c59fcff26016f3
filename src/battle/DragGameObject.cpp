/*
 * Takes a hand card from its draw to a placed unit. Each frame update sets the card's face, cost,
 * red area and preview from where the card stands and whether it can be paid for, while the mouse
 * handlers move the card and pass the drop point to letGo. A unit that letGo places is paid for
 * from the UIScript bars, and the card then takes over the next card held in the Spawner. The
 * Spawner's lists run in parallel: one index, found from the unit's name, picks the template, both
 * faces and the cost image. GetMouseAsWorldPoint depends on the depth stored by onMouseDown, so
 * the grab must come before any drag.
 */
#include "battle/DragGameObject.hpp"

#include "battle/Spawner.hpp"
#include "battle/UIScript.hpp"
#include "battle/UnitLayout.hpp"
#include "platform/engine/camera.hpp"
#include "platform/engine/input.hpp"
#include "platform/engine/log.hpp"
#include "battle/BattleRecorder.hpp"

namespace {

void show(const engine::Handle<engine::GameObject>& o, bool shown) {
    if (o) o->setActive(shown);
}

// Once the battle is won or lost nothing more is deployed: the result stands.
bool battleDecided() {
    UIScript* ui = UIScript::instance.get();
    return ui && (ui->won() || ui->lost());
}

// Without a UIScript or its bar the fill counts as 0, so a card with a cost above zero cannot be
// paid for.
float spendable() {
    UIScript* ui = UIScript::instance.get();
    return ui && ui->progressBar ? ui->progressBar->fillAmount() : 0;
}

}  // namespace

bool DragGameObject::affordable(float fill, int cost) {
    return fill + 1e-4f >= cost / 10.0f;
}

engine::Image* DragGameObject::face() const {
    return gameObject().getComponent<engine::Image>();
}

engine::Image* DragGameObject::costDisplay() const {
    engine::GameObject* c = gameObject().child(0);
    return c ? c->getComponent<engine::Image>() : nullptr;
}

void DragGameObject::setFace(const std::string& sprite) {
    if (auto* f = face()) {
        f->sprite = sprite;
        f->setEnabled(!sprite.empty());  // a cleared face draws nothing
    }
}

// The preview is child 1 only because the cost display holds place 0; another child added to the
// card would upset this lookup. With no second child nothing happens.
void DragGameObject::dropSecondChild() {
    if (engine::GameObject* preview = gameObject().child(1)) engine::destroy(preview);
}

namespace {

// With no object tagged "Border" the dividing line falls at z = 0.
float borderZ() {
    engine::GameObject* border = engine::findWithTag("Border");
    return border ? border->transform().position().z : 0;
}

}  // namespace

bool DragGameObject::overField() const {
    return transform().localPosition.z > borderZ();
}

bool DragGameObject::reaches(float x, float z) const {
    constexpr float kSlack = 1e-3f;  // the drag's own clamping, read back through the camera
    // Written as a negation, so a z that is not a number is refused too. The border line itself
    // does not count as field, while z may pass kHighZ by the slack, up to -8.999.
    if (!(z > borderZ()) || z > kHighZ + kSlack) return false;
    engine::Camera* cam = engine::Camera::main();
    // Without a camera the side margins cannot be measured, so the z test alone decides.
    if (!cam) return true;
    // The card keeps its resting height while dragged.
    engine::Vector3 vp = cam->worldToViewportPoint({x, orgPosition.y, z});
    return vp.x >= kViewportMin - kSlack && vp.x <= kViewportMax + kSlack;
}

// orgPosition has to be taken before any drag: releases send the card back to it, and reaches uses
// its height.
void DragGameObject::start() {
    RandomSelection();
    RandomSelectionNext();
    orgPosition = transform().position();
}

std::string DragGameObject::drawName(const std::string& current) const {
    Spawner* sp = Spawner::instance.get();
    if (!sp || sp->spawiningObjectsNames.empty()) return current;
    // Only the other cards are checked, not this one, so a card may draw the very name it already
    // has.
    auto takenByOther = [this](const std::string& name) {
        for (const auto& c : otherAvailableCards)
            if (c && c->SpawningObjectName == name) return true;
        return false;
    };
    const auto& names = sp->spawiningObjectsNames;
    // The draw repeats until no other card stands for the name. When every name is taken no such name
    // exists: the card keeps the name it has instead of drawing for ever.
    bool anyFree = false;
    for (const auto& n : names) anyFree = anyFree || !takenByOther(n);
    if (!anyFree) return current;
    auto& rng = BattleRecorder::cardRandom();
    for (;;) {
        // The drawn number indexes the list directly, so it has to stay below names.size(); the
        // list is known not to be empty from the check at the top.
        const std::string& n = names[rng.range(0, static_cast<int>(names.size()))];
        if (!takenByOther(n)) return n;
    }
}

void DragGameObject::RandomSelection() {
    Spawner* sp = Spawner::instance.get();
    if (!sp) return;
    SpawningObjectName = drawName(SpawningObjectName);
    // The image lists may be shorter than the name list, so each is checked against j by itself; a
    // missing entry leaves the old cost or face in place. The loop does not stop at a match, so
    // for a name listed twice the last entry with an image wins.
    for (std::size_t j = 0; j < sp->spawiningObjectsNames.size(); ++j) {
        if (sp->spawiningObjectsNames[j] != SpawningObjectName) continue;
        if (auto* cost = costDisplay(); cost && j < sp->ElixerPoints.size())
            cost->sprite = sp->ElixerPoints[j];
        if (j < sp->spawningObjectsSpritesEnabled.size()) thisSprite = sp->spawningObjectsSpritesEnabled[j];
    }
}

// Draws the one next card that the Spawner holds for the hand: each call replaces the shared
// nextCardName, whichever card makes it. The name is kept even when there is no nextAvailCard to
// show it on.
void DragGameObject::RandomSelectionNext() {
    Spawner* sp = Spawner::instance.get();
    if (!sp) return;
    sp->nextCardName = drawName(sp->nextCardName);
    for (std::size_t j = 0; j < sp->spawiningObjectsNames.size(); ++j) {
        if (sp->spawiningObjectsNames[j] != sp->nextCardName || !sp->nextAvailCard) continue;
        if (engine::GameObject* c = sp->nextAvailCard->gameObject().child(0))
            if (auto* img = c->getComponent<engine::Image>(); img && j < sp->ElixerPoints.size())
                img->sprite = sp->ElixerPoints[j];
        if (j < sp->spawningObjectsSpritesEnabled.size())
            sp->nextAvailCard->sprite = sp->spawningObjectsSpritesEnabled[j];
    }
}

engine::Vector3 DragGameObject::GetMouseAsWorldPoint() const {
    engine::Camera* cam = engine::Camera::main();
    engine::Vector2 m = engine::Input::mousePosition();
    // The stored depth puts the pointer in the same screen plane as the grabbed card. Without a
    // camera the raw pixel coordinates are returned.
    return cam ? cam->screenToWorldPoint({m.x, m.y, mZCoord}) : engine::Vector3{m.x, m.y, mZCoord};
}

void DragGameObject::update() {
    Spawner* sp = Spawner::instance.get();
    int j = sp ? sp->indexOf(SpawningObjectName) : -1;
    engine::Image* cost = costDisplay();
    // Returning from here skips the affordability check below, which would otherwise set canDrag
    // again once the bar is full enough.
    if (battleDecided()) {
        // The hand stays in view, greyed and at rest.
        canDrag = false;
        if (gameObject().child(1)) dropSecondChild();
        show(RedArea, false);
        if (cost) cost->gameObject().setActive(true);
        if (j >= 0 && static_cast<std::size_t>(j) < sp->spawningObjectsSpritesDisabled.size())
            setFace(sp->spawningObjectsSpritesDisabled[j]);
        return;
    }
    // This is the state of the mouse button itself, not of a grab on this card, so it is true for
    // each card of the hand at once. A card's position past the border is what brings out its
    // preview.
    bool held = engine::Input::getMouseButton(0);
    if (held) {
        buttonPressed = true;
        if (!overField()) {
            setFace(thisSprite);
            if (cost) cost->gameObject().setActive(true);
            if (gameObject().child(1)) {
                dropSecondChild();
                show(RedArea, false);
            }
        } else {
            show(RedArea, true);
            setFace("");
            // The missing second child is what limits this to one preview per visit to the field;
            // without that test a new one would be made each frame.
            if (!gameObject().child(1) && j >= 0 && j < static_cast<int>(sp->spawnAttackingObjects.size()) &&
                sp->spawnAttackingObjects[j]) {
                engine::GameObject& p = sp->spawnAttackingObjects[j].instantiate();
                engine::Vector3 at = transform().position();
                p.transform().setPosition({at.x, p.transform().position().y + kPreviewLift, at.z});
                p.setParent(&gameObject(), true);
                PreviewChar = &p;
                unit::makePreview(p);
            }
            if (cost) cost->gameObject().setActive(false);
        }
    } else {
        buttonPressed = false;
    }

    // Without a cost display or a known unit, canDrag and the face stay as they were.
    if (!cost || j < 0) return;
    // The cost is read from the name of the image on display, so changing that image changes the
    // price.
    std::optional<int> c = costOfImage(cost->sprite);
    if (!c) {
        engine::log::errorf("card {}: cost image \"{}\" is not a number", gameObject().name, cost->sprite);
        return;
    }
    if (affordable(spendable(), *c)) {
        // While the button is held the code above owns the face; setting it here would bring back
        // the face that was cleared over the field.
        if (!held && static_cast<std::size_t>(j) < sp->spawningObjectsSpritesEnabled.size())
            setFace(sp->spawningObjectsSpritesEnabled[j]);
        canDrag = true;
    } else {
        if (static_cast<std::size_t>(j) < sp->spawningObjectsSpritesDisabled.size())
            setFace(sp->spawningObjectsSpritesDisabled[j]);
        canDrag = false;
    }
}

void DragGameObject::onMouseDown() {
    engine::Camera* cam = engine::Camera::main();
    // The depth has to be stored before the offset is computed, since GetMouseAsWorldPoint reads
    // it. Adding the offset back during the drag keeps the card from jumping to the pointer.
    mZCoord = cam ? cam->worldToScreenPoint(transform().position()).z : 0;
    mOffset = transform().position() - GetMouseAsWorldPoint();
}

void DragGameObject::onMouseDrag() {
    if (battleDecided()) return;
    engine::Camera* cam = engine::Camera::main();
    if (canDrag) {
        engine::Vector3 p = GetMouseAsWorldPoint() + mOffset;
        engine::Vector3 now = transform().position();
        // The card slides in x and z only; its height is kept.
        transform().setPosition({p.x, now.y, p.z});
        if (cam) {
            // The card cannot leave the side margins of the screen.
            engine::Vector3 vp = cam->worldToViewportPoint(transform().position());
            // Only the horizontal share is limited: at 0.98 of the screen width the card is put
            // back to 0.95.
            vp.x = engine::mathf::clamp(vp.x, kViewportMin, kViewportMax);
            transform().setPosition(cam->viewportToWorldPoint(vp));
        }
    }
    // This comes after the normal move, so it overrides the z just set and leaves x alone.
    if (engine::Input::mousePosition().y > kHighPointer) {
        engine::Vector3 now = transform().position();
        transform().setPosition({now.x, now.y, kHighZ});
    }
}

void DragGameObject::onMouseUp() {
    if (battleDecided()) {  // a card let go after the result places nothing
        transform().setPosition(orgPosition);
        show(RedArea, false);
        dropSecondChild();
        return;
    }
    if (!overField()) {
        transform().setPosition(orgPosition);
        dropSecondChild();
        return;
    }
    engine::Vector3 at = transform().position();
    // The drop point goes to letGo while the card is still out there. Afterwards thisSprite
    // already belongs to the next card if a unit was placed, so the setFace below shows the right
    // face either way. The preview is removed in both cases, as the placed unit is a separate
    // instance.
    letGo(at.x, at.z);
    transform().setPosition(orgPosition);
    show(RedArea, false);
    setFace(thisSprite);
    if (engine::Image* cost = costDisplay()) cost->gameObject().setActive(true);
    dropSecondChild();
}

bool DragGameObject::letGo(float x, float z) {
    // Nothing is placed before the battle runs or once it is decided; what is let go while it runs
    // is recorded, affordable or not.
    if (battleDecided() || !BattleRecorder::running()) return false;
    // The recorder is asked before reach and cost are checked, so a drop refused by those has
    // already been passed to it. A false from the recorder ends the drop.
    if (BattleRecorder* r = BattleRecorder::instance.get())
        if (!r->cardLetGo(r->slotOf(*this), x, z)) return false;
    if (!reaches(x, z)) return false;
    Spawner* sp = Spawner::instance.get();
    int j = sp ? sp->indexOf(SpawningObjectName) : -1;
    if (j < 0 || j >= static_cast<int>(sp->spawnAttackingObjects.size()) || !sp->spawnAttackingObjects[j])
        return false;
    engine::Image* cost = costDisplay();
    std::optional<int> c = cost ? costOfImage(cost->sprite) : std::nullopt;
    if (!c) {
        engine::log::errorf("card {}: cost image is not a number", gameObject().name);
        return false;
    }
    // The card is paid for when it is let go: a card the spendable elixir does not cover places nothing,
    // wherever it was dragged (dragged high up the screen it keeps moving on the line z = kHighZ even
    // when it cannot be dragged).
    if (!affordable(spendable(), *c)) return false;
    const engine::Template& t = sp->spawnAttackingObjects[j];
    // The unit belongs to the battle this card is in (and goes when it is unloaded), whichever scene is
    // the active one.
    engine::GameObject& u = [&]() -> engine::GameObject& {
        // The build scope ends with the lambda, so it covers just this instantiation.
        engine::Engine::Build into(gameObject().scene());
        return t.instantiate();
    }();
    u.transform().setPosition({x, u.transform().position().y, z});
    if (UIScript* ui = UIScript::instance.get()) {
        // Both bars drop by the cost in tenths: a cost of 3 takes 0.5 to 0.2. spendable reads
        // progressBar, so that one decides what can be played next.
        if (ui->progressBar2) ui->progressBar2->setFillAmount(ui->progressBar2->fillAmount() - *c / 10.0f);
        if (ui->progressBar) ui->progressBar->setFillAmount(ui->progressBar->fillAmount() - *c / 10.0f);
    }
    // Name, cost image and face must all be taken over before RandomSelectionNext runs, because
    // that call overwrites the shared next card. The cost pointer is not null here, since a cost
    // was read through it.
    SpawningObjectName = sp->nextCardName;
    if (sp->nextAvailCard) {
        if (engine::GameObject* nc = sp->nextAvailCard->gameObject().child(0))
            if (auto* img = nc->getComponent<engine::Image>()) cost->sprite = img->sprite;
        thisSprite = sp->nextAvailCard->sprite;
    }
    RandomSelectionNext();
    return true;
}
