#include "cmn/overlays/overlaysetup.h"

#include "cmn/overlays/overlayfonts.h"
#include "cmn/overlays/overlayscreen.h"
#include "lib/cmn/feng/fengine.h"
#include "lib/platform/files/fileloc.h"

#include <cstdint>

namespace {

// The step carries no data of its own; it marks that the set-up exists.
struct OverlayStep {};
OverlayStep gStepObject;
OverlayStep* gStep = nullptr;
// The engine made for the match (none ran before it) goes with the match:
// its records live in heaps a later match may no longer have.
bool gMadeEngine = false;

const char* const kPermanent[] = {
    "Clock.fng",
    "Master_Overlay.fng",
    "Fight_InitiationNEW.fng",
    "Quick_Plays.fng",
    "LINE_CHANGE_HOME_temp.fng",
    "LINE_CHANGE_AWAY_temp.fng",
    "Pause_Menu_Background.fng",
};

} // namespace

void* OVERLAY_GetStep() {
    return gStep;
}

void OverlayManager() {
    if (gStep)
        return;
    OVERLAY_Setup();
    gStep = &gStepObject;
}

void OVERLAY_Setup() {
    gMadeEngine = FEngine::Existing() == nullptr;
    FEngine& engine = FEngine::Get();
    engine.Restart();
    engine.SetEnabled(true);
    RENDERFONT_SetFontSet(1);
    // The in-game fonts come from the font archive; a tree without it (a
    // headless match) draws with the 2D layer's default font.
    if (FILELOC_exists(kOverlayFontArchive))
        RENDERFONT_LoadSet();
    CFEScreenManager& registry = CFEScreenManager::Get();
    registry.SetCreateHook(OVERLAY_CreateScreenHook());
    for (const char* name : kPermanent) {
        FEPackage* p = registry.PushPackage(name);
        if (!p)
            continue;
        OVERLAY_SetAsleep(p, true);
        p->controllerMask = 0;
        OVERLAY_EnsureScreen(name);
    }
    engine.inputOn = 0;
}

void OVERLAY_Teardown() {
    RENDERFONT_FreeSet();
    // Packages loaded from here on make no overlay screens.
    CFEScreenManager::Get().SetCreateHook(nullptr);
    OVERLAY_DeleteScreens();
    if (FEngine* engine = FEngine::Existing()) {
        engine->ReleasePackages();
        engine->inputOn = 1;
    }
    if (gMadeEngine)
        FEngine::Reset();
    gMadeEngine = false;
    OVERLAY_InitLazyScreens();
}

void OVERLAY_Shutdown() {
    if (!gStep)
        return;
    OVERLAY_Teardown();
    gStep = nullptr;
}

void OVERLAY_UpdateScreens(float seconds) {
    CFEScreenManager& m = CFEScreenManager::Get();
    for (CFEScreen* s = m.head; s;) {
        CFEScreen* next = s->next;
        if (!s->disabled)
            s->Update(seconds);
        s = next;
    }
}

void OVERLAY_FEFrame(float seconds) {
    FEngine* engine = FEngine::Existing();
    if (!engine)
        return;
    engine->Update(std::int32_t(seconds * 1200.0f));
    engine->Render();
}
