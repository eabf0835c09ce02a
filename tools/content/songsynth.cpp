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
    return sndwrite::PcmStream(kSongRate, {SongSamples(n)}, 4096, send);
}

} // namespace sndc
