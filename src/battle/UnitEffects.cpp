/*
 * Plays sounds and particle effects for units, treating an absent source, clip or effect as
 * nothing to do, so callers need no checks of their own.
 */
#include "battle/UnitEffects.hpp"

#include <vector>

#include "battle/ShotEffects.hpp"
#include "platform/engine/particles.hpp"
#include "platform/engine/random.hpp"

namespace unitfx {

engine::AudioSource* soundSourceOf(engine::GameObject& o) {
    return o.getComponent<engine::AudioSource>();
}

void playOnce(engine::AudioSource* source, const Clip& clip) {
    if (source && clip) source->playOneShot(clip);
}

void playEffect(engine::GameObject* effect) {
    if (!effect) return;
    std::vector<engine::ParticleSystem*> systems;
    effect->getComponentsInChildren(systems, true);
    for (auto* p : systems) p->play();
}

void playDropSound(engine::GameObject& unitObject) {
    auto* sounds = unitObject.getComponent<SoundsCharacter>();
    // An empty list must leave here, since there is no index to draw; with 3 sounds i has to be 0,
    // 1 or 2.
    if (!sounds || sounds->dropSounds.empty()) return;
    int i = engine::Random::global().range(0, static_cast<int>(sounds->dropSounds.size()));
    playOnce(soundSourceOf(unitObject), sounds->dropSounds[i]);
}

}  // namespace unitfx
