// The ten songs of the in-match rotation, synthesized: each a short chord
// progression (I, IV, V, I) of sine voices on its own root, written as a
// mono 16-bit PCM stream file. Only platform math is used, so two builds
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

} // namespace sndc
