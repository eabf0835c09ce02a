#include "content/familysynth.h"

#include "content/synth.h"
#include "lib/platform/math/trig.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace sndc {
namespace {

constexpr float kPi = 3.14159265358979f;

// A family's layers. Levels are root-mean-square levels of each noise layer
// (the partial's amplitude is `ring`); rates are decays per second of the
// layer's level (0: held for the whole sound).
struct Recipe {
    float seconds = 0; // a one-shot's length, variant 0
    float attack = 0;  // seconds to full level
    float click = 0;   // a broadband crack (above 1 kHz), and its decay
    float clickRate = 0;
    float low = 0; // a thump: noise under lowHz
    float lowHz = 0;
    float lowRate = 0;
    float band = 0; // noise about the signature, bandwidth hz / bandQ
    float bandQ = 0;
    float bandRate = 0;
    float hiss = 0; // noise above hissHz
    float hissHz = 0;
    float hissRate = 0;
    float ring = 0; // the partial at the signature
    float ringRate = 0;
    std::vector<float> harmonics{}; // amplitudes at 2f, 3f, ... with the ring
    float warble = 0;               // the partial's flutter (a pea whistle), 0..1
    float rattle = 0;               // the band noise's rattle (glass), 0..1
    float swells = 0;               // a held sound's slow swells, 0..1
    std::vector<float> beats{};     // a held sound's rhythm: beat starts in s
    int loopSeconds = 1;            // a held sound's loop
    float peak = 9000;              // of 32767: a few at once stay clear of full scale
};

const Recipe& recipeOf(const std::string& family) {
    static const struct {
        const char* family;
        Recipe r;
    } kRecipes[] = {
        // Rubber on ice, posts and boards: a crack, a short knock, a ring.
        {"puck",
         {.seconds = 0.3f,
          .attack = 0.001f,
          .click = 0.9f,
          .clickRate = 350,
          .low = 0,
          .lowHz = 300,
          .lowRate = 60,
          .band = 0.8f,
          .bandQ = 4,
          .bandRate = 45,
          .ring = 1.0f,
          .ringRate = 30,
          .harmonics = {0.1f}}},
        // Wood on rubber or wood: a sharper crack, a hollow knock.
        {"stick",
         {.seconds = 0.3f,
          .attack = 0.001f,
          .click = 1.6f,
          .clickRate = 280,
          .low = 0.3f,
          .lowHz = 500,
          .lowRate = 50,
          .band = 0.4f,
          .bandQ = 3,
          .bandRate = 30,
          .hiss = 0.3f,
          .hissHz = 4000,
          .hissRate = 60,
          .ring = 1.2f,
          .ringRate = 30,
          .peak = 11000}},
        // A blade's scrape: hiss rising and falling, a little ring.
        {"skate",
         {.seconds = 0.35f,
          .attack = 0.04f,
          .band = 0.5f,
          .bandQ = 4,
          .bandRate = 6,
          .hiss = 1.0f,
          .hissHz = 2500,
          .hissRate = 8,
          .ring = 0.3f,
          .ringRate = 6}},
        // Pads, gloves and chests: a thud with a leathery knock.
        {"save",
         {.seconds = 0.3f,
          .attack = 0.002f,
          .click = 0.5f,
          .clickRate = 250,
          .low = 0.9f,
          .lowHz = 400,
          .lowRate = 25,
          .band = 0.5f,
          .bandQ = 4,
          .bandRate = 30,
          .ring = 1.6f,
          .ringRate = 30}},
        // Bodies into bodies and boards: a deep thud and the boards' boom.
        {"body",
         {.seconds = 0.3f,
          .attack = 0.003f,
          .click = 0.4f,
          .clickRate = 150,
          .low = 1.2f,
          .lowHz = 150,
          .lowRate = 12,
          .band = 0.6f,
          .bandQ = 4,
          .bandRate = 14,
          .ring = 0.8f,
          .ringRate = 12}},
        // The referee's pea whistle: a warbling tone with breath.
        {"whistle",
         {.seconds = 0.8f,
          .attack = 0.02f,
          .band = 0.5f,
          .bandQ = 3,
          .hiss = 0.4f,
          .hissHz = 3000,
          .ring = 0.8f,
          .harmonics = {0.15f},
          .warble = 0.4f}},
        // Horns: a reedy tone rich in harmonics.
        {"horns",
         {.seconds = 0.8f,
          .attack = 0.03f,
          .low = 0.1f,
          .lowHz = 300,
          .band = 0.15f,
          .bandQ = 2,
          .ring = 0.6f,
          .harmonics = {0.45f, 0.3f, 0.2f}}},
        // Glass: a crack, then the pane rattling in its frame.
        {"glass",
         {.seconds = 0.3f,
          .attack = 0.001f,
          .click = 0.9f,
          .clickRate = 300,
          .low = 0.3f,
          .lowHz = 300,
          .lowRate = 40,
          .band = 0.6f,
          .bandQ = 5,
          .bandRate = 12,
          .ring = 0.4f,
          .ringRate = 12,
          .rattle = 0.6f}},
        // The bench door: a clunk and the latch.
        {"door",
         {.seconds = 0.35f,
          .attack = 0.002f,
          .click = 0.5f,
          .clickRate = 200,
          .low = 1.0f,
          .lowHz = 150,
          .lowRate = 20,
          .band = 0.5f,
          .bandQ = 5,
          .bandRate = 15,
          .ring = 1.2f,
          .ringRate = 15}},
        // Menus: a short tick.
        {"menu",
         {.seconds = 0.3f,
          .attack = 0.001f,
          .click = 0.6f,
          .clickRate = 500,
          .band = 0.4f,
          .bandQ = 4,
          .bandRate = 40,
          .ring = 0.6f,
          .ringRate = 40}},
        // The crowd's swell: shaped noise rising and falling over a murmur.
        {"crowd",
         {.seconds = 0.7f,
          .attack = 0.25f,
          .band = 1.2f,
          .bandQ = 3,
          .bandRate = 2,
          .hiss = 0.15f,
          .hissHz = 2000,
          .hissRate = 3,
          .ring = 1.3f,
          .ringRate = 2,
          .peak = 7000}},
        // The crowd's bed, held all match: a broad murmur that swells.
        {"bed",
         {.seconds = 1.0f,
          .attack = 0.0f,
          .band = 1.2f,
          .bandQ = 3,
          .hiss = 0.1f,
          .hissHz = 2000,
          .ring = 1.2f,
          .swells = 0.35f,
          .loopSeconds = 4,
          .peak = 4500}},
        // Chants: voices on one note with the clapping's beat.
        {"chant",
         {.seconds = 0.7f,
          .attack = 0.05f,
          .click = 0.8f,
          .clickRate = 60,
          .low = 0.4f,
          .lowHz = 500,
          .band = 0.5f,
          .bandQ = 2,
          .ring = 0.5f,
          .beats = {0.0f, 0.5f, 1.0f, 1.25f, 1.5f},
          .loopSeconds = 2,
          .peak = 6000}},
    };
    for (const auto& r : kRecipes)
        if (family == r.family)
            return r.r;
    throw std::runtime_error("unknown family " + family);
}

std::uint32_t seedOf(const std::string& family, int variant) {
    std::uint32_t h = 2166136261u;
    for (char c : family)
        h = (h ^ std::uint8_t(c)) * 16777619u;
    return h + std::uint32_t(variant) * 7919u;
}

// The sine of any angle, brought near 0 first, where the platform sine is
// accurate.
float sineOf(float x) {
    x -= 2.0f * kPi * float(int(x / (2.0f * kPi)));
    if (x > kPi)
        x -= 2.0f * kPi;
    if (x < -kPi)
        x += 2.0f * kPi;
    return MATH_sin(x);
}

// The root-mean-square level of a filter chain's answer to the noise, so
// each layer's level can be set as heard.
float rmsOf(const std::function<float(float)>& chain, int rate) {
    Noise n(99);
    double sum = 0;
    const int frames = rate / 2;
    for (int i = 0; i < frames; ++i) {
        const float y = chain(n.Next());
        if (i >= rate / 20)
            sum += double(y) * double(y);
    }
    const double mean = sum / double(frames - rate / 20);
    return mean > 0 ? MATH_sqrt(float(mean)) : 1.0f;
}

// The layers summed, `frames` long, with an attack and, for one-shots, a
// release ramp at the end; swells and beats repeat every `period` s.
std::vector<float> layers(const Recipe& r, float hz, int frames, int rate, std::uint32_t seed,
                          bool held, float period) {
    OnePole clickHp(1000, rate), lowLp(r.lowHz > 0 ? r.lowHz : 100, rate),
        lowLp2(r.lowHz > 0 ? r.lowHz : 100, rate), hissHp(r.hissHz > 0 ? r.hissHz : 1000, rate);
    BandPass band1(hz, r.bandQ > 0 ? r.bandQ : 1, rate), band2(hz, r.bandQ > 0 ? r.bandQ : 1, rate);
    // Unit levels of each noise layer.
    const float clickGain =
        1.0f / rmsOf([f = OnePole(1000, rate)](float x) mutable { return f.High(x); }, rate);
    const float lowGain =
        1.0f / rmsOf([a = lowLp, b = lowLp2](float x) mutable { return b.Low(a.Low(x)); }, rate);
    const float bandGain =
        1.0f / rmsOf([a = band1, b = band2](float x) mutable { return b.Step(a.Step(x)); }, rate);
    const float hissGain = 1.0f / rmsOf([f = hissHp](float x) mutable { return f.High(x); }, rate);

    Noise noise(seed);
    Partial ring(hz, rate), flutter(28, rate), rattle(35, rate);
    std::vector<Partial> overtones;
    for (std::size_t k = 0; k < r.harmonics.size(); ++k)
        overtones.emplace_back(hz * float(k + 2), rate);
    float eClick = 1, eLow = 1, eBand = 1, eHiss = 1, eRing = 1;
    const float dClick = DecayFactor(r.clickRate, rate), dLow = DecayFactor(r.lowRate, rate),
                dBand = DecayFactor(r.bandRate, rate), dHiss = DecayFactor(r.hissRate, rate),
                dRing = DecayFactor(r.ringRate, rate);
    const int attack = std::max(1, int(r.attack * float(rate)));
    const int release = held ? 0 : rate / 50;
    std::vector<float> out(static_cast<std::size_t>(frames));
    const int periodFrames = std::max(1, int(period * float(rate) + 0.5f));
    for (int i = 0; i < frames; ++i) {
        const float t = float(i % periodFrames) / float(rate);
        const float w = noise.Next();
        float beat = 1.0f;
        if (!r.beats.empty()) {
            // Each beat a burst of voices and claps falling away.
            float since = period;
            for (float b : r.beats)
                if (t >= b)
                    since = std::min(since, t - b);
            beat = 0.15f + 0.85f * std::max(0.0f, 1.0f - since * 5.0f);
        }
        float swell = 1.0f;
        if (r.swells > 0) // two swells a loop, the second smaller
            swell = 1.0f - r.swells * (0.5f - 0.3f * sineOf(2.0f * kPi * t / period - kPi / 2) -
                                       0.2f * sineOf(4.0f * kPi * t / period - kPi));
        const float click = clickHp.High(w) * clickGain * r.click * eClick;
        const float low = lowLp2.Low(lowLp.Low(w)) * lowGain * r.low * eLow;
        const float rattled = 1.0f - r.rattle * (0.5f + 0.5f * rattle.Step());
        const float bandNoise = band2.Step(band1.Step(w)) * bandGain * r.band * eBand * rattled;
        const float hiss = hissHp.High(w) * hissGain * r.hiss * eHiss;
        const float fluttered = 1.0f - r.warble * (0.5f + 0.5f * flutter.Step());
        float tone = ring.Step();
        for (std::size_t k = 0; k < overtones.size(); ++k)
            tone += r.harmonics[k] * overtones[k].Step();
        tone *= r.ring * eRing * fluttered;
        float env = std::min(1.0f, float(i) / float(attack));
        if (release > 0)
            env = std::min(env, float(frames - 1 - i) / float(release));
        out[std::size_t(i)] = env * (swell * ((click + low + bandNoise + hiss) * beat + tone));
        eClick *= dClick;
        eLow *= dLow;
        eBand *= dBand;
        eHiss *= dHiss;
        eRing *= dRing;
    }
    return out;
}

} // namespace

float FamilySeconds(const std::string& family, int variant) {
    return recipeOf(family).seconds * (1.0f + 0.25f * float(variant));
}

std::vector<std::int16_t> FamilySound(const std::string& family, float hz, int variant, bool loop,
                                      int rate) {
    const Recipe& r = recipeOf(family);
    if (!loop) {
        // Every variant at variant 0's scale, so the family sounds alike
        // whichever plays (its peak `peak`, the others' near it).
        auto oneShot = [&](int v) {
            const int frames = int(FamilySeconds(family, v) * float(rate));
            return layers(r, hz, frames, rate, seedOf(family, v), false,
                          float(frames) / float(rate));
        };
        return Scaled(oneShot(variant), PeakScale(oneShot(0), r.peak));
    }
    // Whole seconds of whole-hertz partials; the noise's end is faded into
    // its beginning, so the loop has no seam. A held sound starts at full
    // level and keeps its swells and beats.
    Recipe held = r;
    held.attack = 0;
    held.clickRate = held.lowRate = held.bandRate = held.hissRate = held.ringRate = 0;
    const int frames = r.loopSeconds * rate;
    const int fade = rate / 4;
    auto looped = [&](int v) {
        const std::vector<float> x = layers(held, float(int(hz + 0.5f)), frames + fade, rate,
                                            seedOf(family, v), true, float(r.loopSeconds));
        std::vector<float> out(x.begin(), x.begin() + frames);
        for (int i = 0; i < fade; ++i) {
            const float a = float(i) / float(fade);
            out[std::size_t(i)] = a * x[std::size_t(i)] + (1.0f - a) * x[std::size_t(frames + i)];
        }
        return out;
    };
    return Scaled(looped(variant), PeakScale(looped(0), r.peak));
}

} // namespace sndc
