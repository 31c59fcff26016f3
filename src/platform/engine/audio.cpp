/*
 * Plays sounds through a replaceable backend and logs what was started, so a run's audio can also
 * be mixed offline into one mono buffer. A component's play calls go through Audio::start, which
 * clamps the volume, records the play, hands out a voice id and then tells the backend if there is
 * one. Everything on the Audio side shares one process-wide state, while each AudioSource keeps
 * only the ids and expected end times of its own voices. Those times are on the unscaled clock, so
 * a source can tell whether it is playing without asking the backend. mixDown rebuilds the sound
 * from such a log and can run it through the Limiter.
 */
#include "platform/engine/audio.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/engine/engine.hpp"
#include "platform/engine/object.hpp"
#include "platform/engine/settings.hpp"

namespace engine {

namespace {

struct AudioState {
    std::unique_ptr<AudioBackend> backend;
    float master = 1;
    bool muted = false;
    std::vector<PlayedSound> record;
    // Starts at 1 because id 0 means "no voice" to stop and setVoiceVolume.
    std::uint64_t nextVoice = 1;
};

AudioState& state() {
    static AudioState s;
    return s;
}

float heardMaster() {
    return state().muted ? 0.0f : state().master;
}

void tellMaster() {
    if (state().backend) state().backend->setMaster(heardMaster());
}

}  // namespace

// ---- Limiter ----

Limiter::Limiter(int sampleRate, float threshold, float ceiling, float releaseSeconds)
    : threshold_(threshold),
      ceiling_(std::max(ceiling, threshold + 1e-3f)),
      release_(
          std::exp(-1.0f / (std::max(releaseSeconds, 1e-4f) * static_cast<float>(std::max(sampleRate, 1))))) {
}

// Loud peaks take effect at once and fade by release_ per frame; one gain is shared by all
// channels of a frame, which keeps their balance. With threshold 0.8 and ceiling 1.0, a peak of
// 1.2 gives 0.8 + 0.2 * tanh(2) = 0.993, so a gain of about 0.83. envelope_ carries over between
// calls, so consecutive blocks join smoothly.
void Limiter::process(float* x, std::size_t frames, int channels) {
    const float knee = ceiling_ - threshold_;
    for (std::size_t f = 0; f < frames; ++f) {
        float* frame = x + f * channels;
        float peak = 0;
        for (int c = 0; c < channels; ++c) peak = std::max(peak, std::fabs(frame[c]));
        envelope_ = std::max(peak, envelope_ * release_);
        // The envelope is never below this frame's peak, and the bent envelope stays under the ceiling,
        // so neither does any sample scaled by their ratio.
        gain_ = envelope_ <= threshold_
                    ? 1.0f
                    : (threshold_ + knee * std::tanh((envelope_ - threshold_) / knee)) / envelope_;
        for (int c = 0; c < channels; ++c) frame[c] *= gain_;
    }
}

// ---- Audio ----

void Audio::setBackend(std::unique_ptr<AudioBackend> backend) {
    state().backend = std::move(backend);
    // A new backend has not heard the current level yet, so it is sent here.
    tellMaster();
}

AudioBackend* Audio::backend() {
    return state().backend.get();
}

void Audio::setVolume(float master) {
    // clamp would let NaN through, so a value that is not finite becomes full volume.
    state().master = std::isfinite(master) ? std::clamp(master, 0.0f, 1.0f) : 1.0f;
    tellMaster();
}

float Audio::volume() {
    return state().master;
}

void Audio::setMuted(bool muted) {
    state().muted = muted;
    tellMaster();
}

bool Audio::muted() {
    return state().muted;
}

void Audio::readSettings(const Settings& settings) {
    setVolume(settings.getFloat(kVolumeKey, 1));
    setMuted(settings.getInt(kMutedKey, 0) != 0);
}

void Audio::keepSettings(Settings& settings) {
    // Keeps the set level rather than the heard one, so muting does not lose it.
    settings.setFloat(kVolumeKey, volume());
    settings.setInt(kMutedKey, muted() ? 1 : 0);
}

std::vector<float> Audio::mixDown(const std::vector<PlayedSound>& plays, const MixOptions& o) {
    const int rate = std::max(o.sampleRate, 1);
    double start = std::numeric_limits<double>::infinity(), end = 0;
    for (const PlayedSound& p : plays)
        if (p.samples) {
            start = std::min(start, p.realTime);
            end = std::max(end, p.realTime + p.samples->length());
        }
    if (end == 0) return {};
    std::vector<float> mix(static_cast<std::size_t>(std::ceil(std::max(0.0, end - start) * rate)) + 1, 0.0f);
    std::vector<double> voicesEnd;  // when each sounding voice ends
    const float gain = o.headroom ? kVoiceGain : 1.0f;
    for (const PlayedSound& p : plays) {
        if (!p.samples || p.samples->samples.empty()) continue;
        // Frees voices that ended by this start, which counts correctly only when plays come in
        // start order.
        std::erase_if(voicesEnd, [&](double e) { return e <= p.realTime; });
        if (static_cast<int>(voicesEnd.size()) >= kVoices) continue;  // every voice busy: dropped
        const AudioClip& clip = *p.samples;
        voicesEnd.push_back(p.realTime + clip.length());
        // A 22050 Hz clip in a 44100 Hz mix steps by 0.5: mix sample 3 reads position 1.5, halfway
        // between clip samples 1 and 2.
        const double step = static_cast<double>(clip.sampleRate) / rate;  // clip samples per mix sample
        const auto first = static_cast<std::size_t>(std::llround((p.realTime - start) * rate));
        const float v = p.volume * gain;
        for (std::size_t i = 0; first + i < mix.size(); ++i) {
            double at = i * step;
            auto k = static_cast<std::size_t>(at);
            // Interpolation needs a following sample, so the clip's last one only serves as an end
            // point.
            if (k + 1 >= clip.samples.size()) break;
            float frac = static_cast<float>(at - k);
            mix[first + i] += v * (clip.samples[k] + frac * (clip.samples[k + 1] - clip.samples[k]));
        }
    }
    // Limiting comes before the master volume, so turning the master down does not change how hard
    // the limiter works.
    if (o.headroom) Limiter(rate).process(mix.data(), mix.size(), 1);
    if (o.master != 1)
        for (float& s : mix) s *= o.master;
    return mix;
}

int Audio::clippedSeconds(const std::vector<float>& mix, int sampleRate) {
    int seconds = 0;
    const std::size_t per = static_cast<std::size_t>(std::max(sampleRate, 1));
    // Counts one-second windows, not samples: many clipped samples in one window add 1, and a
    // shorter last window counts too.
    for (std::size_t from = 0; from < mix.size(); from += per) {
        auto to = mix.begin() + static_cast<std::ptrdiff_t>(std::min(mix.size(), from + per));
        seconds += std::any_of(mix.begin() + static_cast<std::ptrdiff_t>(from), to,
                               [](float s) { return std::fabs(s) >= 1.0f; });
    }
    return seconds;
}

const std::vector<PlayedSound>& Audio::record() {
    return state().record;
}

std::size_t Audio::playCount(std::string_view clipName) {
    const auto& r = state().record;
    return static_cast<std::size_t>(
        std::count_if(r.begin(), r.end(), [&](const PlayedSound& p) { return p.clip == clipName; }));
}

void Audio::clearRecord() {
    state().record.clear();
}

void Audio::playOneShot(const ClipRef& clip, float volume) {
    start(clip, volume, false, true, "");
}

std::uint64_t Audio::start(const ClipRef& clip, float volume, bool loop, bool oneShot,
                           std::string_view source) {
    if (!clip) return 0;
    AudioState& s = state();
    volume = std::clamp(volume, 0.0f, 1.0f);
    // Drops the oldest quarter in one go, so a full record does not shift on every play; playCount
    // then no longer sees those plays.
    if (s.record.size() >= Audio::kRecordLimit)
        s.record.erase(s.record.begin(), s.record.begin() + Audio::kRecordLimit / 4);
    s.record.push_back({clip->name, std::string(source), volume, loop, oneShot, Time::frameCount, Time::time,
                        Time::unscaledTime, clip});
    // The id is given even without a backend, so sources keep the same state either way.
    std::uint64_t id = s.nextVoice++;
    if (s.backend) s.backend->play(id, clip, volume, loop);
    return id;
}

void Audio::stop(std::uint64_t voice) {
    if (voice && state().backend) state().backend->stop(voice);
}

void Audio::setVoiceVolume(std::uint64_t voice, float volume) {
    if (voice && state().backend) state().backend->setVolume(voice, std::clamp(volume, 0.0f, 1.0f));
}

// ---- AudioSource ----

void AudioSource::play() {
    if (!clip) return;
    // Replaces only the source's own voice; its one-shots play on.
    if (own_) Audio::stop(own_);
    own_ = Audio::start(clip, volume, loop, false, gameObject().name);
    ownEnds_ = loop ? std::numeric_limits<double>::infinity() : Time::unscaledTime + clip->length();
}

void AudioSource::playOneShot(const ClipRef& oneShot, float volumeScale) {
    if (!oneShot) return;
    double now = Time::unscaledTime;
    // Forgets finished shots, so the list does not grow with every play.
    std::erase_if(shots_, [&](const Voice& v) { return v.endsAt <= now; });
    shots_.push_back({Audio::start(oneShot, volume * volumeScale, false, true, gameObject().name),
                      now + oneShot->length()});
}

void AudioSource::stop() {
    if (own_) Audio::stop(own_);
    own_ = 0;
    ownEnds_ = 0;
    for (const Voice& v : shots_) Audio::stop(v.id);
    shots_.clear();
}

bool AudioSource::isPlaying() const {
    return own_ != 0 && Time::unscaledTime < ownEnds_;
}

void AudioSource::setVolume(float v) {
    volume = std::clamp(v, 0.0f, 1.0f);
    // Reaches only the own voice; one-shots already started keep their volume.
    if (isPlaying()) Audio::setVoiceVolume(own_, volume);
}

void AudioSource::onEnable() {
    // The flag is never reset here, so enabling the source again does not replay the clip.
    if (playOnAwake && !playedOnAwake_) {
        playedOnAwake_ = true;
        play();
    }
}

void AudioSource::onDisable() {
    stop();
}

void AudioSource::onDestroy() {
    stop();
}

}  // namespace engine
