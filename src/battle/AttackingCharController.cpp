/*
 * Takes an attacking unit from its timed drop-in to a per-frame choice between walking and
 * shooting. start() decides from the nesting depth whether the drop-in happens at all; if so,
 * Func1, Func2 and FakeStart follow one another through delayed calls, and FakeStart ends the
 * chain with the first target search. That search sets searched, which holds update() back until
 * then. From there update() compares the agent's remaining distance with its stopping distance,
 * and a long enough spell of shooting feeds back into the defender through isBeingShot.
 */
#include "battle/AttackingCharController.hpp"

#include "battle/DefenceCharController.hpp"
#include "battle/ShotEffects.hpp"
#include "battle/UnitEffects.hpp"
#include "battle/UnitLayout.hpp"
#include "battle/UnitStats.hpp"
#include "platform/engine/random.hpp"

void AttackingCharController::awake() {
    gameObject().tag = "Untagged";  // defenders ignore it while it drops in
    audio = unitfx::soundSourceOf(gameObject());
}

void AttackingCharController::start() {
    if (engine::GameObject* m = unit::model(gameObject())) animator = m->getComponent<engine::Animator>();
    engine::GameObject* parent = gameObject().parent();
    engine::GameObject* grand = parent ? parent->parent() : nullptr;
    // True when the container is a scene root or sits directly under one. In a deeper copy no call
    // is scheduled, so searched stays false and update() does nothing there.
    if (!grand || !grand->parent()) {
        if (auto* a = gameObject().getComponent<engine::NavMeshAgent>()) a->setEnabled(false);
        if (engine::GameObject* c = container()) c->transform().translate({0, kDropHeight, 0});
        invoke(
            "Func1", [this] { Func1(); }, kLandAfter);
        showBar(false);
    }
    // The Don and names without stats keep the AttackDistance and agent speed they were set up
    // with. FakeStart() copies AttackDistance into the agent later, so the value must be final by
    // then.
    if (auto s = unitStats(characterName); s && characterName != "Don") {
        AttackDistance = s->rs;
        if (auto* a = gameObject().getComponent<engine::NavMeshAgent>()) a->speed = s->ws;
        if (animator) animator->setFloat("Multiplier", s->as);
    }
}

void AttackingCharController::Func1() {
    // Takes back exactly the lift given in start(), so the container ends at its authored height.
    if (engine::GameObject* c = container()) c->transform().translate({0, -kDropHeight, 0});
    unitfx::playEffect(particleEffect.get());
    unitfx::playOnce(audio.get(), GetRandomDropClip());
    invoke(
        "Func2", [this] { Func2(); }, kActiveAfter);
}

engine::ClipRef AttackingCharController::GetRandomDropClip() const {
    auto* sounds = gameObject().getComponent<SoundsCharacter>();
    if (!sounds || sounds->dropSounds.empty()) return nullptr;
    // Drawn from the global generator, not from the battle's own ones, so a sound never shifts the
    // draws a replay depends on.
    return sounds->dropSounds[engine::Random::global().range(0, static_cast<int>(sounds->dropSounds.size()))];
}

void AttackingCharController::Func2() {
    // From this tag on, 1.2 + 1.3 = 2.5 s after start(), the defenders' searches can find the
    // unit.
    gameObject().tag = "AttackingChar";
    if (auto* a = gameObject().getComponent<engine::NavMeshAgent>()) a->setEnabled(true);
    FakeStart();
}

void AttackingCharController::FakeStart() {
    showBar(false);
    if (animator) {
        animator->setBool("Shooting", false);
        animator->setBool("Walking", false);
        animator->setBool("Idle", true);
    }
    agent = gameObject().getComponent<engine::NavMeshAgent>();
    if (agent) agent->stoppingDistance = AttackDistance;
    FindClosestEnemy();
}

// Keeps the nearest defender by straight distance: with distances 3, 2 and 2 the second one wins.
// The first flag lets the first candidate overwrite the minDistance left by an earlier search. If
// no defender is tagged, target and minDistance keep their former values.
void AttackingCharController::FindClosestEnemy() {
    targets.clear();
    for (engine::GameObject* o : engine::findAllWithTag("DefendingChar")) targets.emplace_back(o);
    engine::Vector3 at = transform().position();
    bool first = true;
    for (auto& t : targets) {
        float d = engine::Vector3::distance(at, t->transform().position());
        if (first || d < minDistance) {  // ties keep the earlier one
            minDistance = d;
            target = t;
            first = false;
        }
    }
    searched = true;
}

void AttackingCharController::showBar(bool shown) {
    if (HealthBar) HealthBar->setActive(shown);
}

void AttackingCharController::update() {
    // While walking, the nearest defender is looked up again each frame; while shooting, the unit
    // stays with its target until that is gone.
    if (!isShooting && target) FindClosestEnemy();
    if (!searched) return;
    if (!target) {
        FindClosestEnemy();
        return;
    }
    engine::Vector3 goal = target->transform().position();
    // Without an agent the remaining distance stays 0, so the unit shoots from where it stands.
    float remaining = 0, stopping = AttackDistance;
    if (agent) {
        remaining = unit::chase(*agent, goal);
        stopping = agent->stoppingDistance;
    }
    if (remaining > stopping) {
        isShooting = false;
        if (animator) {
            animator->setBool("Shooting", false);
            animator->setBool("Walking", true);
            animator->setBool("Idle", false);
        }
        return;
    }
    unit::face(transform(), goal);
    if (animator) animator->setBool("Shooting", true);
    isShooting = true;
    if (animator) {
        animator->setBool("Walking", false);
        animator->setBool("Idle", false);
    }
    showBar(true);
    // The counter is not reset when the target changes: after 0.6 s on one defender and 0.5 s on
    // the next, the total of 1.1 s marks the second, and later targets are marked in their first
    // frame of shooting.
    counter += engine::Time::deltaTime;
    if (counter > kMarkAfter)
        if (auto* d = target->getComponent<DefenceCharController>()) d->isBeingShot = true;
}
