#include "lib/sound/hwvoice.h"

#include "lib/sound/sndout.h"
#include "sys/sound_device.h"

namespace {

sys::sound::PropertySet* gListener = nullptr;

} // namespace

int SND_openlistener(int eax_wanted) {
    gListener = nullptr;
    SndDevice& dev = SND_device();
    if (!eax_wanted || !dev.primary)
        return 0;
    gListener = dev.primary->property_set();
    return gListener ? 1 : 0;
}

void SND_closelistener() {
    gListener = nullptr;
}

void SND_setenvironment() {
    // No environment is selected until the effect data of a rink arrives.
}

void SND_pollhwvoices() {
    // No hardware voice is ever started yet.
}

void SND_feedhwstreams() {
    // No hardware stream is ever started yet.
}

int SND_loadhwsamples(const SndRegion*, SndRef) {
    // No output path with hardware samples exists on these devices.
    return 8;
}

void SND_freehwsamples(const SndRegion*) {}

int SND_findkey(SndRef) {
    return SND_ERR_NOSLOT;
}

int HWVOICE_create(int) {
    return 0;
}
