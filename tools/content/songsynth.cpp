#include "content/songsynth.h"

#include "content/synth.h"

#include "lib/platform/math/trig.h"

#include <algorithm>

namespace sndc {
namespace {

constexpr float kPi = 3.14159265358979f;

// Equal-tempered ratios 2^(k/12), k = 0..14, as constants: no library pow.
constexpr float kSemitone[15] = {1.0f,        1.05946309f, 1.12246205f, 1.18920712f, 1.25992105f,
                                 1.33483985f, 1.41421356f, 1.49830708f, 1.58740105f, 1.68179283f,
                                 1.78179744f, 1.88774863f, 2.0f,        2.11892619f, 2.24492410f};

// The chords in semitones above the root, one a bar: I, IV, V, I.
constexpr int kChords[kSongBars][3] = {{0, 4, 7}, {5, 9, 12}, {7, 11, 14}, {0, 4, 7}};

// Ten roots a whole or half step apart, from C3 upward.
constexpr float kRoots[kSongCount] = {130.81f, 146.83f, 164.81f, 174.61f, 196.00f,
                                      220.00f, 246.94f, 261.63f, 293.66f, 329.63f};

constexpr float kSongPeak = 9000.0f; // with effects, crowd and speech the mix stays clear
constexpr float kDittyLevel = 7000.0f;
constexpr int kAttack = kSongRate / 100;
constexpr int kRelease = kSongRate / 50;
constexpr int kSongSend = 48; // of 127

} // namespace

float SongRoot(int n) {
    return kRoots[std::clamp(n, 0, kSongCount - 1)];
}

float Semitones(int k) {
    return kSemitone[std::clamp(k, 0, 14)];
}

std::vector<float> Groove(const GrooveBeat* beats, int count, int beatFrames, int rate,
                          std::uint32_t seed) {
    std::vector<float> out(static_cast<std::size_t>(count) * std::size_t(beatFrames), 0.0f);
    Noise noise(seed);
    OnePole snareHp(1500, rate), hatHp(6000, rate);
    const float kickStart = 90.0f, kickEnd = 40.0f;
    // The bass keeps its phase from beat to beat, as a held string would.
    Partial bass(beats[0].bass, rate), bassUp(2.0f * beats[0].bass, rate);
    for (int b = 0; b < count; ++b) {
        const GrooveBeat& beat = beats[b];
        bass.SetHz(beat.bass, rate);
        bassUp.SetHz(2.0f * beat.bass, rate);
        Partial kick(kickStart, rate);
        std::vector<Partial> stab;
        for (float hz : beat.chord)
            if (hz > 0)
                stab.emplace_back(hz, rate);
        // The bass plucked on every beat, the chord struck.
        float eBass = 1, eStab = 1, eKick = 1, eSnare = 1, eHat = 1;
        const float dBass = DecayFactor(3, rate), dStab = DecayFactor(5, rate),
                    dKick = DecayFactor(18, rate), dSnare = DecayFactor(22, rate),
                    dHat = DecayFactor(70, rate);
        const float kickSweep = DecayFactor(25, rate);
        float kickHz = kickStart;
        const int half = beatFrames / 2;
        for (int i = 0; i < beatFrames; ++i) {
            // Every beat rises from silence and falls back to it, so beats
            // join (and loops close) without a click.
            const float ramp = std::min(
                {1.0f, float(i) / float(kAttack), float(beatFrames - 1 - i) / float(kRelease)});
            float x = 0;
            if (beat.bass > 0)
                x += beat.bassLevel * (bass.Step() + 0.25f * bassUp.Step()) * eBass * ramp;
            float chord = 0;
            for (Partial& p : stab)
                chord += p.Step();
            x += 0.16f * chord * eStab * ramp;
            const float w = noise.Next();
            if (beat.kick) {
                kickHz = kickEnd + (kickHz - kickEnd) * kickSweep;
                kick.SetHz(kickHz, rate);
                x += 0.5f * kick.Step() * eKick * ramp;
            }
            if (beat.snare)
                x += 0.35f * snareHp.High(w) * eSnare * ramp;
            // Hats on both halves of the beat.
            if (i == half)
                eHat = 1;
            x += 0.12f * hatHp.High(w) * eHat * std::min(1.0f, float(i % half) / float(kAttack)) *
                 ramp;
            out[std::size_t(b) * std::size_t(beatFrames) + std::size_t(i)] = x;
            eBass *= dBass;
            eStab *= dStab;
            eKick *= dKick;
            eSnare *= dSnare;
            eHat *= dHat;
        }
    }
    return out;
}

std::vector<std::int16_t> SongSamples(int n) {
    const float root = SongRoot(n);
    // Four beats a bar: the bass on the chord's root, the chord struck on
    // every beat, the kick on one and three, the snare on two and four.
    std::vector<GrooveBeat> beats;
    for (const auto& chord : kChords)
        for (int b = 0; b < kBeatsPerBar; ++b) {
            GrooveBeat g;
            g.bass = root * kSemitone[chord[0]];
            g.bassLevel = 0.5f;
            for (int v = 0; v < 3; ++v)
                g.chord[std::size_t(v)] = root * kSemitone[chord[v]];
            g.kick = b % 2 == 0;
            g.snare = b % 2 == 1;
            beats.push_back(g);
        }
    return Normalised(
        Groove(beats.data(), int(beats.size()), kBeatFrames, kSongRate, std::uint32_t(n + 1)),
        kSongPeak);
}

sndwrite::Bytes SongFile(int n) {
    // Effect send (tag 0x13): the arena's speakers ring in the rink's reverb.
    sndwrite::TagList send;
    send.Int(0x13, kSongSend, 1);
    return sndwrite::XaStream(kSongRate, {SongSamples(n)}, 4096, send);
}

namespace {

// Between the saves' and the menus' frequencies, where no other sound of a
// match lies, so one frequency tells a ditty.
constexpr float kDittyRoots[kDittyCount] = {1100.0f, 1130.0f, 1160.0f, 1190.0f, 1220.0f, 1250.0f};
constexpr int kDittyBeatFrames = kSongRate / 4;
constexpr int kDittyBeats = 4;

// The categories each tune serves (GENERIC 18 the most).
const std::vector<int> kDittyCategories[kDittyCount] = {
    {18}, {18}, {15}, {14, 40}, {19, 33, 10}, {28, 30, 34},
};

struct DittyText {
    const char* band;
    const char* song;
    const char* album;
};
constexpr DittyText kDittyTexts[kDittyCount] = {
    {"The Organ Loft", "Charge!", "Rink Favourites"},
    {"The Organ Loft", "Let's Go", "Rink Favourites"},
    {"Rough Boards", "Drop Them", "Penalty Minutes"},
    {"Buzzer Beaters", "Last Minute", "Final Frame"},
    {"Red Light Brass", "Lamp Lit", "Celebrations"},
    {"Two Minute Minor", "Sit Down", "Box Office"},
};

} // namespace

float DittyRoot(int n) {
    return kDittyRoots[std::clamp(n, 0, kDittyCount - 1)];
}

std::vector<std::int16_t> DittySamples(int n) {
    const float step = 2.0f * kPi * DittyRoot(n) / float(kSongRate);
    std::vector<std::int16_t> out;
    out.reserve(std::size_t(kDittyBeats * kDittyBeatFrames));
    float phase = 0;
    for (int beat = 0; beat < kDittyBeats; ++beat)
        for (int i = 0; i < kDittyBeatFrames; ++i) {
            const float envelope = std::min({1.0f, float(i) / float(kAttack),
                                             float(kDittyBeatFrames - 1 - i) / float(kRelease)});
            out.push_back(std::int16_t(MATH_sin(phase) * kDittyLevel * envelope));
            phase += step;
            if (phase > kPi)
                phase -= 2.0f * kPi;
        }
    return out;
}

DittyFiles WriteDitties() {
    DittyFiles f;
    sndwrite::TagList send;
    send.Int(0x13, kSongSend, 1);
    for (int n = 0; n < kDittyCount; ++n) {
        f.offsets.push_back(std::int32_t(f.archive.size()));
        const sndwrite::Bytes tune = sndwrite::PcmStream(kSongRate, {DittySamples(n)}, 4096, send);
        f.archive.insert(f.archive.end(), tune.begin(), tune.end());
    }
    std::vector<std::vector<std::int32_t>> categories(45);
    for (int club = 0; club < kDittyClubs; ++club)
        categories[1].push_back(f.offsets[std::size_t(club % kDittyCount)]);
    std::vector<sndwrite::DittyText> texts;
    for (int n = 0; n < kDittyCount; ++n) {
        for (int c : kDittyCategories[n])
            categories[std::size_t(c)].push_back(f.offsets[std::size_t(n)]);
        const DittyText& t = kDittyTexts[n];
        texts.push_back({f.offsets[std::size_t(n)], t.band, t.song, t.album});
    }
    f.index = sndwrite::WriteDittyIndex(categories);
    f.info = sndwrite::WriteDittyInfo(texts);
    return f;
}

} // namespace sndc
