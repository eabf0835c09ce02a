// The rink's reverb as effect graphs: the effect-send signal, darkened by a
// low-pass, diffused by a chain of all-pass delays. RINK.FX is a stereo
// graph whose tap feeds one more all-pass per speaker (different delays, so
// the two sides differ); MONORINK.FX a mono layout that the library's
// fan-out spreads to every speaker.
#pragma once

#include "sndwrite/sndwrite.h"

namespace sndc {

// Units of each graph (what the library builds from it).
inline constexpr int kRinkUnits = 7;
inline constexpr int kMonoRinkUnits = 4;

sndwrite::Bytes RinkFx();
sndwrite::Bytes MonoRinkFx();

} // namespace sndc
