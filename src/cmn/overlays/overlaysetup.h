// The overlay package step of a match: the front-end engine made ready to run
// inside the game (the in-game font set, the screen-creation hook, engine
// input off) and the seven overlay packages that stay loaded for the whole
// match pushed, asleep. Each frame the render frame updates the screens and
// then the engine.
#pragma once

// The archive of the overlay packages.
constexpr const char* kOverlayPackageArchive = "ugi/overlay.viv";

// The step's object: non-null from OVERLAY_Setup to OVERLAY_Shutdown.
void* OVERLAY_GetStep();
// The init step "OverlayManager".
void OverlayManager();
void OVERLAY_Setup();
void OVERLAY_Teardown();
void OVERLAY_Shutdown();
// Per frame: the screens, then the engine (seconds x 1200 engine ticks).
void OVERLAY_UpdateScreens(float seconds);
void OVERLAY_FEFrame(float seconds);
