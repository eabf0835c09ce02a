#include "lib/sound/bank.h"

#include "lib/sound/streamer.h"

void SND_banktick() {
    if (STREAMER_busy()) {
        STREAMER_defertick();
        return;
    }
    // No bank can be loaded yet, so there is no instance to tick.
}
