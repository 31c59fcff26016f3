/*
 * Checks the sound layer from three sides: the record that Audio keeps of its plays, the calls a
 * fake device receives, and the samples of the synthesised clips themselves. Audio is static and
 * shared between tests, so the fixture clears the record before each one and puts back the missing
 * device and full volume afterwards. Stepping the engine supplies the frame numbers in the record
 * and the real time by which a playing source ends.
 */
#include "platform/engine/audio.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/sound_synth.hpp"

using namespace engine;

namespace {

// Records what the engine asks a sound device to do.
// Voices are numbered from 1 in the order this device first hears of them.
struct FakeDevice : AudioBackend {
    std::vector<std::string>* calls;
    std::uint64_t first = 0;
    explicit FakeDevice(std::vector<std::string>* c) : calls(c) {}
    std::string id(std::uint64_t voice) {
        // Zero means that no voice has been heard of yet. Counting from the first one keeps the
        // expected strings independent of voices used up by earlier tests: 41 becomes 1 and 43
        // becomes 3.
        if (!first) first = voice;
        return std::to_string(voice - first + 1);
    }
    void play(std::uint64_t voice, const ClipRef& clip, float volume, bool loop) override {
        // Four characters keep two decimals: 0.5 prints as 0.500000 and is cut to 0.50.
        calls->push_back("play " + id(voice) + " " + clip->name + " " + std::to_string(volume).substr(0, 4) +
                         (loop ? " loop" : ""));
    }
    void stop(std::uint64_t voice) override { calls->push_back("stop " + id(voice)); }
    void setVolume(std::uint64_t voice, float v) override {
        calls->push_back("volume " + id(voice) + " " + std::to_string(v).substr(0, 4));
    }
};

struct AudioTest : ::testing::Test {
    Engine engine;
    void SetUp() override { Audio::clearRecord(); }
    void TearDown() override {
        Audio::setBackend(nullptr);
        Audio::setVolume(1);
    }
    AudioSource& source(const char* name = "unit") { return createObject(name).addComponent<AudioSource>(); }
};

}  // namespace

TEST_F(AudioTest, should_keep_a_record_of_every_play_while_headless_and_silent) {
    AudioSource& s = source("colt");
    s.clip = synth::thud();
    // Moves on to frame 1, so that the frame numbers expected below are not all zero.
    engine.step(1.0f / 60);
    s.play();
    s.playOneShot(synth::gunshot(1), 0.5f);
    engine.step(1.0f / 60);
    Audio::playOneShot(synth::click());

    const auto& r = Audio::record();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].clip, "thud");
    EXPECT_EQ(r[0].source, "colt");
    EXPECT_FALSE(r[0].oneShot);
    EXPECT_EQ(r[0].frame, 1u);
    EXPECT_EQ(r[1].clip, "shot-1");
    EXPECT_TRUE(r[1].oneShot);
    EXPECT_FLOAT_EQ(r[1].volume, 0.5f);
    EXPECT_EQ(r[2].clip, "click");
    // Played through Audio itself and not through a source, so there is no object name to record.
    EXPECT_EQ(r[2].source, "");
    EXPECT_EQ(r[2].frame, 2u);
    EXPECT_EQ(Audio::playCount("thud"), 1u);
    EXPECT_EQ(Audio::playCount("coin"), 0u);
    Audio::clearRecord();
    EXPECT_TRUE(Audio::record().empty());
}

TEST_F(AudioTest, should_play_for_the_clips_length_in_real_time_or_until_stopped_when_looping) {
    AudioSource& s = source();
    s.clip = synth::thud();  // 0.3 s
    s.play();
    EXPECT_TRUE(s.isPlaying());
    Time::timeScale = 0;  // sound runs on real time
    // 17 frames are 0.283 s, just short of the 0.3 s clip; the two below make 0.317 s. Frame 18
    // would land on the end itself, where rounding decides.
    for (int i = 0; i < 17; ++i) engine.step(1.0f / 60);
    EXPECT_TRUE(s.isPlaying());
    for (int i = 0; i < 2; ++i) engine.step(1.0f / 60);
    EXPECT_FALSE(s.isPlaying());

    s.loop = true;
    s.play();
    // Two seconds, more than six lengths of the clip, so only looping can keep it playing.
    for (int i = 0; i < 120; ++i) engine.step(1.0f / 60);
    EXPECT_TRUE(s.isPlaying());
    s.gameObject().setActive(false);  // hidden: stops
    EXPECT_FALSE(s.isPlaying());
}

TEST_F(AudioTest, should_drive_the_device_with_voices_at_the_master_volume_and_stop_them_all) {
    std::vector<std::string> calls;
    Audio::setBackend(std::make_unique<FakeDevice>(&calls));
    Audio::setVolume(0.5f);
    AudioSource& s = source();
    s.clip = synth::coin();
    s.play();
    s.playOneShot(synth::bark(2));
    // Reaches only the source's own voice, at 0.8 * 0.5 = 0.40. The one-shot already sounding as
    // voice 2 gets no volume call.
    s.setVolume(0.8f);
    s.play();  // restarts the own voice
    // Ends the source's own voice 3 first and then its one-shot 2, so a stopped source leaves
    // nothing sounding.
    s.stop();
    std::vector<std::string> expected{"play 1 coin 0.50",
                                      "play 2 bark-2 0.50",
                                      "volume 1 0.40",
                                      "stop 1",
                                      "play 3 coin 0.40",
                                      "stop 3",
                                      "stop 2"};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(Audio::record().size(), 3u) << "the record is kept with a device too";
}

TEST_F(AudioTest, should_synthesise_each_sound_once_with_its_name_length_and_a_clean_signal) {
    // Variant numbers wrap round: gunshot 5 of three variants is shot-2, and bark -1 of four is
    // bark-3, so a negative number must not give a negative index.
    struct Case {
        ClipRef clip;
        const char* name;
        float seconds;
    } cases[] = {{synth::gunshot(0), "shot-0", 0.35f}, {synth::gunshot(5), "shot-2", 0.35f},
                 {synth::batSwing(1), "bat-1", 0.4f},  {synth::thud(), "thud", 0.3f},
                 {synth::bark(3), "bark-3", 0.3f},     {synth::bark(-1), "bark-3", 0.3f},
                 {synth::coin(), "coin", 0.35f},       {synth::click(), "click", 0.03f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.clip->name, c.name);
        EXPECT_NEAR(c.clip->length(), c.seconds, 1e-3f);
        float peak = 0, energy = 0;
        for (float s : c.clip->samples) {
            ASSERT_TRUE(std::isfinite(s));
            peak = std::max(peak, std::fabs(s));
            energy += s * s;
        }
        EXPECT_NEAR(peak, 0.9f, 0.05f);
        // This is the mean square. A single sample of 0.9 among 10,000 would pass the peak check
        // but gives only 0.000081 here.
        EXPECT_GT(energy / c.clip->samples.size(), 1e-3f) << "audible, not a lone spike";
        EXPECT_LT(std::fabs(c.clip->samples.front()) + std::fabs(c.clip->samples.back()), 1e-3f)
            << "no click at the ends";
    }
    // Compares the references, so asking for variant 3 must return the very clip made for variant
    // 0. The next line compares samples, so variants must differ in sound and not just in name.
    EXPECT_EQ(synth::gunshot(0), synth::gunshot(3)) << "made once and kept";
    EXPECT_NE(synth::gunshot(0)->samples, synth::gunshot(1)->samples);
}

TEST_F(AudioTest, should_keep_only_the_latest_plays_of_a_long_session) {
    for (std::size_t i = 0; i < Audio::kRecordLimit + 10; ++i) Audio::playOneShot(synth::click());
    Audio::playOneShot(synth::coin());
    // The range between half the limit and the limit lets old plays be dropped in batches, as long
    // as the newest is kept.
    EXPECT_LE(Audio::record().size(), Audio::kRecordLimit);
    EXPECT_GE(Audio::record().size(), Audio::kRecordLimit / 2);
    EXPECT_EQ(Audio::record().back().clip, "coin");
}

TEST_F(AudioTest, should_pitch_the_coin_at_its_two_notes_and_keep_the_thud_low) {
    // Frequency from zero crossings over a stretch of the clip.
    auto pitch = [](const AudioClip& c, float from, float to) {
        // A wave crosses zero twice per cycle, hence the halving. At 988 Hz a 0.05 s stretch has
        // about 99 crossings: 99 / 2 / 0.05 = 990. One crossing more or less shifts that by 10 Hz,
        // well within the margin of 40. The stretch must end within the clip, because samples are
        // read without a bounds check.
        int a = static_cast<int>(from * c.sampleRate), b = static_cast<int>(to * c.sampleRate), crossings = 0;
        for (int i = a + 1; i < b; ++i) crossings += (c.samples[i - 1] < 0) != (c.samples[i] < 0);
        return crossings / 2.0f / (to - from);
    };
    ClipRef coin = synth::coin(), thud = synth::thud();
    // Each stretch lies within one note. One that spanned the change between 0.06 and 0.10 s would
    // mix both pitches.
    EXPECT_NEAR(pitch(*coin, 0.01f, 0.06f), 988, 40);   // B5
    EXPECT_NEAR(pitch(*coin, 0.10f, 0.30f), 1319, 40);  // E6
    EXPECT_LT(pitch(*thud, 0.0f, 0.1f), 400);
}
