// Effect data and the software effect graph: the rink's reverb described by
// a .FX image (big-endian: a 56-byte header with per-layout unit and
// connection counts, then the layouts' unit and connection records), built
// from float units between the mixer's send buffer and its speaker buffers.
#pragma once

#include <cstdint>

// Installs effect data: mask 0x10 the software record, 0x80 the hardware
// one, neither of 0x1F8 both; type 1 with data builds the graph, any other
// type removes it. -5 when the data is refused (effects stay off); before
// start the records are only kept (0). size -1 takes the size the header gives.
int SND_seteffectdata(std::uint32_t mask, int level, int type, const void* data, int size);
int SND_seteffectlevel(std::uint32_t mask, int level);
const void* SND_effectdata();
// The level byte of the effect record serving a voice kind (0 software, 1 hardware).
int SND_effectlevel(int kind);

// Builds the graph for the output rate: 0, or -5 (nothing stays installed).
int FX_build(std::uint32_t rate, const std::uint8_t* data, std::int64_t size);
void FX_destroy();
// The mixer's effect hook.
void FX_process(int frames);
// Forgets the effect records and the graph (library reset).
void FX_reset();
// Units of the built graph (0 when none) and whether effects are on.
int FX_unitcount();
bool FX_on();
