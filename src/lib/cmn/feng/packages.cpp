#include "lib/cmn/feng/packages.h"

namespace {
// No package loader exists yet, so the count stays 0.
int gLoaded = 0;
} // namespace

void FENG_ReleasePackages() {
    gLoaded = 0;
}

int FENG_LoadedPackageCount() {
    return gLoaded;
}
