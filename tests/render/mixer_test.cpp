#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/engine/audio.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/sound_synth.hpp"
#include "platform/render/mixer_audio.hpp"

using namespace engine;

TEST(MixerTest, should_fall_back_to_the_dummy_driver_when_no_sound_device_opens_and_keep_the_record) {
    setenv("SDL_AUDIODRIVER", "no-such-sound-device", 1);
    Engine engine;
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
        for (int i = 0; i < 10; ++i) engine.step(1.0f / 60);
        s.stop();
        destroy(&s.gameObject());
        Audio::playOneShot(synth::click());
    }
    EXPECT_EQ(Audio::backend(), nullptr) << "silence again once the session ends";
    EXPECT_EQ(Audio::playCount("shot-0"), 1u);
    EXPECT_EQ(Audio::playCount("thud"), 1u);
    EXPECT_EQ(Audio::playCount("click"), 1u);
}
