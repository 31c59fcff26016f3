/*
 * Chooses each frame whether a defender shoots, walks or rests, from its nearest attacker and two
 * distances: DistanceWalk, within which it reacts, and DistanceShoot, within which it fires.
 * isBeingShot, set by an attacker, overrides the first of these. startUp() brings the unit back to
 * its idle state and is used both at the start and whenever no target is left. The Don shares the
 * search but stays in place and picks a directional animation instead of turning.
 */
#include "battle/DefenceCharController.hpp"

#include "battle/UnitLayout.hpp"
#include "battle/UnitStats.hpp"

namespace {

// Index 0 is the plain pose every unit has; startUp() clears the directional ones from index 1 on,
// for the Don only.
constexpr const char* kShootParams[] = {"Shooting", "ShootingLeft", "ShootingRight", "ShootingFrontLeft",
                                        "ShootingFrontRight"};

}  // namespace

// Picks the pose from the target's offset, with a band of 0.5 to either side in x that counts as
// straight ahead. From (0, 0) in x and z, a target at (2, 1) gives "ShootingLeft", one at (2, -1)
// "ShootingFrontLeft" and one at (0.3, 1) "Shooting".
const char* donFacing(engine::Vector3 s, engine::Vector3 t) {
    if (s.x < t.x - 0.5f && t.z >= s.z) return "ShootingLeft";
    if (s.x > t.x + 0.5f && t.z >= s.z) return "ShootingRight";
    if (s.x < t.x - 0.5f) return "ShootingFrontLeft";
    if (s.x > t.x + 0.5f) return "ShootingFrontRight";
    return "Shooting";
}

void DefenceCharController::awake() {
    // Keeps the authored value, because startUp() overwrites DistanceWalk with the unit's stats
    // and may run many times.
    orgDistance = DistanceWalk;
}

void DefenceCharController::start() {
    startUp();
}

void DefenceCharController::startUp() {
    DistanceWalk = orgDistance;
    if (HealthBar) HealthBar->setActive(false);
    if (engine::GameObject* m = unit::model(gameObject())) animator = m->getComponent<engine::Animator>();
    if (animator) {
        animator->setBool("Shooting", false);
        animator->setBool("Walking", false);
        animator->setBool("Idle", true);
        if (isDon)
            for (int i = 1; i < 5; ++i) animator->setBool(kShootParams[i], false);
    }
    agent = gameObject().getComponent<engine::NavMeshAgent>();
    if (agent) agent->stoppingDistance = DistanceWalk;
    healthBarCheck = true;
    auto s = unitStats(characterName);
    if (!s) return;
    if (characterName == "Don") {
        // Both distances become the same, so the Don fires as soon as an attacker is inside his
        // reaction range.
        DistanceShoot = DistanceWalk = s->rs;
        if (animator) animator->setFloat("Multiplier", s->as);
        return;
    }
    DistanceShoot = s->rs;
    DistanceWalk = s->rw;
    if (agent) agent->speed = s->ws;
    if (animator) animator->setFloat("Multiplier", s->as);
}

// Compares squared distances, which gives the same order without a square root; on a tie the
// earlier one stays. With no attacker tagged, closest keeps the result of the last search.
engine::GameObject* DefenceCharController::FindClosestEnemy() {
    enemies.clear();
    for (engine::GameObject* o : engine::findAllWithTag("AttackingChar")) enemies.emplace_back(o);
    engine::Vector3 at = transform().position();
    float best = 0;
    bool first = true;
    for (auto& e : enemies) {
        float d = (e->transform().position() - at).sqrMagnitude();
        if (first || d < best) {
            best = d;
            closest = e;
            first = false;
        }
    }
    return closest.get();
}

void DefenceCharController::stopAgent(bool stopped) {
    if (agent) agent->isStopped = stopped;
}

void DefenceCharController::hideBarUnlessHit() {
    // startUp() sets healthBarCheck; while it is set, the bar shows only during shooting.
    if (healthBarCheck && HealthBar) HealthBar->setActive(false);
}

void DefenceCharController::shoot(engine::Vector3 at) {
    unit::face(transform(), at);
    if (animator) {
        animator->setBool("Shooting", true);
        animator->setBool("Walking", false);
        animator->setBool("Idle", false);
    }
    isShooting = true;
    if (HealthBar) HealthBar->setActive(true);
    stopAgent(true);
}

void DefenceCharController::walk() {
    if (animator) {
        animator->setBool("Shooting", false);
        animator->setBool("Walking", true);
        animator->setBool("Idle", false);
    }
    isShooting = false;
    stopAgent(false);
}

void DefenceCharController::rest() {
    if (animator) {
        animator->setBool("Shooting", false);
        animator->setBool("Walking", false);
        animator->setBool("Idle", true);
    }
    stopAgent(true);
    hideBarUnlessHit();
}

void DefenceCharController::update() {
    if (!target) {
        isBeingShot = false;
        target = FindClosestEnemy();
    }
    // The target may change each frame until shooting starts; then it is kept until it is gone.
    if (!isShooting && target) target = FindClosestEnemy();
    if (!target) {
        stopAgent(true);
        // Runs every frame without a target, so it must stay harmless to repeat.
        startUp();
        return;
    }
    engine::Vector3 self = transform().position();
    engine::Vector3 goal = target->transform().position();
    float distance = engine::Vector3::distance(self, goal);
    // The Don never sets a destination: its remaining distance is 0, always within shooting distance.
    auto remaining = [&] {
        if (isDon || !agent) return 0.0f;
        // Asking for the distance also sends the agent after the goal, so it is called only in the
        // branches that fight and not when the unit rests.
        return unit::chase(*agent, goal);
    };
    if (isBeingShot) {
        // DistanceWalk is not consulted here. With a walk distance of 5 and a shooting distance of
        // 2, an attacker 9 away is ignored until it marks this unit, which then walks towards it.
        // The mark lasts until the target is gone.
        if (remaining() < DistanceShoot)
            shoot(goal);
        else
            walk();
    } else if (distance < DistanceWalk) {
        if (remaining() <= DistanceShoot) {
            if (isDon) {
                const char* chosen = donFacing(self, goal);
                if (animator) {
                    // Sets exactly one pose and clears the other four. The string_view makes this
                    // a comparison of text, not of pointers.
                    for (const char* p : kShootParams) animator->setBool(p, p == std::string_view(chosen));
                    animator->setBool("Walking", false);
                    animator->setBool("Idle", false);
                }
            } else {
                shoot(goal);
            }
        } else {
            walk();
            hideBarUnlessHit();
        }
    } else {
        rest();
    }
}
