#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <thread>
#include <vector>

#include "platform/engine/audio.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/settings.hpp"
#include "platform/engine/sound_synth.hpp"
#include "platform/render/mixer_audio.hpp"
#include "support/process.hpp"

using namespace engine;

TEST(MixerTest, should_fall_back_to_the_dummy_driver_when_no_sound_device_opens_and_keep_the_record) {
    setenv("SDL_AUDIODRIVER", "no-such-sound-device", 1);
    Engine engine;
    // The record is shared by the whole process, so plays from earlier tests must go first.
    Audio::clearRecord();
    {
        render::MixerSession sound;
        unsetenv("SDL_AUDIODRIVER");
        ASSERT_TRUE(sound.isOpen());
        EXPECT_EQ(sound.driver(), "dummy");
        ASSERT_NE(Audio::backend(), nullptr);
        auto& s = createObject("unit").addComponent<AudioSource>();
        s.clip = synth::gunshot();
        s.loop = true;
        s.play();
        s.playOneShot(synth::thud());
        // Ten steps are a sixth of a second of game time. The looping clip still counts as one
        // play in the record below.
        for (int i = 0; i < 10; ++i) engine.step(1.0f / 60);
        s.stop();
        // The source goes while the session is still open; the click after it needs no source at
        // all.
        destroy(&s.gameObject());
        Audio::playOneShot(synth::click());
    }
    EXPECT_EQ(Audio::backend(), nullptr) << "silence again once the session ends";
    EXPECT_EQ(Audio::playCount("shot-0"), 1u);
    EXPECT_EQ(Audio::playCount("thud"), 1u);
    EXPECT_EQ(Audio::playCount("click"), 1u);
}

namespace {

// What SDL's "disk" driver wrote while `play` ran in a session on it: the device's samples, 32-bit float
// stereo, at least `seconds` of them (waited for, bounded: the driver plays in real time). Empty when
// this SDL has no disk driver.
std::vector<float> throughDisk(const std::function<void()>& play, float seconds = 0.45f) {
    testsupport::TempDir dir;
    std::string file = dir.path() + "/out.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    {
        render::MixerSession sound;
        unsetenv("SDL_AUDIODRIVER");
        if (!sound.isOpen() || sound.driver() != "disk") {
            unsetenv("SDL_DISKAUDIOFILE");
            return {};
        }
        play();
        const auto bytes = static_cast<std::uintmax_t>(seconds * 22050 * 2 * sizeof(float));
        for (int i = 0; i < 300; ++i) {
            std::error_code ec;
            if (std::filesystem::file_size(file, ec) >= bytes && !ec) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    unsetenv("SDL_DISKAUDIOFILE");
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

float peakOf(const std::vector<float>& samples) {
    float peak = 0;
    for (float s : samples) peak = std::max(peak, std::fabs(s));
    return peak;
}

// Four attackers landing together with a volley of shots: far beyond full scale when simply summed.
void burst() {
    for (int i = 0; i < 4; ++i) {
        Audio::playOneShot(synth::thud());
        Audio::playOneShot(synth::bark(i));
        Audio::playOneShot(synth::gunshot(i));
    }
}

}  // namespace

// The device gets what the mixer plays: the limiter holds a burst under full scale (and without it the
// burst passes it: the float mix does not cut it by itself), the volume and the mute come from the
// profile's settings.
TEST(MixerTest, should_send_the_mix_to_the_device_under_full_scale_at_the_players_volume) {
    Engine engine;
    struct Case {
        const char* what;
        std::function<void()> play;
        bool limiting = true;
        std::optional<float> volume;
        std::optional<int> muted;
        float low, high;  // the peak the device gets
    } cases[] = {
        {"a burst", burst, true, {}, {}, 0.7f, 0.98f + 1e-6f},
        {"a burst without the limiter", burst, false, {}, {}, 1.5f, 100.0f},
        {"a coin at half volume",
         [] { Audio::playOneShot(synth::coin()); },
         true,
         0.5f,
         {},
         0.9f * Audio::kVoiceGain * 0.5f - 0.02f,
         0.9f * Audio::kVoiceGain * 0.5f + 0.02f},
        {"a burst, muted", burst, true, {}, 1, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings store("");
        if (c.volume) store.setFloat(Audio::kVolumeKey, *c.volume);
        if (c.muted) store.setInt(Audio::kMutedKey, *c.muted);
        Settings::setCurrent(&store);
        render::MixerSession::setLimiting(c.limiting);
        std::vector<float> out = throughDisk(c.play);
        render::MixerSession::setLimiting(true);
        Settings::setCurrent(nullptr);
        if (out.empty()) GTEST_SKIP() << "this SDL has no disk driver";
        ASSERT_GE(out.size(), 22050u * 2 * 4 / 10) << "0.4 s of stereo: longer than any clip played";
        EXPECT_GE(peakOf(out), c.low);
        EXPECT_LE(peakOf(out), c.high);
    }
    Audio::setVolume(1);
    Audio::setMuted(false);
}
