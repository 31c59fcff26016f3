#pragma once
// The game's sounds, made by code: each call returns the same clip every time (made once, kept), so
// the sound record names clips consistently. Variants differ in pitch and colour; any int is a valid
// variant (taken modulo the number there are). Mono, 22050 samples a second, peaks near 0.9.

#include "platform/engine/audio.hpp"

namespace engine::synth {

ClipRef gunshot(int variant = 0);   // "shot-N" (N 0..2): a crack and a low boom, 0.35 s
ClipRef batSwing(int variant = 0);  // "bat-N" (N 0..1): a whoosh ending in a wooden knock, 0.4 s
ClipRef thud();                     // "thud": a body landing on the ground, 0.3 s
ClipRef bark(int variant = 0);      // "bark-N" (N 0..3): a short shouted syllable, 0.3 s
ClipRef coin();                     // "coin": two bright notes, 0.35 s
ClipRef click();                    // "click": a short tick for buttons, 0.03 s
ClipRef page();                     // "page": a soft swish of a page turning, 0.22 s
ClipRef mapTap();                   // "map-tap": a soft hollow knock for a tapped building, 0.12 s
ClipRef zoom(bool in);              // "zoom-in" / "zoom-out": a soft blip gliding up / down, 0.08 s
ClipRef turn();                     // "turn": a soft tick of the map turning a step, 0.05 s

}  // namespace engine::synth
