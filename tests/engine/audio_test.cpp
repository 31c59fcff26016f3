/*
 * Tests the engine's sound from three sides: the record of plays, the calls made to a sound
 * device, and the samples that come out of the synthesiser, the mix and the limiter. Most tests
 * play clips through an AudioSource or through Audio directly and then read the record, which is
 * kept with or without a device. Audio::mixDown turns that record into samples, so loudness can be
 * measured without hardware. Record, volume, mute and device are static state shared by all tests,
 * which is why the fixture clears or restores them around each one.
 */
#include "platform/engine/audio.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/settings.hpp"
#include "platform/engine/sound_synth.hpp"
#include "support/process.hpp"

using namespace engine;

namespace {

// Records what the engine asks a sound device to do.
// Voices are numbered from 1 in the order this device first hears of them.
struct FakeDevice : AudioBackend {
    // Not owned: the list belongs to the test, while the device is handed over to Audio.
    std::vector<std::string>* calls;
    std::uint64_t first = 0;
    explicit FakeDevice(std::vector<std::string>* c) : calls(c) {}
    // Numbers are relative to the first voice seen, since the engine's own numbers may start
    // anywhere; 0 in first means none has been seen yet. If the first voice is 41, then 41 becomes
    // 1 and 43 becomes 3.
    std::string id(std::uint64_t voice) {
        if (!first) first = voice;
        return std::to_string(voice - first + 1);
    }
    void play(std::uint64_t voice, const ClipRef& clip, float volume, bool loop) override {
        // Cutting to four characters gives two decimals for values below 10: 0.8 is "0.800000" and
        // is logged as "0.80".
        calls->push_back("play " + id(voice) + " " + clip->name + " " + std::to_string(volume).substr(0, 4) +
                         (loop ? " loop" : ""));
    }
    void stop(std::uint64_t voice) override { calls->push_back("stop " + id(voice)); }
    void setVolume(std::uint64_t voice, float v) override {
        calls->push_back("volume " + id(voice) + " " + std::to_string(v).substr(0, 4));
    }
    void setMaster(float v) override { calls->push_back("master " + std::to_string(v).substr(0, 4)); }
};

struct AudioTest : ::testing::Test {
    Engine engine;
    void SetUp() override { Audio::clearRecord(); }
    void TearDown() override {
        // The device goes first. Its list was local to the test body and is gone by now, so a
        // change of volume or mute must no longer reach it.
        Audio::setBackend(nullptr);
        Audio::setVolume(1);
        Audio::setMuted(false);
    }
    AudioSource& source(const char* name = "unit") { return createObject(name).addComponent<AudioSource>(); }
};

}  // namespace

// Each entry carries the frame it was played in: two plays after the first step have frame 1, the
// click after the second has frame 2. A play through Audio itself has no object, so its source is
// empty.
TEST_F(AudioTest, should_keep_a_record_of_every_play_while_headless_and_silent) {
    AudioSource& s = source("colt");
    s.clip = synth::thud();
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
    // 17 steps are 0.283 s, just short of the clip's 0.3 s; two more make 0.317 s and end it,
    // although the game's time stands still.
    for (int i = 0; i < 17; ++i) engine.step(1.0f / 60);
    EXPECT_TRUE(s.isPlaying());
    for (int i = 0; i < 2; ++i) engine.step(1.0f / 60);
    EXPECT_FALSE(s.isPlaying());

    s.loop = true;
    s.play();
    // Two seconds, more than six lengths of the clip, so only the loop can keep it playing.
    for (int i = 0; i < 120; ++i) engine.step(1.0f / 60);
    EXPECT_TRUE(s.isPlaying());
    s.gameObject().setActive(false);  // hidden: stops
    EXPECT_FALSE(s.isPlaying());
}

// A source has one voice of its own for play() and a further one for each one-shot. Changing its
// volume reaches only its own voice, a second play() stops that voice and starts a new one, and
// stop() ends the own voice and then the one-shots.
TEST_F(AudioTest, should_drive_the_device_with_voices_and_the_master_volume_and_stop_them_all) {
    std::vector<std::string> calls;
    Audio::setBackend(std::make_unique<FakeDevice>(&calls));
    Audio::setVolume(0.5f);
    AudioSource& s = source();
    s.clip = synth::coin();
    s.play();
    s.playOneShot(synth::bark(2));
    s.setVolume(0.8f);
    s.play();               // restarts the own voice
    // Muting sends a master of 0 and leaves the voices running; unmuting brings back the 0.5 set
    // earlier, so the volume survives the mute.
    Audio::setMuted(true);  // the whole mix, what plays now included
    Audio::setMuted(false);
    s.stop();
    // The master first when the device is installed, then each change of it.
    std::vector<std::string> expected{
        "master 1.00", "master 0.50",      "play 1 coin 1.00", "play 2 bark-2 1.00", "volume 1 0.80",
        "stop 1",      "play 3 coin 0.80", "master 0.00",      "master 0.50",        "stop 3",
        "stop 2"};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(Audio::record().size(), 3u) << "the record is kept with a device too";
}

TEST_F(AudioTest, should_synthesise_each_sound_once_with_its_name_length_and_a_clean_signal) {
    struct Case {
        // Variant numbers wrap: there are three gunshots, so 5 gives shot-2, and a bark of -1
        // wraps round to bark-3 instead of failing.
        ClipRef clip;
        const char* name;
        float seconds;
    } cases[] = {{synth::gunshot(0), "shot-0", 0.35f},  {synth::gunshot(5), "shot-2", 0.35f},
                 {synth::batSwing(1), "bat-1", 0.4f},   {synth::thud(), "thud", 0.3f},
                 {synth::bark(3), "bark-3", 0.3f},      {synth::bark(-1), "bark-3", 0.3f},
                 {synth::coin(), "coin", 0.35f},        {synth::click(), "click", 0.03f},
                 {synth::page(), "page", 0.22f},        {synth::mapTap(), "map-tap", 0.12f},
                 {synth::zoom(true), "zoom-in", 0.08f}, {synth::zoom(false), "zoom-out", 0.08f},
                 {synth::turn(), "turn", 0.05f}};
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
        // The mean square is tested next to the peak, because a single loud sample in a silent
        // clip would reach 0.9 as well.
        EXPECT_GT(energy / c.clip->samples.size(), 1e-3f) << "audible, not a lone spike";
        EXPECT_LT(std::fabs(c.clip->samples.front()) + std::fabs(c.clip->samples.back()), 1e-3f)
            << "no click at the ends";
    }
    // ClipRef is a shared pointer, so this compares identity: both calls must return the same
    // object, not merely equal samples.
    EXPECT_EQ(synth::gunshot(0), synth::gunshot(3)) << "made once and kept";
    EXPECT_NE(synth::gunshot(0)->samples, synth::gunshot(1)->samples);
}

TEST_F(AudioTest, should_keep_only_the_latest_plays_of_a_long_session) {
    for (std::size_t i = 0; i < Audio::kRecordLimit + 10; ++i) Audio::playOneShot(synth::click());
    Audio::playOneShot(synth::coin());
    // The two bounds leave open how many old entries are dropped at a time, as long as at least
    // half the limit remains and the newest is among them.
    EXPECT_LE(Audio::record().size(), Audio::kRecordLimit);
    EXPECT_GE(Audio::record().size(), Audio::kRecordLimit / 2);
    EXPECT_EQ(Audio::record().back().clip, "coin");
}

TEST_F(AudioTest, should_pitch_the_coin_at_its_two_notes_and_keep_the_thud_low) {
    // Frequency from zero crossings over a stretch of the clip.
    auto pitch = [](const AudioClip& c, float from, float to) {
        int a = static_cast<int>(from * c.sampleRate), b = static_cast<int>(to * c.sampleRate), crossings = 0;
        // A wave crosses zero twice per period, hence the division by 2. Over 0.05 s one crossing
        // counts for 10 Hz, so the tolerance of 40 on the first note allows about four miscounted
        // crossings.
        for (int i = a + 1; i < b; ++i) crossings += (c.samples[i - 1] < 0) != (c.samples[i] < 0);
        return crossings / 2.0f / (to - from);
    };
    ClipRef coin = synth::coin(), thud = synth::thud();
    EXPECT_NEAR(pitch(*coin, 0.01f, 0.06f), 988, 40);   // B5
    EXPECT_NEAR(pitch(*coin, 0.10f, 0.30f), 1319, 40);  // E6
    EXPECT_LT(pitch(*thud, 0.0f, 0.1f), 400);
}

namespace {

// A battle's worst moment: every shooter and batter on the field going off within a second, each as
// loud as a clip can be, the way the battle plays them (an overlapping voice per shot).
void playBurst(Engine& engine) {
    std::vector<AudioSource*> units;
    for (int i = 0; i < 12; ++i)
        units.push_back(&createObject("unit" + std::to_string(i)).addComponent<AudioSource>());
    for (int frame = 0; frame < 90; ++frame) {
        if (frame == 0)  // four attackers land together
            for (int i = 0; i < 4; ++i) {
                units[i]->playOneShot(synth::thud());
                units[i]->playOneShot(synth::bark(i));
            }
        // Each unit fires in its own frame of every 30, so the shots are staggered but overlap.
        // Over 90 frames that makes 12 * 3 = 36 plays, and the 8 of the landing bring the record
        // to 44.
        for (int i = 0; i < 12; ++i)
            if (frame % 30 == i) units[i]->playOneShot(i % 3 == 2 ? synth::batSwing(i) : synth::gunshot(i));
        engine.step(1.0f / 60);
    }
}

float peakOf(const std::vector<float>& mix) {
    float peak = 0;
    for (float s : mix) peak = std::max(peak, std::fabs(s));
    return peak;
}

}  // namespace

// The same record is mixed with and without headroom, so any difference in peak comes from the
// mixing alone.
TEST_F(AudioTest, should_keep_a_burst_of_overlapping_shots_under_full_scale_which_the_plain_sum_passes) {
    playBurst(engine);
    ASSERT_EQ(Audio::record().size(), 44u);
    MixOptions plain;
    plain.headroom = false;
    std::vector<float> summed = Audio::mixDown(Audio::record(), plain);
    EXPECT_GT(peakOf(summed), 1.1f) << "the plain sum clips: " << peakOf(summed);
    EXPECT_GE(Audio::clippedSeconds(summed, plain.sampleRate), 1);

    std::vector<float> mixed = Audio::mixDown(Audio::record());
    EXPECT_LT(peakOf(mixed), 1.0f);
    EXPECT_GT(peakOf(mixed), 0.7f) << "held under full scale, not turned down to a whisper";
    // 22050 has to equal the default sample rate of MixOptions, since both this check and the
    // length below turn samples into seconds with it.
    EXPECT_EQ(Audio::clippedSeconds(mixed, 22050), 0);
    EXPECT_NEAR(mixed.size() / 22050.0f, 71 / 60.0f + 0.4f, 0.01f)
        << "from the first play to the end of the last to end, a swing at frame 71";

    MixOptions quiet;
    quiet.master = 0.5f;
    // Half the master must give half the peak. Were it applied ahead of a limiter at work, the
    // quieter input would be held down less and come out above half.
    EXPECT_NEAR(peakOf(Audio::mixDown(Audio::record(), quiet)), peakOf(mixed) * 0.5f, 1e-4f);
}

TEST_F(AudioTest, should_leave_a_lone_sound_as_it_is_and_mix_a_voice_over_the_limit_not_at_all) {
    Audio::playOneShot(synth::gunshot(0));
    std::vector<float> lone = Audio::mixDown(Audio::record());
    const ClipRef shot = synth::gunshot(0);
    ASSERT_GE(lone.size(), shot->samples.size());
    // The same index means the same moment in both, because the mix begins with the first play.
    // The fixed kVoiceGain is the only change allowed to a lone sound.
    for (std::size_t i = 0; i < shot->samples.size(); i += 97)
        ASSERT_NEAR(lone[i], shot->samples[i] * Audio::kVoiceGain, 1e-5f) << "at sample " << i;

    // Every voice busy: the mixer drops a new one, and so does the mix of the record.
    Audio::clearRecord();
    // All plays fall in the same frame, so they compete for voices at once. Each adds about 0.009
    // to the peak, so even one voice too many would break the tolerance of 0.001.
    for (int i = 0; i < Audio::kVoices + 5; ++i) Audio::playOneShot(synth::coin(), 0.01f);
    MixOptions plain;
    plain.headroom = false;
    EXPECT_NEAR(peakOf(Audio::mixDown(Audio::record(), plain)), Audio::kVoices * 0.01f * 0.9f, 1e-3f);
    EXPECT_TRUE(Audio::mixDown({}).empty());
}

TEST_F(AudioTest, should_limit_a_loud_stretch_below_the_ceiling_and_recover_after_it) {
    const int rate = 22050;
    std::vector<float> x;
    for (int i = 0; i < rate; ++i) {  // quiet, then four times full scale for 0.2 s, then quiet again
        float a = i >= rate / 5 && i < 2 * rate / 5 ? 4.0f : 0.5f;
        x.push_back(a * std::sin(2 * 3.14159265f * 440 * i / rate));
    }
    // The limiter works in place, so the input is copied for the comparison below.
    std::vector<float> in = x;
    Limiter limiter(rate);
    limiter.process(x.data(), x.size(), 1);
    EXPECT_LE(peakOf(x), 0.98f + 1e-6f);
    // Equality sample by sample also rules out a delay, or a gain that drops before the loud
    // stretch begins.
    for (int i = 0; i < rate / 5; ++i) ASSERT_FLOAT_EQ(x[i], in[i]) << "under the threshold it passes";
    EXPECT_GT(peakOf({x.begin() + rate / 5, x.begin() + 2 * rate / 5}), 0.9f);
    EXPECT_NEAR(limiter.gain(), 1.0f, 1e-3f) << "0.6 s later the gain is back";

    // Stereo: both sides of a frame share the gain.
    float frame[2] = {3.0f, 0.3f};
    Limiter two(rate);
    // The count is in frames, not samples: one frame of two channels here. Limited separately, the
    // right side would stay at 0.3 and the ratio would be at least 0.306 instead of 0.1.
    two.process(frame, 1, 2);
    EXPECT_LE(frame[0], 0.98f + 1e-6f);
    EXPECT_NEAR(frame[1] / frame[0], 0.1f, 1e-5f);
}

TEST_F(AudioTest, should_read_the_volume_and_mute_from_the_settings_and_keep_them_there) {
    struct Case {
        std::optional<float> volume;
        std::optional<int> muted;
        float expectVolume;
        bool expectMuted;
    } cases[] = {{{}, {}, 1.0f, false},  // a new profile: full volume, heard
                 {0.4f, 1, 0.4f, true},
                 {7.0f, 0, 1.0f, false},  // out of range: held to 0..1
                 {-2.0f, 0, 0.0f, false}};
    for (const Case& c : cases) {
        Settings store("");
        if (c.volume) store.setFloat(Audio::kVolumeKey, *c.volume);
        if (c.muted) store.setInt(Audio::kMutedKey, *c.muted);
        // Both are first set to something other than the expected result, so a readSettings that
        // did nothing would fail, also in the case where the store is empty and the defaults must
        // apply.
        Audio::setVolume(0.9f);
        Audio::setMuted(!c.expectMuted);
        Audio::readSettings(store);
        EXPECT_FLOAT_EQ(Audio::volume(), c.expectVolume);
        EXPECT_EQ(Audio::muted(), c.expectMuted);
    }

    testsupport::TempDir dir;
    auto file = std::filesystem::path(dir.path()) / "settings.sqlite";
    {
        Settings store(file);
        Audio::setVolume(0.25f);
        Audio::setMuted(true);
        Audio::keepSettings(store);
        store.save();
    }
    // Changed once the first store is closed, so 0.25 and muted can only come back from the file.
    Audio::setVolume(1);
    Audio::setMuted(false);
    Settings reopened(file);
    Audio::readSettings(reopened);
    EXPECT_FLOAT_EQ(Audio::volume(), 0.25f);
    EXPECT_TRUE(Audio::muted());
}
