#include "cmn/replay/director.h"

#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/match/clock.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/snapshot/milestone.h"
#include "cmn/render_zqgl/scripts/entities.h"
#include "cmn/render_zqgl/scripts/scriptbank.h"
#include "cmn/replay/dirsnapshot.h"
#include "lib/animscript/bank_data.h"
#include "lib/animscript/script_format.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/heap.h"

#include <cstring>

namespace {

DirectorState gDirector;

IDirectorOverlays gNoOverlays;
IDirectorOverlays* gOverlays = &gNoOverlays;

// Live-play ticks between two clock events while the clock display is off.
constexpr std::int32_t kLivePlayTicks = 900;

constexpr const char* kBank = "gamedata/scripts.viv|scdata.sbk";
constexpr const char* kKeptBundle = "00000096";
constexpr std::uint32_t kScriptsPool = 13;

CAsyncFileLoader* gLoader = nullptr;
CScriptsArchive* gArchive = nullptr;
CAnimBankData* gBank = nullptr;
std::uint8_t* gBankImage = nullptr;

// The bundle's script record; the archive waits for it.
ANIMSCRIPT_IMAGE LoadAnimFile(const char* name) {
    ANIMSCRIPT_IMAGE image;
    if (!gArchive)
        return image;
    gArchive->Request(name);
    std::uint32_t size = 0;
    image.data = gArchive->ScriptRecord(name, &size);
    image.size = image.data ? size : 0;
    return image;
}

void ReleaseAnimFile(const char* name, ANIMSCRIPT_IMAGE) {
    if (gArchive && std::strcmp(name, kKeptBundle) != 0)
        gArchive->Release(name);
}

// A scene that drove the puck or a net hands its trajectory back to the
// actor's own AI trajectory, which drives it in play: taking it away left
// that controller inactive for the rest of the match.
class CActorHandBack final : public IScriptHandBack {
public:
    explicit CActorHandBack(int handle) : handle_(handle) {}
    void HandBack(CTrajectory* driven) override {
        const CAIObject* a = AIOBJ_Get(handle_);
        if (a && a->ownTrajectory && driven)
            a->ownTrajectory->Attach(driven);
    }

private:
    int handle_;
};

// Object entities 0-2: the puck, then the nets 0 and 1 as the render state
// holds them.
CActorHandBack gObjectHandBack[3] = {CActorHandBack(AI_HANDLE_PUCK),
                                     CActorHandBack(AI_HANDLE_NET_NEG),
                                     CActorHandBack(AI_HANDLE_NET_POS)};

} // namespace

void DIR_ClearGameplayCalled() {
    gDirector.gameplaycalled = 0;
}

bool DIR_IsGameplayCalled() {
    return gDirector.gameplaycalled != 0;
}

void DIR_StopScript() {
    if (gDirector.gameplaycalled) {
        gDirector.preparedIndex = -1;
        return;
    }
    if (gDirector.preparedCategory < 0 && gDirector.preparedIndex < 0)
        return;
    gDirector.preparedCategory = gDirector.preparedIndex = -1;
    gDirector.requested = -1;
    gDirector.scriptplaying = 0;
    if (!gDirector.started)
        return;
    gDirector.started = 0;
    if (CZRVScriptEntityDatabase* db = CZRVScriptEntityDatabase::Get()) {
        for (int i = 0; i < 2; ++i)
            if (db->AnimPlayer(i))
                db->AnimPlayer(i)->Stop();
        if (db->DirPlayer())
            db->DirPlayer()->Stop();
    }
}

const void* DIR_PrepareScript(std::int32_t category, std::int32_t index) {
    DIR_StopScript();
    gDirector.requested = -1;
    gDirector.scriptsStarted = -1;
    gDirector.scriptplaying = 0;
    gDirector.started = 0;
    // The callers keep to the bank's bounds; anything else finds no set.
    if (!gBank || category < 0 || category > 96 || index < 0 ||
        category >= gBank->DirCategoryCount() || index >= gBank->DirScriptCount(category))
        return nullptr;
    const DSCRIPT_HEADER* set = gBank->DirScriptAt(category, index);
    if (!set)
        return nullptr;
    gDirector.preparedCategory = category;
    gDirector.preparedIndex = index;
    return set;
}

bool DIR_IsIdle() {
    return gDirector.preparedCategory < 0;
}

bool DIR_IsIdleOrStopped() {
    return DIR_IsIdle() || !gDirector.scriptplaying;
}

void DIR_PlayHooks(std::int32_t hook) {
    gDirector.lasthook = hook;
}

void DIR_SetOverlays(IDirectorOverlays* overlays) {
    gOverlays = overlays ? overlays : &gNoOverlays;
}

void DIR_StartGameplay() {
    DIR_SnapshotStats();
    gOverlays->QueueEvent(1, 0, 0);
    gDirector.gameplaycalled = 1;
    gDirector.livePlayCounter = kLivePlayTicks;
    gOverlays->QueueEvent(48, 0, 0);
    gDirector.running = 1;
}

void DIR_TakeCues(const TickCues& cues) {
    for (const CueSnapshot& c : cues.Of<CueSnapshot>())
        if (c.call == MSC_RESET_DIRECTOR)
            DIR_StartGameplay();
}

void DIR_Init() {
    gDirector.gameplaycalled = 0;
    gDirector.ready = 1;
    gDirector.running = 0;
    DIR_SnapshotStats();
}

void DIR_Init2() {
    DIR_LoadScripts();
    gDirector.scriptsloaded = 1;
}

void DIR_SetFileLoader(CAsyncFileLoader* loader) {
    gLoader = loader;
}

void DIR_LoadScripts() {
    DIR_Shutdown();
    if (gLoader)
        gArchive = new CScriptsArchive(*gLoader);
    std::uint32_t size = 0;
    gBankImage = static_cast<std::uint8_t*>(FILELOC_loadnoprompt(kBank, kScriptsPool, &size));
    if (gBankImage) {
        gBank = new CAnimBankData(gBankImage, size);
        gBank->SetCallbacks(LoadAnimFile, ReleaseAnimFile);
    }
    CZRVScriptEntityDatabase* db = CZRVScriptEntityDatabase::Create(gBank);
    if (!db)
        return;
    for (int i = 0; i < 3; ++i)
        if (CAnimScriptObjectPlayer* object = db->Object(i))
            object->SetHandBack(&gObjectHandBack[i]);
    db->SetArchive(gArchive);
    db->SetTrackHook([](const std::uint8_t* entity) {
        return ANIMSCRIPT_RandomBelow(
            animscript::Read16(entity + animscript::kEntityTracks,
                               animscript::Reversed(entity + animscript::kEntityFlag)));
    });
    if (CZRVDirScriptPlayer* dir = db->DirPlayer()) {
        dir->SetRandomVariant(false);
        dir->SetCycleScripts(true);
    }
    if (gArchive)
        gArchive->Request(kKeptBundle);
}

void DIR_Update() {
    SCRIPTS_Tick();
    CZRVScriptEntityDatabase* db = CZRVScriptEntityDatabase::Get();
    if (db && db->AnimPlayer(0) && !db->AnimPlayer(0)->Script() && db->AnimPlayer(1))
        db->AnimPlayer(1)->Stop();
}

void DIR_Tick() {
    gOverlays->Update();
    if (gArchive)
        gArchive->Pump();
    DIR_Update();
    if (!gDirector.running)
        return;
    // Once per clock second while the clock runs.
    if (CLOCK_GetTicksLeft() == 0)
        DIR_SnapshotStats();
    // With the clock display off the box still shows every 30 s of play.
    if (!gOverlays->ClockDisplay() && GAME_IsPlayLive() && --gDirector.livePlayCounter <= 0) {
        gOverlays->QueueEvent(0, 0, 0);
        gDirector.livePlayCounter = kLivePlayTicks;
    }
}

// Nothing of the director's frame is built yet.
void DIR_Frame() {}

void DIR_Shutdown() {
    if (CZRVScriptEntityDatabase* db = CZRVScriptEntityDatabase::Get())
        if (db->DirPlayer())
            db->DirPlayer()->Stop();
    CZRVScriptEntityDatabase::Destroy();
    delete gBank;
    gBank = nullptr;
    if (gBankImage)
        HEAP_free(gBankImage);
    gBankImage = nullptr;
    delete gArchive;
    gArchive = nullptr;
}

CAnimBankData* DIR_GetBank() {
    return gBank;
}

CScriptsArchive* DIR_GetArchive() {
    return gArchive;
}

const DirectorState& DIR_State() {
    return gDirector;
}

void DIR_Reset() {
    gDirector = DirectorState();
}
