// Hardware voices and the EAX listener as far as the output side needs them.
#pragma once

#include "lib/sound/snd.h"

// Opens the EAX listener on the primary buffer; 1 when EAX is there and wanted, else 0.
int SND_openlistener(int eax_wanted);
void SND_closelistener();
// Applies the current hardware environment to the listener.
void SND_setenvironment();
// The service thread's hardware work of each tick.
void SND_pollhwvoices();
void SND_feedhwstreams();

// Hardware samples and voices. The devices here offer no hardware channels,
// so nothing is ever made: a region gets no hardware sample and a hardware
// voice cannot be created (the channel start then fails with -9).
struct SndRegion;
// Makes the hardware samples a region may use; 8.
int SND_loadhwsamples(const SndRegion* region, SndRef data_base);
// Frees them (when the bank is unregistered).
void SND_freehwsamples(const SndRegion* region);
// The key-table entry of a region's hardware sample, or -9 when there is none.
int SND_findkey(SndRef region);
// 1 when a voice was created, else 0.
int HWVOICE_create(int channel);
