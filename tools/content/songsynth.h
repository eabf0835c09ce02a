// The ten songs of the in-match rotation, synthesized: each four bars of
// a band on its own root, the chords changing a bar (I, IV, V, I) over a
// bass line, with kick, snare and hats; written as a mono XA ADPCM stream
// file. Only platform math is used, so two builds write the same bytes.
#pragma once

#include "sndwrite/sndwrite.h"

#include <array>
#include <cstdint>
#include <vector>

namespace sndc {

inline constexpr int kSongCount = 10;
inline constexpr int kSongRate = 22050;           // frames per second
inline constexpr int kBeatFrames = kSongRate / 2; // 120 beats a minute
inline constexpr int kBeatsPerBar = 4;
inline constexpr int kBarFrames = kBeatsPerBar * kBeatFrames;
inline constexpr int kSongBars = 4;

// The root of song n (0..9) in hertz; every song has a different one. The
// bass plays it in the first and last bar, the chords in those and the
// second (an octave up).
float SongRoot(int n);
// The ratio of k semitones (0..14) above a root.
float Semitones(int k);

// One beat of a groove: a bass note held through it (0: none), a chord
// struck on it (0: no voice), and the drums that play on it.
struct GrooveBeat {
    float bass = 0;
    float bassLevel = 0.5f;
    std::array<float, 3> chord{};
    bool kick = false, snare = false;
};
// The beats one after another, each beatFrames long, rising from silence
// and falling back to it; hats on every half beat.
std::vector<float> Groove(const GrooveBeat* beats, int count, int beatFrames, int rate,
                          std::uint32_t seed);

// Song n's frames, kSongBars x kBarFrames of them.
std::vector<std::int16_t> SongSamples(int n);

// Song n as the stream file of its row ("MENU01.ASF" for n = 0).
sndwrite::Bytes SongFile(int n);

// The arena's stock ditties: four beats of one tone each, on roots of
// their own that no other sound of a match uses. Each serves the
// categories listed for it; the clubs' goal tunes (category 1) take them in
// turn, one per club identifier 0..kDittyClubs-1.
inline constexpr int kDittyCount = 6;
inline constexpr int kDittyClubs = 54;
float DittyRoot(int n);
std::vector<std::int16_t> DittySamples(int n);

struct DittyFiles {
    sndwrite::Bytes archive;           // the tunes' streams end to end ("DITTIES.VIV")
    sndwrite::Bytes index;             // "DITTIES.DAT"
    sndwrite::Bytes info;              // "DITTIES.NFO", invented texts
    std::vector<std::int32_t> offsets; // of each tune in the archive
};
DittyFiles WriteDitties();

} // namespace sndc
