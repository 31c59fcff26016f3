#pragma once
// Sound: clips of samples made by our code (sound_synth.hpp), sources that play them, and a record of
// every play, kept whether a sound device plays them or not.
//
//   AudioClip    mono samples in [-1, 1] at sampleRate, with a name (the record names clips by it).
//   AudioSource  component: play() plays `clip` on the source's own voice (restarting it), playOneShot()
//                adds an overlapping voice, stop() ends them all, isPlaying() tells whether the own voice
//                is still sounding (a loop until stopped; otherwise for the clip's length in real time).
//                A source that is switched off, hidden or destroyed stops.
//   Audio        the service: the playback backend (none by default: silent), the master volume, the mute
//                and the record. Headless runs stay silent and keep the record; the window installs
//                SDL2_mixer (src/platform/render/mixer_audio.hpp), which falls back to SDL's dummy driver
//                when no sound device opens, so the game never fails for want of a sound card.
//
// Headroom: many voices at once (a battle's overlapping shots) add up far beyond full scale. Every voice
// plays at kVoiceGain of its volume and the mix goes through a Limiter before the master volume, so no
// sample of the mix reaches full scale. Audio::mixDown() mixes the record the same way offline, so the
// mix of a headless run can be measured.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.hpp"

namespace engine {

class Settings;

struct AudioClip {
    std::string name;
    int sampleRate = 22050;      // samples per second [Limits: 8000..96000]
    std::vector<float> samples;  // mono, each in [-1, 1]
    float length() const {
        return samples.empty() ? 0 : static_cast<float>(samples.size()) / sampleRate;
    }  // s
};
using ClipRef = std::shared_ptr<const AudioClip>;

// Plays voices. Implemented by the window's mixer; all calls on the main thread. A voice's volume is its
// own (0..1); the master volume (0 while muted) applies to the whole mix, after the limiter.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual void play(std::uint64_t voice, const ClipRef& clip, float volume, bool loop) = 0;
    virtual void stop(std::uint64_t voice) = 0;
    virtual void setVolume(std::uint64_t voice, float volume) = 0;
    virtual void setMaster(float master) = 0;  // 0..1: the master volume, 0 while muted
};

// A peak limiter for the mix. Below `threshold` the signal passes unchanged. Above it the gain follows
// the peak envelope (rising with the peak at once, falling back over `releaseSeconds`) and bends the
// envelope softly towards `ceiling`, which no sample that comes out passes. The channels of a frame
// share one gain, so the stereo image stays.
class Limiter {
public:
    explicit Limiter(int sampleRate, float threshold = 0.7f, float ceiling = 0.98f,
                     float releaseSeconds = 0.1f);
    void process(float* interleaved, std::size_t frames, int channels);
    float gain() const { return gain_; }  // of the last frame

private:
    float threshold_, ceiling_, release_;
    float envelope_ = 0, gain_ = 1;
};

struct PlayedSound {
    std::string clip;    // the clip's name
    std::string source;  // name of the source's object; "" for Audio::playOneShot
    float volume = 1;    // 0..1, before the master volume
    bool loop = false;
    bool oneShot = false;
    std::uint64_t frame = 0;  // Time::frameCount when it started
    double time = 0;          // Time::time (scaled seconds) when it started
    double realTime = 0;      // Time::unscaledTime when it started: sound plays in real time
    ClipRef samples;          // the clip itself, for mixDown()
};

// Options of Audio::mixDown.
struct MixOptions {
    int sampleRate = 22050;
    bool headroom = true;  // the voice gain and the limiter, as the window's mixer plays; false: plain sum
    float master = 1;
};

class Audio {
public:
    static void setBackend(std::unique_ptr<AudioBackend> backend);  // nullptr: silent
    static AudioBackend* backend();
    static void setVolume(float master);  // 0..1 [default 1]
    static float volume();
    static void setMuted(bool muted);  // silences the mix (voices go on, unheard) [default false]
    static bool muted();

    // The player's sound settings in the profile's settings store: kVolumeKey (float 0..1, default 1) and
    // kMutedKey (int, 1 when muted, default 0). readSettings takes them up; keepSettings writes the
    // current ones there (kept on disk at the store's next save).
    static constexpr const char* kVolumeKey = "soundVolume";
    static constexpr const char* kMutedKey = "soundMuted";
    static void readSettings(const Settings& settings);
    static void keepSettings(Settings& settings);

    // Headroom of the mix (see the top of this file): the window's mixer plays kVoices voices at once at
    // most (a voice beyond that is dropped), each at kVoiceGain of its volume.
    static constexpr int kVoices = 32;
    static constexpr float kVoiceGain = 0.7f;

    // The plays mixed as the window's mixer mixes them, mono (the mixer plays each clip on both sides
    // alike): each from its realTime, resampled to the rate, at most kVoices at once. A loop is mixed
    // once through; stops are not in the record, so a voice stopped early is mixed whole. The mix spans
    // the first play to the last one's end (4 bytes a sample): meant for a battle's or a journey's worth.
    static std::vector<float> mixDown(const std::vector<PlayedSound>& plays, const MixOptions& options = {});
    // Whole seconds of `mix` (from its start) that hold a sample at or beyond full scale.
    static int clippedSeconds(const std::vector<float>& mix, int sampleRate);

    // Plays since the last clear, oldest first: the latest kRecordLimit at most, so a long session does
    // not grow it without end (older ones are dropped a batch at a time).
    static constexpr std::size_t kRecordLimit = 20000;
    static const std::vector<PlayedSound>& record();
    static std::size_t playCount(std::string_view clipName);
    static void clearRecord();

    // A sound with no source, such as a UI click; overlaps whatever plays.
    static void playOneShot(const ClipRef& clip, float volume = 1);

    // Internal: voices of sources.
    static std::uint64_t start(const ClipRef& clip, float volume, bool loop, bool oneShot,
                               std::string_view source);
    static void stop(std::uint64_t voice);
    static void setVoiceVolume(std::uint64_t voice, float volume);
};

class AudioSource : public Component {
public:
    ClipRef clip;
    float volume = 1;  // 0..1
    bool loop = false;
    bool playOnAwake = false;  // plays clip when it is first switched on

    void play();  // clip on the own voice, from its start; nothing without a clip
    void playOneShot(const ClipRef& oneShot,
                     float volumeScale = 1);  // an extra voice at volume * volumeScale
    void stop();                              // every voice of this source
    bool isPlaying() const;                   // the own voice
    void setVolume(float v);                  // also for what plays now

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    struct Voice {
        std::uint64_t id;
        double endsAt;  // Time::unscaledTime at which it ends; infinity for a loop
    };
    std::uint64_t own_ = 0;
    double ownEnds_ = 0;
    std::vector<Voice> shots_;
    bool playedOnAwake_ = false;
};

}  // namespace engine
