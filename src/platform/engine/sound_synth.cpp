/*
 * Computes short sound effects sample by sample from noise, oscillators and small filters. Each
 * public function sets up its filters and phase, then passes a name, length, seed and sample
 * lambda to the shared builder, which runs the lambda once per sample, fades and levels the
 * result, and stores it by name. The lambdas carry filter memory and phase from one sample to the
 * next, so they depend on being called in time order. Fixed seeds make the noise repeat exactly.
 */
#include "platform/engine/sound_synth.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "platform/engine/math.hpp"
#include "platform/engine/random.hpp"

namespace engine::synth {

namespace {

constexpr int kRate = 22050;
constexpr float kTau = 2 * mathf::kPi;

// Makes a clip of `seconds` from a sample function f(t, noise) and scales it to a 0.9 peak.
ClipRef make(const std::string& name, float seconds, std::uint64_t seed,
             const std::function<float(float t, Random& noise)>& f) {
    // The name alone is the key: on a repeat call, length, seed and function are ignored and the
    // stored clip comes back. Sounds that differ therefore need different names.
    static std::map<std::string, ClipRef> made;
    if (auto it = made.find(name); it != made.end()) return it->second;
    auto clip = std::make_shared<AudioClip>();
    clip->name = name;
    clip->sampleRate = kRate;
    Random noise(seed);
    // The fraction is dropped: 0.03 s at 22050 Hz is 661.5, giving 661 samples.
    int n = static_cast<int>(seconds * kRate);
    clip->samples.resize(n);
    for (int i = 0; i < n; ++i) clip->samples[i] = f(static_cast<float>(i) / kRate, noise);
    // Fades at both ends (2 ms, 0.5 ms in) so nothing clicks; then scaled to the peak.
    int fadeOut = std::min(n / 2, kRate / 500), fadeIn = std::min(n / 2, kRate / 2000);
    // Counts back from the end, so the last sample becomes 0 and the 44th from the end keeps
    // 43/44. Capping at n / 2 stops the two fades overlapping, and for n below 2 neither loop
    // runs, so nothing divides by zero.
    for (int i = 0; i < fadeOut; ++i) clip->samples[n - 1 - i] *= static_cast<float>(i) / fadeOut;
    for (int i = 0; i < fadeIn; ++i) clip->samples[i] *= static_cast<float>(i) / fadeIn;
    float peak = 0;
    for (float s : clip->samples) peak = std::max(peak, std::fabs(s));
    // An all-zero clip has no peak to divide by and stays silent. Measuring after the fades makes
    // the final peak 0.9 even if they cut the loudest sample.
    if (peak > 0)
        for (float& s : clip->samples) s *= 0.9f / peak;
    made[name] = clip;
    return clip;
}

float white(Random& r) {
    return r.value() * 2 - 1;
}

// One-pole low-pass filter; cutoff in Hz.
struct LowPass {
    float a, y = 0;
    // The share of the gap to the input closed at each sample: about 0.08 for a 300 Hz cutoff,
    // nearer 1 for higher ones.
    explicit LowPass(float cutoff) : a(1 - std::exp(-kTau * cutoff / kRate)) {}
    float operator()(float x) { return y += a * (x - y); }
};

// Resonant band-pass (two-pole), for vowel formants and the knock of wood.
struct BandPass {
    float b0 = 0, a1 = 0, a2 = 0, y1 = 0, y2 = 0;
    BandPass(float centre, float width) { tune(centre, width); }
    void tune(float centre, float width) {  // keeps what rings in the filter
        // Pole radius, below 1 for a positive width, so ringing dies out. A narrow band rings
        // longer: 60 Hz gives about 0.991 per sample, 900 Hz about 0.88.
        float r = std::exp(-mathf::kPi * width / kRate);
        a1 = 2 * r * std::cos(kTau * centre / kRate);
        a2 = -r * r;
        // Narrower bands resonate more strongly, so their input is scaled down more.
        b0 = 1 - r;
    }
    float operator()(float x) {
        float y = b0 * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

int pick(int variant, int count) {
    // In C++ the remainder of a negative number is not positive, hence the added count: variant -1
    // of 3 gives -1, then 2. count must be above zero.
    return ((variant % count) + count) % count;
}

}  // namespace

ClipRef gunshot(int variant) {
    int v = pick(variant, 3);
    float pitch = 1.0f + 0.15f * v;
    LowPass body(1800 * pitch), boomFilter(160);
    float phase = 0;
    return make("shot-" + std::to_string(v), 0.35f, 101 + v, [=](float t, Random& r) mutable {
        float crack = white(r) * std::exp(-t * 60);
        float rumble = body(white(r)) * std::exp(-t * 14);
        // The pitch falls from 160 towards 70 Hz for variant 0. Summing a step per sample keeps
        // the wave continuous while the frequency changes.
        phase += kTau * (70 * pitch + 90 * std::exp(-t * 30)) / kRate;
        float boom = std::sin(phase) * std::exp(-t * 12) + boomFilter(white(r)) * 2 * std::exp(-t * 9);
        return 0.9f * crack + 1.4f * rumble + 0.8f * boom;
    });
}

ClipRef batSwing(int variant) {
    int v = pick(variant, 2);
    float hitAt = 0.22f + 0.03f * v;
    BandPass air(700 + 300 * v, 900), wood(480 + 60 * v, 60), wood2(1150 + 80 * v, 120);
    return make("bat-" + std::to_string(v), 0.4f, 201 + v, [=](float t, Random& r) mutable {
        // The swing rises to the hit, then the knock rings briefly.
        float swing = t < hitAt ? std::pow(t / hitAt, 2.0f) : std::exp(-(t - hitAt) * 40);
        float whoosh = air(white(r)) * swing * 3;
        float knock = 0;
        // The wood filters first run at the hit, so they start from rest and the swing's noise
        // never excites them.
        if (t >= hitAt) {
            float k = std::exp(-(t - hitAt) * 35);
            float strike = t - hitAt < 0.004f ? white(r) : 0;
            knock = (wood(strike * 30) * 3 + wood2(strike * 30)) * k + strike * 0.6f;
        }
        return whoosh + knock;
    });
}

ClipRef thud() {
    LowPass dull(300);
    float phase = 0;
    return make("thud", 0.3f, 301, [=](float t, Random& r) mutable {
        phase += kTau * (55 + 60 * std::exp(-t * 25)) / kRate;
        float drum = std::sin(phase) * std::exp(-t * 16);
        float dust = dull(white(r)) * std::exp(-t * 22) * 2.5f;
        return drum + dust;
    });
}

ClipRef bark(int variant) {
    int v = pick(variant, 4);
    // Pitch and vowel per variant: low "ho", high "hey", low "go", high "ha".
    static const float kPitch[4] = {120, 190, 105, 210};
    static const float kF1[4] = {500, 600, 450, 800};
    static const float kF2[4] = {900, 1900, 850, 1300};
    float f0 = kPitch[v];
    BandPass f1(kF1[v], 120), f2(kF2[v], 160);
    LowPass breath(2500);
    float phase = 0;
    return make("bark-" + std::to_string(v), 0.3f, 401 + v, [=](float t, Random& r) mutable {
        // A glottal buzz (saw) through two formants, a falling pitch, a breathy onset.
        float contour = f0 * (1.15f - 0.35f * t / 0.3f);
        // Phase counts cycles here, not radians, and is wrapped to 0..1 for the saw. Variant 0
        // slides from 138 to 96 Hz.
        phase += contour / kRate;
        phase -= std::floor(phase);
        float saw = 2 * phase - 1;
        // A 20 ms attack, a steady decay, then a quicker release from 0.24 s. The release factor
        // starts at 1, so the level does not jump.
        float env =
            std::min(t / 0.02f, 1.0f) * std::exp(-t * 6) * (t < 0.24f ? 1 : std::exp(-(t - 0.24f) * 60));
        float voiced = (f1(saw) * 2 + f2(saw)) * env;
        float h = t < 0.05f ? breath(white(r)) * (1 - t / 0.05f) * 0.5f : 0;
        return voiced + h;
    });
}

ClipRef coin() {
    float phase = 0;
    return make("coin", 0.35f, 501, [=](float t, Random&) mutable {
        float f = t < 0.07f ? 988 : 1319;  // B5, then E6
        // The phase carries on across the change of note, so the wave does not restart at 0.07 s.
        phase += f / kRate;
        phase -= std::floor(phase);
        float square = phase < 0.5f ? 1 : -1;
        float env = t < 0.07f ? 1 : std::exp(-(t - 0.07f) * 9);
        return square * 0.6f * env + std::sin(kTau * phase) * 0.4f * env;
    });
}

ClipRef click() {
    BandPass tick(3200, 900);
    return make("click", 0.03f, 601, [=](float t, Random& r) mutable {
        float impulse = t < 0.0015f ? white(r) : 0;
        return tick(impulse * 20) * std::exp(-t * 250) + impulse * 0.3f;
    });
}

ClipRef page() {
    // Air through a band that sweeps up and back, rising and falling in a smooth hump.
    LowPass soft(3000);
    BandPass air(900, 700);
    return make("page", 0.22f, 701, [=](float t, Random& r) mutable {
        float k = t / 0.22f;
        float env = std::sin(mathf::kPi * std::min(k, 1.0f));
        // The factor 4 makes k * (1 - k) peak at 1, so the centre goes from 900 to 2300 Hz halfway
        // through and back.
        air.tune(900 + 1400 * k * (1 - k) * 4, 700);  // the band follows the turn
        return air(soft(white(r))) * env * env;
    });
}

ClipRef mapTap() {
    // A low sine knock with a short overtone: round, not sharp.
    BandPass body(420, 80);
    return make("map-tap", 0.12f, 801, [=](float t, Random& r) mutable {
        float strike = t < 0.003f ? white(r) : 0;
        // With a fixed frequency the phase can come straight from t; no running sum is needed.
        float tone = std::sin(kTau * 330 * t) * std::exp(-t * 38);
        float over = std::sin(kTau * 660 * t) * 0.3f * std::exp(-t * 70);
        return tone + over + body(strike * 4);
    });
}

ClipRef zoom(bool in) {
    float phase = 0;
    // Each direction needs its own name, or the second one asked for would get the first one's
    // clip.
    return make(in ? "zoom-in" : "zoom-out", 0.08f, in ? 901 : 902, [=](float t, Random&) mutable {
        float k = t / 0.08f;
        float f = in ? 520 + 260 * k : 780 - 260 * k;
        phase += f / kRate;
        phase -= std::floor(phase);
        return std::sin(kTau * phase) * std::sin(mathf::kPi * std::min(k, 1.0f));
    });
}

ClipRef turn() {
    BandPass tick(1500, 400);
    return make("turn", 0.05f, 1001, [=](float t, Random& r) mutable {
        float impulse = t < 0.002f ? white(r) : 0;
        // Once the 2 ms of noise ends, the filter's input is zero and only its ringing is heard.
        return tick(impulse * 10) * std::exp(-t * 90);
    });
}

}  // namespace engine::synth
