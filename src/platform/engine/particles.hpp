#pragma once
// ParticleSystem: short-lived specks thrown from an object, drawn by the window as camera-facing quads
// (muzzle flashes, landing dust, sparkles). Simulated in the engine's motion step, after the animators,
// by the scaled frame time, with the system's own seeded generator (runs repeat exactly).
//
//   play()       starts emitting: `burst` particles at once, then `rate` a second for `duration`
//                seconds (again and again with `loop`). Playing while it emits changes nothing, so
//                calling play() every frame keeps one emission going.
//   stop()       stops emitting; the particles alive play out (or vanish with clear = true).
//   isPlaying()  emitting, or particles still alive.
// Each particle leaves the object's position along `direction` within `spreadAngle` degrees, at
// `speed` (plus or minus speedSpread of it), falls by `gravity`, and over its life goes from
// startSize/startColor to endSize/endColor. A hidden object's system holds still.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/component.hpp"
#include "platform/engine/math.hpp"
#include "platform/engine/random.hpp"
#include "platform/engine/registry.hpp"

namespace engine {

class ParticleSystem : public Component, public Registered<ParticleSystem> {
public:
    int burst = 10;         // particles at play() [Limits: >= 0]
    float rate = 0;         // particles a second while emitting [Limits: >= 0]
    float duration = 0.2f;  // seconds of emission after play() [Limits: >= 0]
    bool loop = false;      // emit again (with its burst) every `duration` seconds until stopped
    bool playOnAwake = false;
    int maxParticles = 500;  // more are not made

    float lifetime = 0.4f;                   // seconds
    float lifetimeSpread = 0.25f;            // fraction of lifetime, either way [Limits: 0..1]
    float speed = 2;                         // world units a second
    float speedSpread = 0.5f;                // fraction of speed, either way [Limits: 0..1]
    Vector3 direction = Vector3::up;         // local to the object
    float spreadAngle = 30;                  // half-angle of the cone, degrees; 180 = every way
    Vector3 gravity;                         // world units a second squared
    float drag = 0;                          // fraction of speed lost a second [Limits: >= 0]
    float startSize = 0.3f, endSize = 0.1f;  // world units, edge of the quad
    Color startColor = Color::white, endColor = {1, 1, 1, 0};
    int layer = 1;           // drawing layer: above what stands in the same place
    std::string sprite;      // sprite art on each quad, tinted by the colour; "" = plain quads
    std::uint64_t seed = 1;  // with the object's name, seeds the system's generator

    struct Particle {
        Vector3 position;         // world
        Vector3 velocity;         // world units a second
        float age = 0, life = 1;  // seconds
    };

    void play();
    void stop(bool clear = false);
    void emit(int count);  // now, whether playing or not
    bool isPlaying() const { return emitting_ || !particles_.empty(); }
    bool isEmitting() const { return emitting_; }
    const std::vector<Particle>& particles() const { return particles_; }
    Color colorOf(const Particle& p) const;
    float sizeOf(const Particle& p) const;

    void onEnable() override;

    static void stepAll(float dt);  // the engine's motion step calls it

private:
    void step(float dt);
    bool emitting_ = false;
    bool seeded_ = false;
    bool playedOnAwake_ = false;
    float emitTime_ = 0;  // seconds into the current emission
    float owed_ = 0;      // fraction of a particle due from the rate
    Random random_;
    std::vector<Particle> particles_;
};

}  // namespace engine
