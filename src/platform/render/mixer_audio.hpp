#pragma once
// Sound in the window: engine::Audio's voices played through SDL2_mixer.
//
// A MixerSession opens the sound device and installs the mixer as engine::Audio's backend for its
// lifetime. When no device opens (a machine without a sound card, a bad SDL_AUDIODRIVER), it uses
// SDL's dummy driver, which plays into nothing; only when even that fails does it stay silent. In
// every case engine::Audio keeps its record of what played. The session takes up the player's volume
// and mute from the profile's settings store (engine::Audio::readSettings). Main thread only.

#include <string>

namespace render {

class MixerSession {
public:
    MixerSession();
    ~MixerSession();  // halts every voice, puts back silence, closes the device
    MixerSession(const MixerSession&) = delete;
    MixerSession& operator=(const MixerSession&) = delete;

    bool isOpen() const { return open_; }
    const std::string& driver() const { return driver_; }  // SDL's audio driver in use; "" when closed

    // Switches the mix's limiter off (false) and on again: only for a test that shows what the limiter
    // keeps from clipping.
    static void setLimiting(bool on);

private:
    bool open_ = false;
    std::string driver_;
};

}  // namespace render
