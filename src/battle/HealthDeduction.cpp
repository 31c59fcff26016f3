/*
 * Turns the moment of a shot in a model's animation into damage. The constructor ties event names
 * to methods, which play their clip, if they have one, and then go through DeductHealth. That step
 * climbs from the model to its parent unit, asks the unit's controller for its current target,
 * brings up the target's health bar and lowers the target's health by the rate kept on the
 * shooter's own bar.
 */
#include "battle/HealthDeduction.hpp"

#include "battle/AttackingCharController.hpp"
#include "battle/DefenceCharController.hpp"
#include "battle/HealthBar.hpp"
#include "battle/UnitLayout.hpp"
#include "platform/engine/camera.hpp"

namespace {

// Gives null when the container, its bar object or the HealthBar component is absent, so callers
// must test the result.
HealthBar* barOfUnit(engine::GameObject& unitObject) {
    engine::GameObject* c = unit::containerOf(unitObject);
    engine::GameObject* bar = c ? unit::healthBarObject(*c) : nullptr;
    return bar ? bar->getComponent<HealthBar>() : nullptr;
}

}  // namespace

HealthDeduction::HealthDeduction() {
    onAnimationEvent("BaseBallSound", [this] { BaseBallSound(); });
    onAnimationEvent("BulletSound", [this] { BulletSound(); });
    onAnimationEvent("PlaceholderShoot", [this] { PlaceholderShoot(); });
    onAnimationEvent("Placeholder2Shoot", [this] { Placeholder2Shoot(); });
    onAnimationEvent("Placeholder3Shoot", [this] { Placeholder3Shoot(); });
    onAnimationEvent("SkeletonAttack", [this] { SkeletonAttack(); });
}

void HealthDeduction::start() {
    // A source set beforehand is kept; the main camera's is only the fallback.
    if (!audioSource)
        if (engine::Camera* main = engine::Camera::main())
            audioSource = unitfx::soundSourceOf(main->gameObject());
}

void HealthDeduction::BaseBallSound() {
    unitfx::playOnce(audioSource.get(), clip);
    DeductHealth();
}
void HealthDeduction::BulletSound() {
    unitfx::playOnce(audioSource.get(), clip2);
    DeductHealth();
}
void HealthDeduction::PlaceholderShoot() {
    unitfx::playOnce(audioSource.get(), placeholderShootSound);
    DeductHealth();
}
void HealthDeduction::Placeholder2Shoot() {
    unitfx::playOnce(audioSource.get(), placeholderShoot2Sound);
    DeductHealth();
}
void HealthDeduction::Placeholder3Shoot() {
    unitfx::playOnce(audioSource.get(), placeholderShoot3Sound);
    DeductHealth();
}
void HealthDeduction::SkeletonAttack() {
    DeductHealth();
}

void HealthDeduction::DeductHealth() {
    engine::GameObject* u = gameObject().parent();
    if (!u) return;
    engine::GameObject* target = nullptr;
    // The tag decides which controller type holds the target. A parent with another tag deals no
    // damage, though the shot's sound has already been started.
    if (u->tag == "DefendingChar") {
        if (auto* c = u->getComponent<DefenceCharController>()) target = c->target.get();
    } else if (u->tag == "AttackingChar") {
        if (auto* c = u->getComponent<AttackingCharController>()) target = c->target.get();
    } else {
        return;
    }
    if (!target) return;
    if (target->tag == "DefendingChar")
        if (auto* d = target->getComponent<DefenceCharController>()) d->healthBarCheck = false;
    engine::GameObject* targetContainer = unit::containerOf(*target);
    if (target->tag == "DefendingChar" || target->tag == "AttackingChar")
        if (targetContainer)
            if (engine::GameObject* bar = unit::healthBarObject(*targetContainer)) bar->setActive(true);
    HealthBar* theirs = barOfUnit(*target);
    HealthBar* mine = barOfUnit(*u);
    // Both bars are needed, as the shooter's gives the damage and the target's loses it: 100
    // health against a rate of 10 leaves 90. Nothing is removed here at 0; the target's bar does
    // that in its own update.
    if (theirs && mine) theirs->HealthDeduction(mine->deductionRate);
}
