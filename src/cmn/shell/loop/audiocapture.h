// The stepped audio capture of a headless unpaced match (--audio-capture):
// the null device moves only when the match does. After every tick the
// clocks audio reads (the time source under the platform timer and the game
// timer's millisecond clock) step one tick's time, and the device plays one
// tick of frames in service-sized steps, each serviced on this thread after
// the stream rings settle (no service thread). Everything heard is written
// as a WAV file, and beside it ("<file>.events") the tick and name of every
// interface event started. The match itself is untouched.
#pragma once

#include <cstdint>
#include <string>

// Before the program's main routine: the stepped clock and timer, the
// capturing device. False (nothing changed) when a capture already runs.
bool AUDIOCAPTURE_Begin(const std::string& path);
// The match's audio is up: a recorder listens to every event.
void AUDIOCAPTURE_MatchStarted();
// After tick `tick` (from 1).
void AUDIOCAPTURE_Tick(std::uint32_t tick);
// After the main routine: the files written, the clocks and device as they
// were. False when a file could not be written.
bool AUDIOCAPTURE_End();
