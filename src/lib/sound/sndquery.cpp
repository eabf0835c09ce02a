#include "lib/sound/sndquery.h"

#include "sys/audio_probe.h"

int SND_querymode(int mode, std::uint8_t* available) {
    if (!available)
        return -1;
    // Only the stereo output mode exists here; every other mode is absent.
    *available = mode == 1 && sys::audio_output_available() ? 1 : 0;
    return 0;
}
