#pragma once
// The sounds and flashes of a unit: its drop and voice sounds, and the shot hooks its shooting
// animation calls at the moment of a shot (a gun's sound, muzzle flashes and bullet; a bat's swing).

#include <vector>

#include "battle/UnitEffects.hpp"
#include "platform/engine/animation.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/template.hpp"

// On every unit object.
class SoundsCharacter : public engine::Component {
public:
    std::vector<unitfx::Clip> dropSounds;   // one is played when an attacker lands
    std::vector<unitfx::Clip> voiceSounds;  // played by the defence editor
};

// On a shooting model: "coltShooting" plays a random shot clip, the three muzzle flashes and makes a
// bullet at the fire point.
class gameSoundsCafespel : public engine::Component, public engine::AnimationEventReceiver {
public:
    std::vector<unitfx::Clip> shootingArray;
    engine::Handle<engine::AudioSource> audioSource;
    engine::Handle<engine::GameObject> muzzleFlash1, muzzleFlash2, muzzleFlash3;
    engine::Template bullet;
    engine::Handle<engine::GameObject> firePoint1;
    int clipIndex = 0;

    gameSoundsCafespel();
    void awake() override;
    void coltShooting();
};

// On the BuffBill model: "baseballSound" plays a random bat clip.
class buffBillSounds : public engine::Component, public engine::AnimationEventReceiver {
public:
    std::vector<unitfx::Clip> buffArray;
    engine::Handle<engine::AudioSource> audioSource;
    int clipIndex = 0;

    buffBillSounds();
    void awake() override;
    void baseballSound();
};

// On a bullet: asks its muzzle flash to play every frame, and (so shots do not pile up) removes its
// object after `lifetime` seconds.
class KogelScript : public engine::Component {
public:
    engine::Handle<engine::GameObject> muzzleFlash;
    float lifetime = 0.3f;  // seconds; 0 = stays

    void start() override;
    void update() override;
};
