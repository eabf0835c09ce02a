#include "lib/sound/pan.h"

#include "lib/sound/snd.h"

namespace {

bool gTables = false;

} // namespace

int PAN_buildtables() {
    // The gains themselves arrive with channel allocation; nothing pans yet.
    gTables = true;
    return SND_OK;
}

void PAN_freetables() {
    gTables = false;
}

bool PAN_tablesbuilt() {
    return gTables;
}
