// Channels: the table of channel records sized at start, the per-tick update
// the renderer runs every control tick, and the mixer's report of a finished voice.
#pragma once

#include <cstdint>

struct SndChannel {
    std::uint8_t state;  // 0 free, 1 active
    std::int32_t sound;  // handle of the sound the channel plays, -1 none
    std::uint8_t volume; // 0..127
};

// Allocates the table in the library block (null when there is no room).
SndChannel* CHAN_createtable(int count);
void CHAN_freetable();
SndChannel* CHAN_table();
int CHAN_count();

// Every 10-ms control tick, for every active channel with a valid sound.
void SND_channeltick();
// Recomputes an active channel's volume with the master volume and hands it to its voice.
void SND_applyvolume(int channel);
// The mixer's report that software voice `voice` has ended.
void CHAN_voicefinished(int voice);
