#include "content/songsynth.h"

#include "lib/platform/math/trig.h"

#include <algorithm>

namespace sndc {
namespace {

constexpr float kPi = 3.14159265358979f;

// Equal-tempered ratios 2^(k/12), k = 0..14, as constants: no library pow.
constexpr float kSemitone[15] = {1.0f,        1.05946309f, 1.12246205f, 1.18920712f, 1.25992105f,
                                 1.33483985f, 1.41421356f, 1.49830708f, 1.58740105f, 1.68179283f,
                                 1.78179744f, 1.88774863f, 2.0f,        2.11892619f, 2.24492410f};

// The chords in semitones above the root: I, IV, V, I.
constexpr int kChords[kSongChords][3] = {{0, 4, 7}, {5, 9, 12}, {7, 11, 14}, {0, 4, 7}};

// Ten roots a whole or half step apart, from C3 upward.
constexpr float kRoots[kSongCount] = {130.81f, 146.83f, 164.81f, 174.61f, 196.00f,
                                      220.00f, 246.94f, 261.63f, 293.66f, 329.63f};

constexpr float kVoiceLevel = 7000.0f; // three voices stay below full scale
constexpr int kAttack = kSongRate / 100;
constexpr int kRelease = kSongRate / 50;
constexpr int kSongSend = 48; // of 127

} // namespace

float SongRoot(int n) {
    return kRoots[std::clamp(n, 0, kSongCount - 1)];
}

std::vector<std::int16_t> SongSamples(int n) {
    const float root = SongRoot(n);
    std::vector<std::int16_t> out;
    out.reserve(std::size_t(kSongChords * kChordFrames));
    for (const auto& chord : kChords) {
        float phase[3] = {0, 0, 0};
        float step[3];
        for (int v = 0; v < 3; ++v)
            step[v] = 2.0f * kPi * root * kSemitone[chord[v]] / float(kSongRate);
        for (int i = 0; i < kChordFrames; ++i) {
            // Ramps at both ends keep the chord changes from clicking.
            const float envelope = std::min(
                {1.0f, float(i) / float(kAttack), float(kChordFrames - 1 - i) / float(kRelease)});
            float sum = 0;
            for (int v = 0; v < 3; ++v) {
                sum += MATH_sin(phase[v]);
                phase[v] += step[v];
                if (phase[v] > kPi)
                    phase[v] -= 2.0f * kPi;
            }
            out.push_back(std::int16_t(sum * kVoiceLevel * envelope));
        }
    }
    return out;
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
            out.push_back(std::int16_t(MATH_sin(phase) * 3.0f * kVoiceLevel * envelope));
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
