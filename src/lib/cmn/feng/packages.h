// The front-end engine's loaded packages as a whole.
#pragma once

// Releases every loaded package; nothing when none is loaded.
void FENG_ReleasePackages();
// Packages the engine holds: loaded, cached and libraries.
int FENG_LoadedPackageCount();
