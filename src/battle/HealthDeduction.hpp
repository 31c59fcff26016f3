#pragma once
// The hit operations of a unit's model, called by its shooting animation at the moment of a shot: each
// plays its sound once, then takes the shooter's damage per hit from its current target's health.

#include "battle/UnitEffects.hpp"
#include "platform/engine/animation.hpp"
#include "platform/engine/engine.hpp"

class HealthDeduction : public engine::Component, public engine::AnimationEventReceiver {
public:
    unitfx::Clip clip, clip2, placeholderShootSound, placeholderShoot2Sound, placeholderShoot3Sound;
    engine::Handle<engine::AudioSource> audioSource;  // [opt] the main camera's when unset

    HealthDeduction();
    void start() override;

    void BaseBallSound();
    void BulletSound();
    void PlaceholderShoot();
    void Placeholder2Shoot();
    void Placeholder3Shoot();
    void SkeletonAttack();
    void DeductHealth();  // one hit by this model's unit on its current target
};
