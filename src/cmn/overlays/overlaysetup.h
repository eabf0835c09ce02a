// The overlay package step of a match: the front-end engine made ready to run
// inside the game (the in-game font set, the screen-creation hook, engine
// input off) and the seven overlay packages that stay loaded for the whole
// match pushed, asleep. Each frame the render frame updates the screens and
// then the engine.
#pragma once

#include <cstdint>

// The archive of the overlay packages.
constexpr const char* kOverlayPackageArchive = "ugi/overlay.viv";

// The packages that stay loaded for the whole match, pushed asleep in this
// order; the content tool writes them first into the archive.
inline constexpr const char* kOverlayPermanentPackages[] = {
    "Clock.fng",
    "Master_Overlay.fng",
    "Fight_InitiationNEW.fng",
    "Quick_Plays.fng",
    "LINE_CHANGE_HOME_temp.fng",
    "LINE_CHANGE_AWAY_temp.fng",
    "Pause_Menu_Background.fng",
};

// The packages' own art file (art group 4) and the types of their resources.
constexpr const char* kOverlayArtGroupArchive = "fe/OV_art.VIV";
enum : std::uint32_t {
    kOverlayResourceImage = 1,
    kOverlayResourceFont = 2,
    kOverlayResourceModel = 3,
};

struct FEResource;
// The game interface's resource hook: the record's handle from its bare
// base name by its type (the first of its words): an image of art group 2,
// else 4, else 3; a font of the current set (the default font when absent);
// a model's row (-1 when absent). Its status word (the second) is cleared.
void OVERLAY_ResolveResource(FEResource* record);

// The step's object: non-null from OVERLAY_Setup to OVERLAY_Shutdown.
void* OVERLAY_GetStep();
// Whether the text tables the match uses are the front end's (made before
// the step): they outlive the match.
bool OVERLAY_FrontEndTexts();
// Whether the step found the package archive (lazy screens load from it).
bool OVERLAY_PackagesOpen();
// The init step "OverlayManager".
void OverlayManager();
void OVERLAY_Setup();
void OVERLAY_Teardown();
void OVERLAY_Shutdown();
// Per frame: the screens, then the engine (seconds x 1200 engine ticks).
void OVERLAY_UpdateScreens(float seconds);
void OVERLAY_FEFrame(float seconds);
