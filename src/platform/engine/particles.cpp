/*
 * Simulates bursts and steady streams of particles. stepAll() advances the playing systems; for
 * each, step() ages and moves the living particles, removes the expired ones and then emits what
 * the rate owes. New particles come in after the movement, so they begin at the origin with age 0
 * and first move in the next step.
 */
#include "platform/engine/particles.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/engine/object.hpp"

namespace engine {

void ParticleSystem::onEnable() {
    // playedOnAwake_ stays set, so hiding and showing the object does not start it again.
    if (playOnAwake && !playedOnAwake_) {
        playedOnAwake_ = true;
        play();
    }
}

void ParticleSystem::play() {
    if (emitting_) return;
    emitting_ = true;
    emitTime_ = 0;
    owed_ = 0;
    emit(burst);
}

void ParticleSystem::stop(bool clear) {
    emitting_ = false;
    if (clear) particles_.clear();
}

void ParticleSystem::emit(int count) {
    // Seeding waits for the first emission, so later changes of seed or name have no effect.
    if (!seeded_) {
        random_.seed(seed ^ (std::hash<std::string>{}(gameObject().name) * 0x9e3779b97f4a7c15ull));
        seeded_ = true;
    }
    Vector3 origin = transform().position();
    Vector3 axis = (transform().rotation() * direction).normalized();
    if (axis.sqrMagnitude() == 0) axis = Vector3::up;
    // Any direction within the cone: a turn about a side axis by up to the spread, then round the axis.
    Vector3 side = Vector3::cross(axis, std::fabs(axis.y) < 0.9f ? Vector3::up : Vector3::right).normalized();
    float cosMax = std::cos(std::clamp(spreadAngle, 0.0f, 180.0f) * mathf::kDeg2Rad);
    for (int i = 0; i < count && static_cast<int>(particles_.size()) < maxParticles; ++i) {
        // With a spread of 90 degrees cosMax is 0, and a random value of 0.5 gives c = 0.5, a tilt
        // of 60 degrees.
        float c = 1 - random_.value() * (1 - cosMax);  // uniform over the cap of the sphere
        float tilt = std::acos(std::clamp(c, -1.0f, 1.0f)) * mathf::kRad2Deg;
        float round = random_.range(0.0f, 360.0f);
        Vector3 dir = Quaternion::angleAxis(round, axis) * (Quaternion::angleAxis(tilt, side) * axis);
        Particle p;
        p.position = origin;
        p.velocity = dir * (speed * (1 + random_.range(-speedSpread, speedSpread)));
        // Kept above zero because colorOf() and sizeOf() divide by life.
        p.life = std::max(lifetime * (1 + random_.range(-lifetimeSpread, lifetimeSpread)), 1e-3f);
        particles_.push_back(p);
    }
}

Color ParticleSystem::colorOf(const Particle& p) const {
    return Color::lerp(startColor, endColor, p.age / p.life);
}

float ParticleSystem::sizeOf(const Particle& p) const {
    return mathf::lerp(startSize, endSize, p.age / p.life);
}

void ParticleSystem::step(float dt) {
    for (auto& p : particles_) {
        p.age += dt;
        p.velocity += gravity * dt;
        // The floor of 0 stops a strong drag or a long step from reversing the motion.
        if (drag > 0) p.velocity = p.velocity * std::max(0.0f, 1 - drag * dt);
        p.position += p.velocity * dt;
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.life; });
    if (!emitting_) return;
    emitTime_ += dt;
    // Counts only the part of dt inside duration: with duration 0.2, dt 0.1 and emitTime_ now
    // 0.25, that is 0.2 - 0.15 = 0.05 s. At a rate of 50 this owes 2.5 particles: 2 are emitted
    // and 0.5 is carried over.
    float active =
        std::min(emitTime_, duration) - (emitTime_ - dt > 0 ? std::min(emitTime_ - dt, duration) : 0);
    owed_ += rate * std::max(active, 0.0f);
    int due = static_cast<int>(owed_);
    owed_ -= static_cast<float>(due);
    emit(due);
    if (emitTime_ >= duration) {
        // A duration of 0 does not loop, as it would burst on each step.
        if (loop && duration > 0) {
            emitTime_ -= duration;
            emit(burst);
        } else {
            emitting_ = false;
        }
    }
}

void ParticleSystem::stepAll(float dt) {
    if (dt <= 0) return;
    for (ParticleSystem* s : Registered<ParticleSystem>::all())
        if (!s->destroyed() && s->isActiveAndEnabled() && s->isPlaying()) s->step(dt);
}

}  // namespace engine
