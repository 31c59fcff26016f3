#include "platform/render/mixer_audio.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#ifdef WIJK_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

#include "platform/engine/audio.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/settings.hpp"

namespace render {

namespace {

constexpr int kChannels = engine::Audio::kVoices;  // voices at once; a new voice beyond that is dropped

int mixVolume(float volume) {  // a voice's volume with the headroom of the mix, in SDL_mixer's steps
    return static_cast<int>(std::clamp(volume, 0.0f, 1.0f) * engine::Audio::kVoiceGain * MIX_MAX_VOLUME +
                            0.5f);
}

// A clip converted to the device's format, kept while the clip lives.
struct Converted {
    std::weak_ptr<const engine::AudioClip> clip;
    std::vector<Uint8> bytes;
    Mix_Chunk* chunk = nullptr;
    ~Converted() {
        if (chunk) Mix_FreeChunk(chunk);
    }
};

// The device is opened in 32-bit float so that the channels' sum can pass full scale without being
// cut; the mix then goes through the limiter and the master volume (SDL_mixer's post-mix step, on the
// sound thread) before SDL turns it into the device's own format.
class MixerAudio : public engine::AudioBackend {
public:
    MixerAudio() : limiter_(22050) {
        Mix_QuerySpec(&rate_, &format_, &channels_);
        limiter_ = engine::Limiter(rate_);
        Mix_AllocateChannels(kChannels);
        voiceOn_.assign(kChannels, 0);
        if (format_ != AUDIO_F32SYS)
            engine::log::warnf("sound: the mixer runs in format {:#x}, not float: loud moments may clip",
                               format_);
        Mix_SetPostMix(&MixerAudio::postMix, this);
    }
    ~MixerAudio() override {
        Mix_HaltChannel(-1);
        Mix_SetPostMix(nullptr, nullptr);  // waits for the sound thread: no call reaches this afterwards
    }

    static std::atomic<bool>
        limiting;  // false only to show, in a test, what the mix does without the limiter

    void play(std::uint64_t voice, const engine::ClipRef& clip, float volume, bool loop) override {
        Mix_Chunk* chunk = chunkFor(clip);
        if (!chunk) return;
        int ch = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
        if (ch < 0 || ch >= kChannels) return;  // every channel busy
        Mix_Volume(ch, mixVolume(volume));
        voiceOn_[ch] = voice;
    }
    void stop(std::uint64_t voice) override {
        if (int ch = channelOf(voice); ch >= 0) {
            Mix_HaltChannel(ch);
            voiceOn_[ch] = 0;
        }
    }
    void setVolume(std::uint64_t voice, float volume) override {
        if (int ch = channelOf(voice); ch >= 0) Mix_Volume(ch, mixVolume(volume));
    }
    void setMaster(float master) override { master_.store(std::clamp(master, 0.0f, 1.0f)); }

private:
    static void postMix(void* self, Uint8* stream, int len) {
        auto* m = static_cast<MixerAudio*>(self);
        if (m->format_ != AUDIO_F32SYS || m->channels_ <= 0) return;
        auto* x = reinterpret_cast<float*>(stream);
        std::size_t frames =
            static_cast<std::size_t>(len) / sizeof(float) / static_cast<std::size_t>(m->channels_);
        if (limiting) m->limiter_.process(x, frames, m->channels_);
        float master = m->master_.load();
        if (master != 1)
            for (std::size_t i = 0, n = frames * static_cast<std::size_t>(m->channels_); i < n; ++i)
                x[i] *= master;
    }

    int channelOf(std::uint64_t voice) const {
        for (int ch = 0; ch < kChannels; ++ch)
            if (voiceOn_[ch] == voice && Mix_Playing(ch)) return ch;
        return -1;
    }

    Mix_Chunk* chunkFor(const engine::ClipRef& clip) {
        if (!clip || clip->samples.empty()) return nullptr;
        // Clips that are gone (and not playing) are let go.
        for (auto it = cache_.begin(); it != cache_.end();)
            if (it->second->clip.expired() && !playingChunk(it->second->chunk))
                it = cache_.erase(it);
            else
                ++it;
        auto& slot = cache_[clip.get()];
        if (slot && slot->clip.lock() == clip) return slot->chunk;
        slot = std::make_unique<Converted>();
        slot->clip = clip;
        SDL_AudioCVT cvt;
        if (SDL_BuildAudioCVT(&cvt, AUDIO_F32SYS, 1, clip->sampleRate, format_, static_cast<Uint8>(channels_),
                              rate_) < 0) {
            engine::log::warnf("sound: cannot convert \"{}\": {}", clip->name, SDL_GetError());
            return nullptr;
        }
        std::size_t inBytes = clip->samples.size() * sizeof(float);
        slot->bytes.resize(inBytes * std::max(cvt.len_mult, 1));
        SDL_memcpy(slot->bytes.data(), clip->samples.data(), inBytes);
        cvt.buf = slot->bytes.data();
        cvt.len = static_cast<int>(inBytes);
        if (cvt.needed && SDL_ConvertAudio(&cvt) < 0) return nullptr;
        int length = cvt.needed ? cvt.len_cvt : cvt.len;
        slot->chunk = Mix_QuickLoad_RAW(slot->bytes.data(), static_cast<Uint32>(length));
        return slot->chunk;
    }

    bool playingChunk(Mix_Chunk* chunk) const {
        for (int ch = 0; ch < kChannels; ++ch)
            if (Mix_Playing(ch) && Mix_GetChunk(ch) == chunk) return true;
        return false;
    }

    int rate_ = 22050, channels_ = 2;
    Uint16 format_ = AUDIO_F32SYS;
    engine::Limiter limiter_;  // used on the sound thread only
    std::atomic<float> master_{1};
    std::vector<std::uint64_t> voiceOn_;
    std::map<const engine::AudioClip*, std::unique_ptr<Converted>> cache_;
};

#ifdef WIJK_HAVE_ALSA
// ALSA writes every failed probe of a missing sound card straight to stderr (eight lines when the
// machine has none) before SDL moves on; while a session is open they go to the debug log instead,
// and the session says once, in its own words, what it plays into.
void alsaToLog(const char* file, int line, const char* function, int err, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    engine::log::debugf("sound: ALSA {}:{} ({}): {}{}{}", file ? file : "", line, function ? function : "",
                        text, err ? ": " : "", err ? snd_strerror(err) : "");
}
#endif

std::atomic<bool> MixerAudio::limiting{true};

bool openDevice() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    if (Mix_OpenAudio(22050, AUDIO_F32SYS, 2, 1024) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

}  // namespace

MixerSession::MixerSession() {
#ifdef WIJK_HAVE_ALSA
    snd_lib_error_set_handler(alsaToLog);
#endif
    if (!openDevice()) {
        engine::log::infof("sound: no sound device ({}); playing into SDL's dummy driver", SDL_GetError());
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        bool opened = openDevice();
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);  // the next session tries the real device again
        if (!opened) {
            engine::log::warnf("sound: cannot open even the dummy driver ({}); the game stays silent",
                               SDL_GetError());
            return;
        }
    }
    open_ = true;
    if (const char* d = SDL_GetCurrentAudioDriver()) driver_ = d;
    engine::Audio::readSettings(engine::Settings::current());  // the player's volume and mute
    engine::Audio::setBackend(std::make_unique<MixerAudio>());
}

void MixerSession::setLimiting(bool on) {
    MixerAudio::limiting = on;
}

MixerSession::~MixerSession() {
    if (open_) {
        engine::Audio::setBackend(nullptr);  // halts the voices and frees the chunks first
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
#ifdef WIJK_HAVE_ALSA
    snd_lib_error_set_handler(nullptr);  // ALSA's own printing again
#endif
}

}  // namespace render
