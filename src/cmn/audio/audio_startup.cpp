/*
 * Brings the sound library and the game's audio layers up and down for the front end and for a
 * match. Both start-ups pass through bringUpLibrary, which takes the sound heap and gives it to
 * the library, and chooseMode, which picks the output; each then adds its own layers on top. The
 * heap, the effects block and the allocator are shared by the two sides, so only one of them can
 * be up at a time. A start-up that returns false leaves what it had brought up in place.
 */
#include "cmn/audio/audio_startup.h"

#include "cmn/audio/audiomgr.h"
#include "cmn/audio/ditty.h"
#include "cmn/audio/pbpspeech.h"
#include "cmn/audio/soundhooks.h"
#include "cmn/audio/streamchan.h"
#include "cmn/shell/settings.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"
#include "lib/sound/fx.h"
#include "lib/sound/plin.h"
#include "lib/sound/snd.h"

namespace {

constexpr std::uint32_t kFrontEndPool = 15;
constexpr std::uint32_t kMatchPool = 14;
constexpr int kRinkEffects = 284;
constexpr int kMonoRinkEffects = 285;

// The registry's module handles come from the start-up's pool.
class PoolAllocator final : public PlinAllocator {
public:
    // bringUpLibrary sets this again before it installs the allocator, so module handles and event
    // records come from pool 15 in the front end and pool 14 in a match.
    std::uint32_t pool = kFrontEndPool;
    void* allocate(std::uint32_t size) noexcept override {
        return HEAP_alloc("Plin module handle", std::int32_t(size), pool);
    }
    void release(void* block) override { HEAP_free(block); }
};

PoolAllocator gPlinAllocator;
void* gHeap = nullptr;
void* gEffects = nullptr;

void freeHeap() {
    if (gHeap)
        HEAP_free(gHeap);
    gHeap = nullptr;
}

// Steps 1 to 5 of both start-ups; false when the heap cannot be had.
bool bringUpLibrary(std::uint32_t pool) {
    freeHeap();
    gHeap = MEM_alloc("SND LIB HEAP", AUDIO_SOUNDHEAP, pool);
    if (!gHeap)
        return false;
    SND_registertasks();
    // The library works inside gHeap from here on, which is why both shutdowns call SND_shutdown
    // before freeHeap.
    SND_setmemory(0, gHeap, AUDIO_SOUNDHEAP);
    gPlinAllocator.pool = pool;
    PLIN_setallocator(&gPlinAllocator);
    PLIN_init();
    SND_installlockhooks();
    return true;
}

// The output mode from the `Speakers` setting; false when the query fails.
bool chooseMode() {
    // Setting 1 asks for mode 2 and, when that is not available, leaves the mode as it was while
    // still reporting success; the other settings ask for mode 1 and fall back to mode 0.
    std::uint8_t available = 0;
    if (SHELL_Settings()->speakerMode == 1) {
        if (SND_querymode(2, &available) < 0)
            return false;
        if (available)
            SND_setmode(2);
        return true;
    }
    if (SND_querymode(1, &available) < 0)
        return false;
    SND_setmode(available ? 1 : 0);
    return true;
}

} // namespace

bool AUDIO_StartupFrontEnd() {
    if (!bringUpLibrary(kFrontEndPool))
        return false;
    if (!chooseMode())
        return false;
    SND_start(0x80303);
    if (!AUDIO_InitManager(1) || !AUDIO_StartStreams(int(kFrontEndPool)))
        return false;
    PBP_LoadSpeechBanks(true);
    PBP_SetSpeechEnabled(true);
    return true;
}

void AUDIO_ShutdownFrontEnd() {
    AUDIO_ShutdownManager();
    AUDIO_StopStreams();
    PBP_UnloadSpeechBanks();
    PBP_SetSpeechEnabled(false);
    SND_shutdown();
    freeHeap();
}

bool AUDIO_StartupGame() {
    if (!bringUpLibrary(kMatchPool))
        return false;
    // Without an answer from the driver the match runs silent: later library calls say -10.
    if (chooseMode())
        SND_start(0x80303);
    if (!AUDIO_InitManager(0) || !AUDIO_StartStreams(int(kMatchPool)))
        return false;
    const ShellSettings* s = SHELL_Settings();
    AUDIO_SetStreamVolume(0, int(s->pbpVolume));
    AUDIO_SetStreamVolume(1, int(s->rinkSpeechVolume));
    AUDIO_SetStreamVolume(2, int(s->musicVolume));
    DITTY_Init();
    PBP_SetSpeechEnabled(true);
    AUDIO_InstallEventHooks();
    PBP_LoadSpeechBanks(false);
    PBP_ResetOncePerGameFlags();
    if (gEffects)
        HEAP_free(gEffects);
    std::uint32_t size = 0;
    // The audioQuality setting picks between rows 284 and 285. The block stays in gEffects after
    // the library has been given it, and AUDIO_ShutdownGame frees it only after SND_shutdown.
    gEffects = AUDIO_LoadRow(s->audioQuality ? kRinkEffects : kMonoRinkEffects, kMatchPool, &size);
    // Without the rink's file the match only loses its reverb.
    if (gEffects && SND_seteffectdata(16, 70, 1, gEffects, std::int32_t(size)) < 0)
        return false;
    DUCK_Enable();
    return true;
}

void AUDIO_ShutdownGame() {
    DITTY_Shutdown();
    PBP_UnloadSpeechBanks();
    DUCK_Disable();
    AUDIO_ShutdownManager();
    AUDIO_StopStreams();
    SND_shutdown();
    freeHeap();
    if (gEffects)
        HEAP_free(gEffects);
    gEffects = nullptr;
    AUDIO_RemoveEventHooks();
}

void* AUDIO_SoundHeap() {
    return gHeap;
}
