/*
 * Each update picks the nearest tagged object, measures the distance, decides whether it is in
 * reach, fires when enough time has built up, and finally turns the child towards it. Attacking
 * begins only after a target has been present for more than a second in total. Damage goes
 * straight into the target's HealthATTACK, whose bar then eases down by itself.
 */
#include "battle/MoveCapo.hpp"

#include <cmath>

#include "battle/SegmentBars.hpp"

// Writes e only when it returns true. For example, a target 10 further down in z with equal x
// gives dz = 10 and dx = 0, so {180, 90, 82}; with dx = 10 it is {165, 90, 82}.
bool capoFacing(float dz, float dx, engine::Vector3& e) {
    if (dz > 0) {
        if (dx > 8)
            e = {165, 90, 82};
        else if (dx > -8 && dx < 8)
            e = {180, 90, 82};
        else if (dx < -8)
            e = {195, 90, 82};
        else
            return false;
        return true;
    }
    if (dz < 0) {
        if (dx > -8 && dx < 8)
            e = {0, 90, 105};
        else if (dx > 8)
            e = {15, 90, 105};
        else if (dx < -8)
            e = {-15, 90, 105};
        else
            return false;
        return true;
    }
    return false;
}

void MoveCapo::start() {
    child = gameObject().child(0);
}

void MoveCapo::FindClosestEnemyNIEUW() {
    engine::Vector3 at = transform().position();
    float best = 0;
    bool first = true;
    // Compares squared distances and takes one root at the end. On a tie the first object found
    // stays, and if none is found closest and afstand keep their old values.
    for (engine::GameObject* o : engine::findAllWithTag("latenvallen")) {
        float d = (o->transform().position() - at).sqrMagnitude();
        if (first || d < best) {
            best = d;
            closest = o;
            first = false;
        }
    }
    if (!first) afstand = std::sqrt(best);
}

void MoveCapo::update() {
    FindClosestEnemyNIEUW();
    if (!closest) return;
    afstand = engine::Vector3::distance(transform().position(), closest->transform().position());
    float dt = engine::Time::deltaTime;
    wait2sec += dt;
    if (wait2sec > 1.0f) InAttackVOP = 2;
    if (InAttackVOP == 2) {
        if (afstand > 0 && afstand < Defender1_Distance2 && vop)
            if (auto* a = vop->getComponent<engine::Animator>()) {
                a->setEnabled(true);
                a->setInteger("direction", 1);
            }
        // A distance of exactly 0 changes nothing: it neither starts an attack nor ends one.
        if (afstand > 0 && afstand < Defender1_Distance) InAttack2 = 1;
        if (afstand > Defender1_Distance) InAttack2 = 0;  // equal leaves it as it is
    }
    if (InAttack2 == 1) {
        // Time builds up only while attacking and is kept when the target leaves. After 4 of 6
        // seconds, the next target in reach is shot at after little more than 2.
        WaitForNewBullet_Time += dt;
        if (WaitForNewBullet_Time > Defender1_Shooting_Speed) {
            WaitForNewBullet_Time = 0;
            if (auto* h = closest->getComponent<HealthATTACK>()) {
                // At 15 per shot, a target with 340 health has 10 left after 22 shots and is
                // destroyed by the 23rd.
                h->Health_Attacker -= Defender1_Shooting_Attack;
                if (h->Health_Attacker <= 0) {
                    engine::destroy(closest.get());
                    InAttack2 = 0;
                    // Leaves before the turning code, which would read the object just destroyed.
                    return;
                }
            }
        }
    }
    engine::Vector3 at = transform().position(), t = closest->transform().position();
    engine::Vector3 e;
    if (child && capoFacing(at.z - t.z, at.x - t.x, e)) child->transform().setLocalEulerAngles(e);
}
