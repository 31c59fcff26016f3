#pragma once
// Sound and effect playback for the units, in one place: the sound source of an object, a clip played
// once, an effect object's particles played.

#include "platform/engine/audio.hpp"
#include "platform/engine/engine.hpp"

namespace unitfx {

using Clip = engine::ClipRef;

engine::AudioSource* soundSourceOf(engine::GameObject& o);     // nullptr when it has none
void playOnce(engine::AudioSource* source, const Clip& clip);  // nothing without a source or clip
void playEffect(engine::GameObject* effect);                   // every particle system at or below it
// One random clip of the unit object's SoundsCharacter.dropSounds, played once on its sound source.
void playDropSound(engine::GameObject& unitObject);

}  // namespace unitfx
