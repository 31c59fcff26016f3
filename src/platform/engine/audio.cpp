/*
 * Plays clips through an optional backend and notes the plays in one shared record, which fills up
 * even when no backend is set. Plays from sources and from the static service meet in
 * Audio::start(), which hands out the voice id that later stop and volume calls need. An
 * AudioSource keeps the ids of its own voice and of its overlapping shots, and works out from clip
 * lengths when they end, without asking the backend.
 */
#include "platform/engine/audio.hpp"

#include <algorithm>
#include <limits>

#include "platform/engine/engine.hpp"
#include "platform/engine/object.hpp"

namespace engine {

namespace {

struct AudioState {
    std::unique_ptr<AudioBackend> backend;
    float master = 1;
    std::vector<PlayedSound> record;
    std::uint64_t nextVoice = 1;
};

AudioState& state() {
    static AudioState s;
    return s;
}

}  // namespace

void Audio::setBackend(std::unique_ptr<AudioBackend> backend) {
    state().backend = std::move(backend);
}

AudioBackend* Audio::backend() {
    return state().backend.get();
}

void Audio::setVolume(float master) {
    state().master = std::clamp(master, 0.0f, 1.0f);
}

float Audio::volume() {
    return state().master;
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
    // At 20000 entries the oldest 5000 go in one erase, so the shift of the whole vector is rare.
    if (s.record.size() >= Audio::kRecordLimit)
        s.record.erase(s.record.begin(), s.record.begin() + Audio::kRecordLimit / 4);
    s.record.push_back(
        {clip->name, std::string(source), volume, loop, oneShot, Time::frameCount, Time::time});
    std::uint64_t id = s.nextVoice++;
    if (s.backend) s.backend->play(id, clip, volume * s.master, loop);
    return id;
}

void Audio::stop(std::uint64_t voice) {
    if (voice && state().backend) state().backend->stop(voice);
}

void Audio::setVoiceVolume(std::uint64_t voice, float volume) {
    if (voice && state().backend)
        state().backend->setVolume(voice, std::clamp(volume, 0.0f, 1.0f) * state().master);
}

// ---- AudioSource ----

void AudioSource::play() {
    if (!clip) return;
    if (own_) Audio::stop(own_);
    own_ = Audio::start(clip, volume, loop, false, gameObject().name);
    // Counted in real time, so the time scale does not move the end: 44100 samples at 22050 per
    // second, started at 10 s, end at 12 s.
    ownEnds_ = loop ? std::numeric_limits<double>::infinity() : Time::unscaledTime + clip->length();
}

void AudioSource::playOneShot(const ClipRef& oneShot, float volumeScale) {
    if (!oneShot) return;
    double now = Time::unscaledTime;
    // Without this the list of finished shots would grow until stop().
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
    if (isPlaying()) Audio::setVoiceVolume(own_, volume);
}

void AudioSource::onEnable() {
    if (playOnAwake && !playedOnAwake_) {
        // Stays set through a disable, so showing the object again does not replay the clip.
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
