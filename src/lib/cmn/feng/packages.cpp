/*
 * Passes both calls to the engine when Existing() returns one; otherwise releases nothing and
 * counts 0.
 */
#include "lib/cmn/feng/packages.h"

#include "lib/cmn/feng/fengine.h"

void FENG_ReleasePackages() {
    if (FEngine* engine = FEngine::Existing())
        engine->ReleasePackages();
}

int FENG_LoadedPackageCount() {
    const FEngine* engine = FEngine::Existing();
    return engine ? int(engine->PackageCount()) : 0;
}
