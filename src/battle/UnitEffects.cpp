#include "battle/UnitEffects.hpp"

namespace unitfx {

// Sound and particles wait for the engine's audio and particle systems.
engine::Component* soundSourceOf(engine::GameObject&) {
    return nullptr;
}
void playOnce(engine::Component*, const Clip&) {}
void playEffect(engine::GameObject*) {}
void playDropSound(engine::GameObject&) {}

}  // namespace unitfx
