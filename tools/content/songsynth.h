// The ten songs of the in-match rotation, synthesized: each a short chord
// progression (I, IV, V, I) of sine voices on its own root, written as a
// mono XA ADPCM stream file. Only platform math is used, so two builds
// write the same bytes.
#pragma once

#include "sndwrite/sndwrite.h"

#include <cstdint>
#include <vector>

namespace sndc {

inline constexpr int kSongCount = 10;
inline constexpr int kSongRate = 22050; // frames per second
inline constexpr int kChordFrames = kSongRate / 2;
inline constexpr int kSongChords = 4;

// The root of song n (0..9) in hertz; every song has a different one. It
// sounds in the first, second and last chord.
float SongRoot(int n);

// Song n's frames, kSongChords x kChordFrames of them.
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
