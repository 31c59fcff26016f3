/*
 * Checks that sounds played through the engine reach an SDL audio device, and that play counts are
 * kept even without a real one. A MixerSession installs itself as the Audio backend for as long as
 * it lives, and sources play through it while the engine steps. SDL picks its driver from the
 * environment when the session opens, so each test sets the variable before that and clears it
 * straight after.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/engine/audio.hpp"
#include "platform/engine/engine.hpp"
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

// SDL's "disk" driver writes what the mixer plays into a file: the clip must come out there, loud.
TEST(MixerTest, should_send_a_played_clip_to_the_device_in_its_format) {
    testsupport::TempDir dir;
    std::string file = dir.path() + "/out.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    Engine engine;
    {
        render::MixerSession sound;
        unsetenv("SDL_AUDIODRIVER");
        ASSERT_TRUE(sound.isOpen());
        if (sound.driver() != "disk") GTEST_SKIP() << "this SDL has no disk driver";
        auto& s = createObject("unit").addComponent<AudioSource>();
        s.clip = synth::coin();
        s.play();
        // The disk driver plays in real time: wait (bounded) until the clip has gone through.
        for (int i = 0; i < 100 && s.isPlaying(); ++i) {
            // At most 100 waits of 20 ms, about two seconds, in case the clip never ends.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            engine.step(0.02f);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    unsetenv("SDL_DISKAUDIOFILE");
    // Read only after the session has closed, when the device has finished with the file.
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 1000u);
    // 16-bit stereo at the mixer's format: the peak is near 0.9 of full scale.
    int peak = 0;
    // Two bytes make one sample; the i + 1 test skips an odd last byte, and memcpy avoids a
    // misaligned read.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        int16_t v;
        std::memcpy(&v, &bytes[i], 2);
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    }
    EXPECT_GT(peak, 32767 * 0.6);
}
