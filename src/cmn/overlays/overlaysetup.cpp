#include "cmn/overlays/overlaysetup.h"

#include "cmn/feng_support/artgroup.h"
#include "cmn/feng_support/fedraw.h"
#include "cmn/feng_support/fegameinterface.h"
#include "cmn/feng_support/fepackager.h"
#include "cmn/overlays/overlayfonts.h"
#include "cmn/overlays/overlayscreen.h"
#include "cmn/render_zqgl/modelman.h"
#include "lib/cmn/feng/fengine.h"
#include "lib/cmn/feng/fepackage.h"
#include "lib/cmn/render_zqgl/render_font.h"
#include "lib/platform/core/print.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/text/fehash.h"
#include "lib/platform/text/wordapi.h"

#include <cstdint>
#include <cstring>

namespace {

// The step carries no data of its own; it marks that the set-up exists.
struct OverlayStep {};
OverlayStep gStepObject;
OverlayStep* gStep = nullptr;
// The engine made for the match (none ran before it) goes with the match:
// its records live in heaps a later match may no longer have.
bool gMadeEngine = false;
// The art-group table made by the step (one made before it is not ours).
CArtGroupTable* gMadeTable = nullptr;
// Text tables made by the step; the front end's own outlive the match.
bool gMadeWords = false;
bool gPackagesOpen = false;

// The overlay packages' art lives in the front end's art groups: the
// resources release with them, not one by one.
void ReleaseNothing(FEResource*) {}

} // namespace

bool OVERLAY_FrontEndTexts() {
    return gStep && !gMadeWords;
}

bool OVERLAY_PackagesOpen() {
    return gPackagesOpen;
}

void* OVERLAY_GetStep() {
    return gStep;
}

void OverlayManager() {
    if (gStep)
        return;
    OVERLAY_Setup();
    gStep = &gStepObject;
}

void OVERLAY_ResolveResource(FEResource* record) {
    if (!record)
        return;
    // The bare base name: no folder, no extension.
    char base[CFEScreen::kNameSize] = {};
    std::strncpy(base, FE_BaseName(record->name ? record->name : ""), sizeof base - 1);
    if (char* dot = std::strrchr(base, '.'))
        *dot = '\0';
    switch (record->word2) {
    case kOverlayResourceImage: {
        CArtGroupTable* table = ARTGROUPTABLE_Get();
        const int row = !table ? -1 : table->HasGroup(2) ? 2 : table->HasGroup(4) ? 4 : 3;
        CTexture* texture = table ? table->GetTextureByHash(row, FEHashUpper(base)) : nullptr;
        record->handle = reinterpret_cast<std::uintptr_t>(texture);
        break;
    }
    case kOverlayResourceFont: {
        CRenderFont* font = RENDERFONT_Find(base);
        record->handle = reinterpret_cast<std::uintptr_t>(font ? font : CRenderFont::GetDefault());
        break;
    }
    case kOverlayResourceModel:
        record->handle = std::uintptr_t(std::intptr_t(MODELMAN_FindRow(base)));
        break;
    default:
        break;
    }
    record->word3 = 0;
}

void OVERLAY_Setup() {
    gMadeEngine = FEngine::Existing() == nullptr;
    CFEGameInterface::Create();
    FEDRAW_CreateContext();
    CFEScreenManager::Create();
    CFEDrawContext* context = FEDRAW_GetContext();
    if (context)
        context->Setup(1);
    FEngine& engine = FEngine::Get();
    CFEGameInterface* game = CFEGameInterface::Existing();
    if (game)
        engine.SetGameInterface(game);
    engine.Restart();
    engine.SetEnabled(true);
    if (context)
        context->enabled = 1;
    if (game) {
        game->SetResourceHook(OVERLAY_ResolveResource);
        game->SetReleaseHook(ReleaseNothing);
    }
    gMadeWords = WORDAPI_get() == nullptr;
    WORDAPI_create();
    CFEScreenManager& registry = CFEScreenManager::Get();
    registry.SetPackageFiles(kOverlayArtGroupArchive);
    if (!ARTGROUPTABLE_Get()) {
        gMadeTable = new CArtGroupTable;
        ARTGROUPTABLE_Set(gMadeTable);
        ARTGROUP_Create(gMadeTable, 4);
        gMadeTable->ReleaseSources();
    }
    CFEPackager* packager = FEPACKAGER_Get();
    packager->SetArchiveName(0, kOverlayPackageArchive);
    // A tree without the package archive plays without overlays: asking the
    // other sources for every package would only prompt for a disc.
    const bool packages = packager->OpenArchive(0);
    gPackagesOpen = packages;
    if (!packages)
        PRINT(PRINT_GRAPHICS, "OVERLAY_Setup - no overlay packages (%s)\n", kOverlayPackageArchive);
    RENDERFONT_SetFontSet(1);
    // The in-game fonts come from the font archive; a tree without it (a
    // headless match) draws with the 2D layer's default font.
    if (FILELOC_existsresolved(kOverlayFontArchive) != 0)
        RENDERFONT_LoadSet();
    registry.SetCreateHook(OVERLAY_CreateScreenHook());
    for (const char* name : kOverlayPermanentPackages) {
        if (!packages)
            break;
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
    if (gMadeTable) {
        if (ARTGROUPTABLE_Get() == gMadeTable)
            ARTGROUPTABLE_Set(nullptr);
        delete gMadeTable;
        gMadeTable = nullptr;
    }
    if (gMadeWords)
        WORDAPI_destroy();
    gMadeWords = false;
    // Packages unloaded from here on make no overlay screens.
    CFEScreenManager::Get().SetCreateHook(nullptr);
    CFEScreenManager::Destroy();
    OVERLAY_DeleteScreens();
    if (FEngine* engine = FEngine::Existing()) {
        engine->ReleasePackages();
        engine->inputOn = 1;
    }
    FEPACKAGER_Get()->CloseArchives();
    gPackagesOpen = false;
    FE_DeleteDrawContext();
    CFEGameInterface::Destroy();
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
