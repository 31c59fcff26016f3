/*
 * Animation events lead to handlers that pick a random clip, play it through the source found in
 * awake and, for the gun, also trigger the flashes and create a bullet. KogelScript handles a
 * bullet's own flash and its timed removal.
 */
#include "battle/ShotEffects.hpp"

#include "platform/engine/random.hpp"

namespace {

int randomIndex(std::size_t n) {
    // An empty list also gives 0, which is not a valid index there, so callers test for emptiness
    // before using it.
    return n ? engine::Random::global().range(0, static_cast<int>(n)) : 0;
}

}  // namespace

gameSoundsCafespel::gameSoundsCafespel() {
    onAnimationEvent("coltShooting", [this] { coltShooting(); });
}

void gameSoundsCafespel::awake() {
    audioSource = unitfx::soundSourceOf(gameObject());
}

void gameSoundsCafespel::coltShooting() {
    clipIndex = randomIndex(shootingArray.size());
    if (!shootingArray.empty()) unitfx::playOnce(audioSource.get(), shootingArray[clipIndex]);
    unitfx::playEffect(muzzleFlash1.get());
    unitfx::playEffect(muzzleFlash2.get());
    unitfx::playEffect(muzzleFlash3.get());
    // Without a template or a fire point the shot still has its sound and flashes, just no bullet.
    if (bullet && firePoint1)
        bullet.instantiate(firePoint1->transform().position(), firePoint1->transform().rotation());
}

buffBillSounds::buffBillSounds() {
    onAnimationEvent("baseballSound", [this] { baseballSound(); });
}

void buffBillSounds::awake() {
    audioSource = unitfx::soundSourceOf(gameObject());
}

void buffBillSounds::baseballSound() {
    clipIndex = randomIndex(buffArray.size());
    if (!buffArray.empty()) unitfx::playOnce(audioSource.get(), buffArray[clipIndex]);
}

void KogelScript::start() {
    if (lifetime > 0) engine::destroy(&gameObject(), lifetime);
}

void KogelScript::update() {
    unitfx::playEffect(muzzleFlash.get());
}
