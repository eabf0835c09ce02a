/*
 * Runs directed cutscene scripts for the match and keeps one shared state, gDirector, that says
 * what is prepared, playing and hidden. A set is first prepared and then played step by step; the
 * bank fetches its animation bundles through the load and release callbacks here, and the
 * placement hook moves each script to where its actors stand. The tick pumps loads, steps the
 * scenes and refreshes the scripted marks, and the frame uses those marks to decide which other
 * actors to hide from the camera. The file loader and the cameras have to be set before the init
 * steps that use them.
 */
#include "cmn/replay/director.h"

#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/faceoffstate.h"
#include "cmn/ai/flowstate.h"
#include "cmn/ai/match/clock.h"
#include "cmn/ai/match/fight.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/snapshot/milestone.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/r2d.h"
#include "cmn/render_zqgl/renderinit.h"
#include "cmn/render_zqgl/rensys.h"
#include "cmn/render_zqgl/scripts/entities.h"
#include "cmn/render_zqgl/scripts/scriptbank.h"
#include "cmn/replay/camdetail.h"
#include "cmn/replay/dirbuffers.h"
#include "cmn/replay/dircue.h"
#include "cmn/replay/dirsnapshot.h"
#include "cmn/replay/replay.h"
#include "lib/animscript/bank_data.h"
#include "lib/animscript/dir_script.h"
#include "lib/animscript/script_format.h"
#include "lib/platform/core/print.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/math/trig.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/text/wordapi.h"
#include "sys/clock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Other modules read this through DIR_State, which hands out a const reference, so changes to it
// go through the functions here.
DirectorState gDirector;

// A do-nothing object stands in while no overlay manager is set, so gOverlays is never null and
// its callers need no test. gNoCameras does the same for gCameras.
IDirectorOverlays gNoOverlays;
IDirectorOverlays* gOverlays = &gNoOverlays;

// Live-play ticks between two clock events while the clock display is off.
constexpr std::int32_t kLivePlayTicks = 900;

constexpr const char* kBank = "gamedata/scripts.viv|scdata.sbk";
// DIR_LoadScripts requests this bundle and DIR_ReleaseAnimFile ignores its name, so scripts that
// use it cannot drop it.
constexpr const char* kKeptBundle = "00000096";
constexpr std::uint32_t kScriptsPool = 13;

// The loader belongs to the caller and is not deleted here. The archive, the bank and the bank's
// image are owned by this module: DIR_LoadScripts makes them and DIR_Shutdown releases them.
CAsyncFileLoader* gLoader = nullptr;
CScriptsArchive* gArchive = nullptr;
CAnimBankData* gBank = nullptr;
std::uint8_t* gBankImage = nullptr;

IDirectorCameras gNoCameras;
IDirectorCameras* gCameras = &gNoCameras;

// Entries are null until DIR_SetPlacementCallbacks fills them, and DIR_PlaceScript leaves the
// placement alone when it meets a null one.
DIR_PlacementCallback gPlacement[13] = {};

constexpr int kDcatLines = 6;
constexpr std::size_t kDcatText = 64; // the line buffer: 63 characters and the end
char gDcat[kDcatLines][kDcatText] = {};

void ClearDcat() {
    for (char* line : gDcat)
        line[0] = 0;
}

// A scene that drove the puck or a net hands its trajectory back to the
// actor's own AI trajectory, which drives it in play: taking it away left
// that controller inactive for the rest of the match.
class CActorHandBack final : public IScriptHandBack {
public:
    // Keeps the handle and not a pointer, so the actor is looked up at the moment of handing back
    // and may be absent by then.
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

// Clamping comes before the cast because a float outside the 16-bit range has no defined
// conversion. The bounds passed here, 3400 at most, fit easily.
std::int16_t Clamp16(float v, float lo, float hi) {
    return std::int16_t(std::clamp(v, lo, hi));
}

bool TeamSet(const CAIObject* a) {
    return a->team != 0;
}

// The casts drop the fraction towards zero, so 10.9 becomes 10 and -10.9 becomes -10. The angle is
// left as the script gave it.
void AtActor(DirPlacement& p, const CAIObject* a) {
    const CFVector3 at = AIOBJ_GetPosition(a);
    p.x = std::int16_t(at.x);
    p.z = std::int16_t(at.z);
}

std::int32_t PlaceNone(DirPlacement&, const CAIObject* const*, int) {
    return 0;
}
std::int32_t PlaceAtActorFacing(DirPlacement& p, const CAIObject* const* actors, int) {
    AtActor(p, actors[0]);
    // The trajectory now driving the actor wins over its own one. With neither, the script's angle
    // stays.
    const CAITrajectory* t =
        actors[0]->trajectory ? actors[0]->trajectory : actors[0]->ownTrajectory;
    // Converts radians to 65536 a turn. A quarter turn gives 16384, and minus a quarter gives
    // -16384, which the unsigned cast wraps to 49152; going through a signed integer first is what
    // makes the negative case well defined.
    if (t)
        p.angle = std::uint16_t(std::int32_t(t->heading.value * 32768.0f / kAnglePi));
    return 0;
}
std::int32_t PlaceAtActor(DirPlacement& p, const CAIObject* const* actors, int) {
    AtActor(p, actors[0]);
    return 0;
}
// Turns the placement half a circle about the rink's origin, so both the point and the heading
// change. (100, -2000) facing 0x4000 becomes (-100, 2000) facing 0xC000, and a second turn wraps
// back to 0x4000.
void Turn(DirPlacement& p) {
    p.angle = std::uint16_t(p.angle + 0x8000);
    p.x = std::int16_t(-p.x);
    p.z = std::int16_t(-p.z);
}
std::int32_t TurnForTeamClear(DirPlacement& p, const CAIObject* const* actors, int) {
    if (!TeamSet(actors[0]))
        Turn(p);
    return 0;
}
std::int32_t TurnForTeamSet(DirPlacement& p, const CAIObject* const* actors, int) {
    if (TeamSet(actors[0]))
        Turn(p);
    return 0;
}
// Leaves the placement as it is and answers only through the result: DIR_PlaceScript turns the 1
// into status 3. StatusSet is the opposite test.
std::int32_t StatusClear(DirPlacement&, const CAIObject* const* actors, int) {
    return actors[0]->offIce == 0 ? 1 : 0;
}
std::int32_t StatusSet(DirPlacement&, const CAIObject* const* actors, int) {
    return actors[0]->offIce != 0 ? 1 : 0;
}
std::int32_t AtFaceoffSpot(DirPlacement& p, const CAIObject* const* actors, int) {
    p.x = std::int16_t(FACEOFF_GetSpotX());
    p.z = std::int16_t(FACEOFF_GetSpotZ());
    p.angle = TeamSet(actors[0]) ? 0 : 0x8000;
    return 0;
}
// The puck's point, remembered while the puck is absent.
float gPuckX = 0, gPuckZ = 0;
std::int32_t AtPuck(DirPlacement& p, const CAIObject* const*, int) {
    if (const CAIObject* puck = AIOBJ_Get(AI_HANDLE_PUCK)) {
        const CFVector3 at = AIOBJ_GetPosition(puck);
        gPuckX = at.x;
        gPuckZ = at.z;
    }
    // Only the placement is clamped. The remembered point keeps its full value, so the limits
    // apply afresh at each use.
    p.x = Clamp16(gPuckX, -1200, 1200);
    p.z = Clamp16(gPuckZ, -3400, 3400);
    p.angle = 0;
    return 0;
}
// The actor's own end (9) or the other (10): 1500..3400 faces 0x8000.
void AtEnd(DirPlacement& p, const CAIObject* a, bool farEnd) {
    const CFVector3 at = AIOBJ_GetPosition(a);
    p.x = Clamp16(at.x, -1200, 1200);
    if (farEnd) {
        p.z = Clamp16(at.z, 1500, 3400);
        p.angle = 0x8000;
    } else {
        p.z = Clamp16(at.z, -3400, -1500);
        p.angle = 0;
    }
}
// The team decides the end, not where the actor stands: a set team maps to positive z, a clear one
// to negative z. An actor of a set team at z = -2000 is therefore placed at z = 1500.
std::int32_t AtOwnEnd(DirPlacement& p, const CAIObject* const* actors, int) {
    AtEnd(p, actors[0], TeamSet(actors[0]));
    return 0;
}
std::int32_t AtOtherEnd(DirPlacement& p, const CAIObject* const* actors, int) {
    AtEnd(p, actors[0], !TeamSet(actors[0]));
    return 0;
}
std::int32_t AtActorFacingEnd(DirPlacement& p, const CAIObject* const* actors, int) {
    const CFVector3 at = AIOBJ_GetPosition(actors[0]);
    p.x = Clamp16(at.x, -1200, 1200);
    p.z = Clamp16(at.z, -3400, 3400);
    // Tests the clamped, truncated z, so an actor at z = 0.5 counts as 0 and faces 0.
    p.angle = p.z > 0 ? 0x8000 : 0;
    return 0;
}
// Returns the earlier result as well, so a placement that was marked mirrored stays so when
// repeated. DIR_PlaceScript then stores the same values again, which lets several scripts in a row
// share one placement.
std::int32_t LastPlacement(DirPlacement& p, const CAIObject* const*, int) {
    p.x = std::int16_t(gDirector.lastX);
    p.z = std::int16_t(gDirector.lastZ);
    p.angle = gDirector.lastAngle;
    return gDirector.lastResult;
}

// The placement hook of the entity database: the skeleton entities' actors.
void PlacementHook(ANIMSCRIPT_HEADER* script, float* origin, std::uint32_t& mode,
                   std::uint32_t word, CAnimScriptEntityPlayer** players) {
    const CAIObject* actors[256] = {};
    int count = 0;
    if (script) {
        const std::uint8_t* s = animscript::Bytes(script);
        // The cap matches the size of the actors array; entities past 256 are not looked up.
        // Entities that are not skeletons leave their slot null, so an actor's index stays equal
        // to its entity's index.
        count = std::min<int>(animscript::Read16(s + animscript::kScriptEntities), 256);
        for (int i = 0; i < count && players; ++i)
            if (const auto* k = dynamic_cast<const CAnimScriptSkeletonPlayer*>(players[i]))
                actors[i] = AIOBJ_Get(k->Actor());
    }
    DIR_PlaceScript(script ? animscript::Bytes(script) : nullptr, origin, mode, word, actors,
                    count);
}

} // namespace

void DIR_ClearGameplayCalled() {
    gDirector.gameplaycalled = 0;
}

bool DIR_IsGameplayCalled() {
    return gDirector.gameplaycalled != 0;
}

// Has two strengths. While gameplay is filmed, category 5 index 2 becomes category 5 index -1 and
// nothing else stops. Because the category survives, a later call with the flag cleared still gets
// past the idle test and does the full stop.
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
    // A set that was prepared but never played has given the players nothing to do, so resetting
    // the indices is enough.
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
    ClearDcat();
    if (gDirector.dcatSprite >= 0)
        R2D_StopSprite(gDirector.dcatSprite);
    gDirector.dcatSprite = -1;
    RENDER_SetCutsceneMode(0);
    // Has to follow the players' stops: the marks are read from whether each skeleton still plays.
    DIR_SyncActors();
}

// Stops the previous set before checking the new one, so a request that fails still ends what was
// playing. The play counters are reset here too, which makes the next DIR_PlayNext count as the
// set's first step.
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

// The script number is only recorded in the state. Which step runs is decided by the player, which
// moves to its next script on each call.
void DIR_PlayNext(std::int32_t script) {
    gDirector.requested = script;
    gDirector.scriptplaying = 1;
    CZRVScriptEntityDatabase* db = CZRVScriptEntityDatabase::Get();
    CZRVDirScriptPlayer* player = db ? db->DirPlayer() : nullptr;
    DirScriptBufferManager* buffers = DirScriptBufferManager::Get();
    if (!gDirector.started) {
        gDirector.started = 1;
        if (player)
            player->SetRequest(buffers ? buffers->Current() : nullptr);
        if (buffers)
            buffers->releaseCounter = 0;
    }
    // The playing flag was raised above and falls again if there is no player, no held request or
    // no further script. The counter starts at -1, so it is the zero-based number of the latest
    // step: 0 after the first success, 2 after the third.
    if (player && player->HeldRequest() && player->NextScript())
        ++gDirector.scriptsStarted;
    else
        gDirector.scriptplaying = 0;
    DIR_SyncActors();
}

bool DIR_IsReplayScript() {
    CZRVScriptEntityDatabase* db = CZRVScriptEntityDatabase::Get();
    const CZRVDirScriptPlayer* player = db ? db->DirPlayer() : nullptr;
    const std::uint8_t* step = player ? player->CurrentCategorySequence() : nullptr;
    // Exact: the name field holds "REPLAY" and its end.
    return step && std::memcmp(step + animscript::kCatSeqName, "REPLAY", 7) == 0;
}

std::int32_t DIR_CategoryArgCount(std::int32_t category) {
    const std::uint8_t* record =
        gBank && category >= 0 && category <= 96 ? gBank->DirCategory(category) : nullptr;
    return record ? std::int32_t(animscript::SequenceCount(record)) : 0;
}

void DIR_ClearTrigger(std::int32_t actor) {
    if (actor >= 0 && actor < 47)
        gDirector.restore[actor] = 0;
}

std::int32_t DIR_EmphasisEntry(int i) {
    return CM_EmphasisEntry(i);
}

void DIR_SetCameras(IDirectorCameras* cameras) {
    gCameras = cameras ? cameras : &gNoCameras;
}

// A rejected pair leaves the last accepted fightA and fightB in place and does not reach the
// cameras.
void DIR_FightShot(std::int32_t a, std::int32_t b) {
    // A pair outside the actors (no fight set up) would leave the rows off.
    if (a < 0 || a >= 47 || b < 0 || b >= 47)
        return;
    gDirector.fightA = a;
    gDirector.fightB = b;
    gCameras->FightShot(a, b);
}

void DIR_SetPlacementCallbacks() {
    // The position in this table is the number a script uses. DIR_PlaceScript lets 0, 8 and 12 run
    // without a first actor, so whatever stands there must not read actors[0].
    const DIR_PlacementCallback table[13] = {
        PlaceNone,   PlaceAtActorFacing, PlaceAtActor,  TurnForTeamClear, TurnForTeamSet,
        StatusClear, StatusSet,          AtFaceoffSpot, AtPuck,           AtOwnEnd,
        AtOtherEnd,  AtActorFacingEnd,   LastPlacement};
    std::copy(std::begin(table), std::end(table), gPlacement);
}

void DIR_PlaceScript(const std::uint8_t*, float placement[6], std::uint32_t& status,
                     std::uint32_t index, const CAIObject* const* actors, int count) {
    // All ones is -1 seen as unsigned and selects callback 0. Numbers from 13 up return before
    // anything is written, so the status and the last placement keep their old values.
    const std::uint32_t i = index == 0xFFFFFFFFu ? 0 : index;
    if (i >= 13 || !gPlacement[i])
        return;
    // Callbacks 0, 8 and 12 do without the first role's actor.
    const CAIObject* first = count > 0 && actors ? actors[0] : nullptr;
    if (!first && i != 0 && i != 8 && i != 12)
        return;
    DirPlacement p;
    p.x = std::int16_t(placement[0]);
    p.z = std::int16_t(placement[2]);
    // 182.04445 is 65536 / 360, so 90 degrees becomes 16384. The way back multiplies by 360 /
    // 65536, which gives angles from 0 up to just under 360: -90 goes in and 270 comes out.
    p.angle = std::uint16_t(std::int32_t(placement[4] * 182.04445f));
    const CAIObject* const none[1] = {nullptr};
    // With no actor list the callback gets a one-entry list holding null, so the array pointer
    // itself is valid.
    const std::int32_t result = gPlacement[i](p, count > 0 && actors ? actors : none, count);
    gDirector.lastX = p.x;
    gDirector.lastZ = p.z;
    gDirector.lastAngle = p.angle;
    gDirector.lastResult = result;
    status = (result & 1) ? 3 : 0;
    // The truncated integers are written back even by callback 0, so an x of 10.7 comes out as 10.
    // The height and the other two angles are not touched.
    placement[0] = p.x;
    placement[2] = p.z;
    placement[4] = float(p.angle) * 0.0054931640625f;
}

// Rebuilds all the marks from the players instead of adjusting them, so it can be called after any
// start or stop. Without a database every mark is cleared.
void DIR_SyncActors() {
    CZRVScriptEntityDatabase* db = CZRVScriptEntityDatabase::Get();
    for (int i = 0; i < 47; ++i) {
        const CAnimScriptSkeletonPlayer* k = db ? db->Skeleton(i) : nullptr;
        gDirector.scripted[i] = k && k->Playing() ? 1 : 0;
    }
}

// Takes a hold on the bundle with Request. On success the hold stays until DIR_ReleaseAnimFile; on
// failure it is given back here and the returned image is empty.
ANIMSCRIPT_IMAGE DIR_LoadAnimFile(const char* name) {
    ANIMSCRIPT_IMAGE image;
    if (!gArchive || !name)
        return image;
    gArchive->Request(name);
    // Only a record still loading is waited for: a bundle the archive does
    // not hold (or whose load failed) would keep the script waiting for ever.
    std::uint32_t size = 0;
    image.data = gArchive->FindSlot(name) >= 0 ? gArchive->ScriptRecord(name, &size) : nullptr;
    image.size = image.data ? size : 0;
    if (!image.data) {
        PRINT(PRINT_FILE, "DIR_LoadAnimFile - no script record %s in %s\n", name,
              SCRIPTBANK_ARCHIVE);
        gArchive->Release(name);
        // Only leaves a note. DIR_Update carries out the stop after it has stepped the scripts,
        // outside this load callback.
        gDirector.stopPending = 1;
    }
    return image;
}

// Without a current script buffer this is a plain release. Otherwise it also moves the counter
// that tells the buffers how far the set has got, which selects what to prefetch.
void DIR_ReleaseAnimFile(const char* name) {
    if (!gArchive || !name || std::strcmp(name, kKeptBundle) == 0)
        return;
    DirScriptBufferManager* buffers = DirScriptBufferManager::Get();
    if (!buffers || !buffers->Current()) {
        gArchive->Release(name);
        return;
    }
    // A skip set by the previous release cancels one count. From counter 3 with exactly two
    // bundles held, this release makes it 4 and sets skip; the next one clears skip and leaves it
    // at 4.
    if (buffers->skip)
        buffers->skip = 0;
    else
        ++buffers->releaseCounter;
    // Asked before Release, because letting the bundle go can change how many are held.
    if (gArchive->ExactlyTwoHeld())
        buffers->skip = 1;
    gArchive->Release(name);
    buffers->Prefetch(buffers->releaseCounter);
}

void DIR_PlayHooks(std::int32_t hook) {
    gDirector.lasthook = hook;
    if (hook == static_cast<std::int32_t>(DirectorCall::Fight))
        DIR_FightShot(FIGHT_GetFighter(0), FIGHT_GetFighter(1));
}

void DIR_SetOverlays(IDirectorOverlays* overlays) {
    gOverlays = overlays ? overlays : &gNoOverlays;
}

// Restarts the live-play countdown from its full length and raises the flag that makes
// DIR_StopScript take its short path until DIR_ClearGameplayCalled.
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
    // Registers with the cameras set at this moment. Cameras handed over later by DIR_SetCameras
    // are not given the hook.
    gCameras->WatchKindChanges(DIR_HideRequest);
    gDirector.ready = 1;
    gDirector.running = 0;
    DIR_SnapshotStats();
    // The slot test keeps a repeated init from adding a second sprite; DIR_Shutdown puts the slot
    // back to -1.
    if (g_GameData.gameMode == 9 && gDirector.blinkSprite < 0)
        gDirector.blinkSprite =
            R2D_AddSprite(230, 20, 180, 118, nullptr, DIR_BlinkText, -1, 0, 1, 0);
}

void DIR_Init2() {
    DIR_LoadScripts();
    // Must come after DIR_LoadScripts, which begins with DIR_Shutdown and would destroy the
    // buffers again.
    DirScriptBufferManager::Create();
    gDirector.scriptsloaded = 1;
}

void DIR_SetFileLoader(CAsyncFileLoader* loader) {
    gLoader = loader;
}

void DIR_LoadScripts() {
    // Drops what an earlier load made, so loading twice neither leaks nor mixes two banks.
    DIR_Shutdown();
    if (gLoader)
        gArchive = new CScriptsArchive(*gLoader);
    std::uint32_t size = 0;
    gBankImage = static_cast<std::uint8_t*>(FILELOC_loadnoprompt(kBank, kScriptsPool, &size));
    if (gBankImage) {
        gBank = new CAnimBankData(gBankImage, size);
        // The release callback needs only the name, so the image the bank passes is ignored.
        gBank->SetCallbacks(DIR_LoadAnimFile,
                            [](const char* name, ANIMSCRIPT_IMAGE) { DIR_ReleaseAnimFile(name); });
    }
    CZRVScriptEntityDatabase* db = CZRVScriptEntityDatabase::Create(gBank);
    if (!db)
        return;
    // Object i gets hand-back i, so the order of gObjectHandBack must follow the database's object
    // entities.
    for (int i = 0; i < 3; ++i)
        if (CAnimScriptObjectPlayer* object = db->Object(i))
            object->SetHandBack(&gObjectHandBack[i]);
    db->SetArchive(gArchive);
    DIR_SetPlacementCallbacks();
    db->SetPlacementHook(PlacementHook);
    db->SetTrackHook([](const std::uint8_t* entity) {
        return ANIMSCRIPT_RandomBelow(
            animscript::Read16(entity + animscript::kEntityTracks,
                               animscript::Reversed(entity + animscript::kEntityFlag)));
    });
    if (CZRVDirScriptPlayer* dir = db->DirPlayer()) {
        dir->SetRandomVariant(false);
        dir->SetCycleScripts(true);
        dir->SetStepped(true);
    }
    gDirector.preparedCategory = gDirector.preparedIndex = -1;
    gDirector.scriptplaying = gDirector.started = 0;
    ClearDcat();
    if (gArchive)
        gArchive->Request(kKeptBundle);
}

// Steps the scripts first and then settles the flags, so a missing bundle or a finished script
// shows in the state within the same tick. What follows the sync only fills the DCAT box.
void DIR_Update() {
    SCRIPTS_Tick();
    CZRVScriptEntityDatabase* db = CZRVScriptEntityDatabase::Get();
    CZRVDirScriptPlayer* player = db ? db->DirPlayer() : nullptr;
    if (gDirector.stopPending) {
        gDirector.stopPending = 0;
        if (player)
            player->Stop();
        gDirector.scriptplaying = 0;
    }
    // Player 1 does not outlive player 0: once player 0 has no script, player 1 is stopped.
    if (db && db->AnimPlayer(0) && !db->AnimPlayer(0)->Script() && db->AnimPlayer(1))
        db->AnimPlayer(1)->Stop();
    if (gDirector.scriptplaying && (!player || player->IsFinished()))
        gDirector.scriptplaying = 0;
    DIR_SyncActors();
    ClearDcat();
    const bool plays = player && player->Script() && gDirector.preparedCategory >= 0;
    if (!DIRCUE_State().enable || !plays) {
        if (gDirector.dcatSprite >= 0)
            R2D_StopSprite(gDirector.dcatSprite);
        gDirector.dcatSprite = -1;
        return;
    }
    if (gDirector.dcatSprite < 0)
        gDirector.dcatSprite =
            R2D_AddSprite(180, 310, 280, 140, nullptr, DIR_DrawDcat, -1, 0, 1, 0);
    const std::uint8_t* category = gBank->DirCategory(gDirector.preparedCategory);
    // Bank names fill up to 32 bytes and may lack an end. The copies write 32 bytes, so the 33rd
    // stays zero and closes the string through each reuse.
    char name[33] = {};
    if (category)
        std::memcpy(name, category + animscript::kCategoryName, 32);
    // Numbers are shown from 1, so category 0 reads as 1/97.
    std::snprintf(gDcat[0], kDcatText, "%s (%d/%d)", name, gDirector.preparedCategory + 1, 97);
    const DSCRIPT_HEADER* set = player->Script();
    std::memcpy(
        name, animscript::Bytes(const_cast<DSCRIPT_HEADER*>(set)) + animscript::kDirScriptName, 32);
    std::snprintf(gDcat[1], kDcatText, "%s", name);
    if (const std::uint8_t* step = player->CurrentCategorySequence()) {
        std::memcpy(name, step + animscript::kCatSeqName, 32);
        std::snprintf(gDcat[2], kDcatText, "%s", name);
        std::snprintf(gDcat[3], kDcatText, "%s (%d/%d)", player->CurrentVariantName().c_str(),
                      player->CurrentVariantIndex() + 1, int(animscript::VariantCount(step)));
    }
    std::snprintf(gDcat[4], kDcatText, "%s", gDcat[0]);
    const CZRVAnimScriptPlayer* anim = db->AnimPlayer(0);
    if (anim && anim->Script()) {
        char bundle[16];
        SCRIPT_BundleName(bundle, animscript::Read32(animscript::Bytes(anim->Script()) +
                                                     animscript::kScriptBundle));
        std::snprintf(gDcat[5], kDcatText, "%s", bundle);
    }
}

// Pumps the archive before stepping the scenes, so bundles whose loads complete in this tick can
// be used by it. The timers below wait until DIR_StartGameplay has run.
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
        // The count falls only while the display is off and play is live, so a stoppage pauses it
        // and does not restart it.
        gDirector.livePlayCounter = kLivePlayTicks;
    }
}

void DIR_Frame() {
    DIR_HideBlockers();
}

namespace {

// Within the director's 47 actors only; a handle without a render actor
// cannot be drawn anyway.
void MarkHidden(int handle, std::uint8_t hidden) {
    if (CRenderActorList* list = RENDER_GetActorList())
        if (handle < list->count)
            if (CRenderActor* a = list->Get(handle))
                a->drawHidden = hidden;
}

// Every existing unscripted actor but goalies within 480 of the scripted
// actor s in x and in z, 480 included.
void HideNear(int s, const std::uint8_t* scripted) {
    const CAIObject* mark = AIOBJ_Get(s);
    if (!mark)
        return;
    const CFVector3 at = AIOBJ_GetPosition(mark);
    for (int i = 0; i < 47; ++i) {
        const CAIObject* a = AIOBJ_Get(i);
        if (i == s || !a || scripted[i] || a->kind == 1)
            continue;
        const CFVector3 p = AIOBJ_GetPosition(a);
        // This is a square, not a circle: an actor 480 away on both axes is hidden although it is
        // about 679 away in a straight line.
        if (std::fabs(p.x - at.x) <= 480.0f && std::fabs(p.z - at.z) <= 480.0f)
            MarkHidden(i, 1);
    }
}

} // namespace

// Works in two passes after measuring. The near pass ignores the camera and spares goalies; the
// camera pass makes no exception for them.
void DIR_HideActors(const std::uint8_t* scripted, const float camera[3], bool check) {
    float distance[47] = {};
    float farthest = 0;
    for (int i = 0; i < 47; ++i) {
        const CAIObject* a = AIOBJ_Get(i);
        if (!a)
            continue;
        const CFVector3 p = AIOBJ_GetPosition(a);
        // Distance is measured on the ice plane; the camera's height plays no part.
        distance[i] = MATH_length2d(p.x - camera[0], p.z - camera[2]);
        if (scripted[i])
            farthest = std::max(farthest, distance[i]);
    }
    if (check)
        for (int i = 0; i < 47; ++i)
            if (scripted[i])
                HideNear(i, scripted);
    // The comparison is strict. With scripted actors at 900 and 1500, an unscripted one at 1200 is
    // hidden and one at 1500 stays. With no scripted actor farthest is 0, so nothing is hidden.
    for (int i = 0; i < 47; ++i)
        if (!scripted[i] && AIOBJ_Get(i) && distance[i] < farthest)
            MarkHidden(i, 1);
}

void DIR_ShowActors() {
    for (int i = 0; i < 47; ++i)
        MarkHidden(i, 0);
}

void DIR_HideBlockers() {
    float camera[3] = {};
    // The camera is asked last, and a false answer shows everyone. In that case hideCheck is kept,
    // so a pending request waits for the first frame that does hide.
    if (!GAMESTATE_IsOutsidePlay() || CReplay::GetMode() != 1 || !gCameras->Position(camera)) {
        DIR_ShowActors();
        return;
    }
    DIR_HideActors(gDirector.scripted, camera, gDirector.hideCheck != 0);
    gDirector.hideCheck = 0;
}

void DIR_HideRequest() {
    // The restore values are never set, so none is applied.
    if (GAMESTATE_IsOutsidePlay())
        gDirector.hideCheck = 1;
}

const char* DIR_DcatText(int line) {
    return line >= 0 && line < kDcatLines ? gDcat[line] : "";
}

// Draws in the first half of each second: at 1200 ms the remainder is 200 and the text shows, at
// 1700 ms it is 700 and it does not.
int DIR_BlinkText(int op, int, std::intptr_t) {
    if (op != R2D_OP_DRAW || sys::now_ms() % 1000 >= 500)
        return 0;
    const char* text = WORDAPI_getstring(0, 1076);
    R2D_SetFont(static_cast<CRenderFont*>(const_cast<void*>(RENDER_GetInterfaceFont())));
    R2D_SetColour(0xffd7b735);
    R2D_Print(1, 90, 0, text ? text : "");
    return 0;
}

int DIR_DrawDcat(int op, int, std::intptr_t) {
    if (op != R2D_OP_DRAW)
        return 0;
    // The labels pair by index with the rows DIR_Update fills; row 4 repeats the text of row 0.
    static const char* const kLabels[kDcatLines] = {"DCAT", "DSC", "SUB", "VAR", "CAT", "ANIM"};
    R2D_SetFont(static_cast<CRenderFont*>(const_cast<void*>(RENDER_GetInterfaceFont())));
    R2D_DrawAt(0, 0, 280, 140, 0xaf8f8fcf, 0xaf8f8fcf, 0xaf1f1f5f, 0xaf1f1f5f, 0, 1);
    for (int i = 0; i < kDcatLines; ++i) {
        if (gDcat[i][0] == 0)
            continue; // keeps its place
        // Works on a copy because the underscores are replaced for display, while DIR_DcatText
        // still returns the stored row.
        char line[kDcatText];
        std::memcpy(line, gDcat[i], sizeof line); // a row always ends within its buffer
        std::replace(line, line + std::strlen(line), '_', ' ');
        const float y = 4.0f + 20.0f * float(i);
        R2D_SetColour(0xffc0c0c0);
        R2D_Print(0, 4, y, kLabels[i]);
        R2D_SetColour(0xffffffa0);
        R2D_Print(0, 85, y, line);
    }
    return 0;
}

// Takes things down from user to used: the sprites whose callbacks draw from here, the buffers and
// players, the database built on the bank, the bank, then its image. The archive goes last because
// the bank's callbacks use it. Null and -1 afterwards make a second call harmless.
void DIR_Shutdown() {
    if (gDirector.blinkSprite >= 0)
        R2D_StopSprite(gDirector.blinkSprite);
    gDirector.blinkSprite = -1;
    if (gDirector.dcatSprite >= 0)
        R2D_StopSprite(gDirector.dcatSprite);
    gDirector.dcatSprite = -1;
    ClearDcat();
    DirScriptBufferManager::Destroy();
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

// Null before DIR_LoadScripts, after DIR_Shutdown and when the bank file did not load. Do not keep
// the pointer across a reload, which deletes the old bank.
CAnimBankData* DIR_GetBank() {
    return gBank;
}

CScriptsArchive* DIR_GetArchive() {
    return gArchive;
}

const DirectorState& DIR_State() {
    return gDirector;
}

// Puts back only the state's starting values. The bank, the archive and the players are left
// alone; releasing those is DIR_Shutdown's work.
void DIR_Reset() {
    gDirector = DirectorState();
}
