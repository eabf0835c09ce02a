/*
 * Plays camera presets as behaviour graphs from an archive and hands the result on as seven
 * floats. TASMOR_SelectPreset only notes a request; TASMOR_Update carries it out, switching
 * behaviours and running the current one, which leaves its values in the camera entity for
 * TASMOR_CameraOutput to copy. Match-event hooks write phase, focus and points into gPresent, the
 * state shared by the whole system. TasmorCameraSystem must have started the engine before updates
 * do anything, and TASMOR_Shutdown or TASMOR_Reset takes the hooks off before stopping it.
 */
#include "cmn/replay/presentcam.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/core/puckphys.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/matchstate.h"
#include "cmn/replay/tasmornatives.h"
#include "cmn/shell/gametimer.h"
#include "lib/behaviour/activation.h"
#include "lib/behaviour/engine.h"
#include "lib/behaviour/entity.h"
#include "lib/behaviour/host.h"
#include "lib/behaviour/library.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/viv.h"
#include "lib/platform/math/random.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The archive row "TASMOR.VIV" of the game folder, named as the install
// tree names the folder.
constexpr const char* kArchivePath = "gamedata/TASMOR.VIV";
constexpr const char* kArchiveTag = "TASMOR_CAMERA_SYSTEM";
constexpr const char* kGraphImage = "Tasmlib.mgd";
constexpr const char* kMembers[] = {
    "OxaColou.blb", "OxaContr.blb", "OxaEntit.blb", "OxaEvent.blb", "OxaFloat.blb",
    "OxaIntMa.blb", "OxaLogic.blb", "OxaMisc.blb",  "OxaNativ.blb", "OxaStrin.blb",
    "OxaTime.blb",  "OxaTypes.blb", "OxaVecto.blb", "Tasmor.blb",
};
// Indexed by preset. Entry 0 is a placeholder that TASMOR_PresetBehaviour never reads, so the
// order here is what ties a preset to its graph.
constexpr std::uint16_t kPresetNumbers[TASMOR_PRESETS] = {
    0,      0x0801, 0x0810, 0x080E, 0x080F, 0x080D, 0x0800, 0x0806, 0x0807,
    0x0809, 0x080A, 0x0802, 0x0803, 0x0808, 0x0805, 0x080B, 0x080C,
};
constexpr std::uint32_t kDefaultBehaviour = 0;
constexpr std::int32_t kHistorySpacing = 990; // a tenth of a second of match time
constexpr float kRefreshUnits = 0.001f;
constexpr float kStopUnits = 0.033f;
constexpr float kNetNear = 720;
constexpr float kFocusFar = 3000;

PresentationCamera gPresent;
TasmorHistory gHistory;

// The engine's host: counts what the engine allocates.
class CameraHost final : public EngineHost {
public:
    void Log(const char* text) override { std::fputs(text, stderr); }
    void* Alloc(std::size_t size, const char* tag) noexcept override {
        ++gPresent.allocations;
        // A running total of the sizes asked for: Free lowers allocations but leaves this alone.
        gPresent.allocatedBytes += std::int64_t(size);
        return MEM_alloc(tag, size, 0);
    }
    void Free(void* memory) override {
        // A null must return before the count goes down, or allocations would drop for a block
        // that was never handed out.
        if (!memory)
            return;
        --gPresent.allocations;
        MEM_freebuffer(memory);
    }
};

// The top-level activation's context: the preset behaviours take no inputs
// and give their output through the camera entity.
class TopContext final : public BehaviourContext {
public:
    void Signal(BehaviourActivation*, std::uint32_t) override {}
    const void* GetInput(BehaviourActivation*, std::uint32_t) override {
        return BehaviourNullValue();
    }
    std::uint32_t SetOutput(BehaviourActivation*, std::uint32_t, const void*) override { return 0; }
};

// What lives between StartEngine and StopEngine. A non-null host means there is something to stop,
// even when the graphs were missing and root stayed null. A slot of 0 means no activation is held.
struct Engine {
    CameraHost* host = nullptr;
    std::uint8_t* archive = nullptr;
    std::uint32_t archiveSize = 0;
    BehaviourContainer* root = nullptr;
    CEntityInstance* entity = nullptr;
    ActivationSlot slot = 0;
    // Set by SwitchBehaviour and used up by the next RunBehaviour, so the opening activation
    // happens once per switch.
    bool firstRun = false;
    bool guard = false;
    TopContext context;
};
Engine gEngine;

void LoadArchive() {
    // Without the archive the rig works alone: nobody is asked for a disc.
    std::uint32_t size = 0;
    void* file = FILELOC_loadnoprompt(kArchivePath, 0, &size);
    if (file && size > 0) {
        // The loaded file belongs to the heap and is freed below, so the engine gets its own copy,
        // which stays until StopEngine because Member returns pointers into it.
        gEngine.archive = static_cast<std::uint8_t*>(OXAENGINE_Host().Alloc(size, kArchiveTag));
        if (gEngine.archive) {
            std::memcpy(gEngine.archive, file, size);
            gEngine.archiveSize = size;
        }
    }
    if (file)
        HEAP_free(file);
}

// Returns a pointer into the archive, not a copy: it must not be freed and ends with the archive.
// On failure the result is null and the size 0.
const std::uint8_t* Member(const char* name, std::uint32_t* size) {
    std::uint32_t offset = 0, length = 0;
    *size = 0;
    if (!gEngine.archive ||
        !VIV_findentry(gEngine.archive, gEngine.archiveSize, name, 0, &offset, &length))
        return nullptr;
    // Subtracting avoids a sum that could wrap. With an archive of 1000 bytes, offset 900 and
    // length 200, 200 exceeds the 100 bytes left and the entry is refused.
    if (offset > gEngine.archiveSize || length > gEngine.archiveSize - offset)
        return nullptr;
    *size = length;
    return gEngine.archive + offset;
}

// "TASMOR_LoadBlb": the archive read whole, each library image registered.
void TASMOR_LoadBlb() {
    LoadArchive();
    gPresent.missingMembers = 0;
    for (const char* name : kMembers) {
        std::uint32_t size = 0;
        const std::uint8_t* image = Member(name, &size);
        if (!image) {
            OXAENGINE_Logf("Error loading BLB file %s\n", name);
            ++gPresent.missingMembers;
            // One missing library does not stop the others from being registered. With no archive
            // at all, the count ends at 14.
            continue;
        }
        BehaviourRegistry::Get().RegisterImage(image, size);
    }
}

void ReleaseActivation() {
    if (BehaviourActivation* a = BehaviourActivation::FromHandle(gEngine.slot))
        gEngine.root->ReleaseActivation(a);
    gEngine.slot = 0;
}

// Steps the current behaviour by t. The third argument of ActivateBehaviour is 0 once after a
// switch and 2 on each run; StopEngine passes 1 at the end.
void RunBehaviour(float t) {
    if (gEngine.guard || !gEngine.root)
        return;
    // Stops a nested call from running the graph again while its own update is still under way.
    gEngine.guard = true;
    if (gEngine.firstRun) {
        gEngine.root->ActivateBehaviour(&gEngine.slot, gPresent.behaviour, 0, &gEngine.context, 0);
        gEngine.firstRun = false;
    }
    gEngine.root->ActivateBehaviour(&gEngine.slot, gPresent.behaviour, 2, &gEngine.context, 0);
    gEngine.root->Update(t);
    gEngine.guard = false;
}

// Asking for the behaviour already set does nothing, which is why RestartPreset has to pass
// through preset 0. A new one is run here with zero time, before TASMOR_Update runs it with the
// real step.
void SwitchBehaviour(std::uint32_t id) {
    if (id == gPresent.behaviour)
        return;
    ReleaseActivation();
    gPresent.behaviour = id;
    if (id == kDefaultBehaviour)
        return;
    gEngine.firstRun = true;
    RunBehaviour(0);
    // Cleared after the first run, so a caller that wants another phase must set it after the
    // switch.
    gPresent.phase = 0;
}

// Only presets 1 to 4 can be mirrored. Preference 1 mirrors them while endsflag is 0, preference 2
// while it is not, and other values mirror them at both ends.
bool Mirrored(std::int32_t preset) {
    if (preset < 1 || preset > 4)
        return false;
    // The camera-side preference keeps one team's attack on one side of the
    // picture: the ends the teams attack switch every period.
    const bool switched = MATCH().endsflag != 0;
    if (gPresent.sidePreference == 1 && switched)
        return false;
    if (gPresent.sidePreference == 2 && !switched)
        return false;
    return true;
}

void StartEngine() {
    // The host comes first because LoadArchive allocates through it, and the pools must exist
    // before the library images are registered.
    gEngine.host = new CameraHost;
    OXAENGINE_SetHost(gEngine.host);
    const std::uint32_t counts[5] = {15, 2, 15, 8, 3};
    BehaviourRegistry::Get().InitPools(counts);
    TASMOR_LoadBlb();
    OXAENGINE_Start(40, 512);
    OXAENGINE_InitNatives();
    TASMOR_RegisterNatives();
    std::uint32_t size = 0;
    const std::uint8_t* graphs = Member(kGraphImage, &size);
    // Without the graph image, running stays 0, so TASMOR_Update returns false and no preset ever
    // becomes active.
    if (!graphs) {
        OXAENGINE_Logf("Error loading %s\n", kGraphImage);
        return;
    }
    OXAENGINE_LoadGraphImage(OXAENGINE_GetEngine(), graphs, size);
    gEngine.root = new BehaviourContainer;
    gEngine.entity = gEngine.root->CreateEntity(TASMOR_ENTITY_CLASS, false);
    gPresent.entity = gEngine.entity ? gEngine.entity->Handle() : 0;
    gPresent.behaviour = kDefaultBehaviour;
    gPresent.running = 1;
}

void StopEngine() {
    if (!gEngine.host)
        return; // never started
    gPresent.running = 0;
    // A behaviour that is still active gets its closing activation and one short update while its
    // entity and graph still exist.
    if (gEngine.root && gPresent.active && gPresent.behaviour != kDefaultBehaviour) {
        gEngine.root->ActivateBehaviour(&gEngine.slot, gPresent.behaviour, 1, &gEngine.context, 0);
        gEngine.root->Update(kStopUnits);
    }
    gPresent.active = 0;
    if (gEngine.root && gEngine.entity)
        gEngine.root->DestroyEntity(gEngine.entity);
    gEngine.entity = nullptr;
    gPresent.entity = 0;
    TASMOR_FreeNativeBuffers();
    if (gEngine.root) {
        gEngine.root->Clear();
        delete gEngine.root;
        gEngine.root = nullptr;
    }
    gEngine.slot = 0;
    OXAENGINE_Stop();
    OXAENGINE_ShutdownNatives();
    BehaviourRegistry::Get().FreePools();
    BehaviourRegistry::Reset();
    // The archive came from the host's Alloc, so it goes back through the host before that is
    // detached and deleted.
    if (gEngine.archive)
        OXAENGINE_Host().Free(gEngine.archive);
    gEngine.archive = nullptr;
    gEngine.archiveSize = 0;
    OXAENGINE_SetHost(nullptr);
    delete gEngine.host;
    gEngine.host = nullptr;
    gPresent.behaviour = kDefaultBehaviour;
}

// Restarts the running preset: to 0 and back.
void RestartPreset() {
    // Kept in a local because the first update sets current to 0. Each select needs its own update
    // to take effect, and the blend of 0 makes the switch happen within that update.
    const std::int32_t preset = gPresent.current;
    if (preset == 0)
        return;
    TASMOR_SelectPreset(0, 0);
    TASMOR_Update(kRefreshUnits);
    TASMOR_SelectPreset(preset, 0);
    TASMOR_Update(kRefreshUnits);
}

// The match-event hooks; they only read the match.
void OnFaceoffLinedUp(const MatchEvent*) {
    gPresent.playBreak = 1;
    gPresent.hold = 0;
    RestartPreset();
    // Must follow RestartPreset, whose switch sets the phase back to 0.
    gPresent.phase = 3;
    gHistory = TasmorHistory();
}

void OnFaceoffComplete(const MatchEvent*) {
    gPresent.playBreak = 0;
    gPresent.phase = 2;
}

void OnGoal(const MatchEvent*) {
    const tPuck* puck = PUCK_Get();
    if (!puck)
        return;
    const CFVector3 p{puck->position[0], puck->position[1], puck->position[2]};
    const tNetActor* net = AIUTIL_GetNetNear(p, kNetNear);
    // No net that near keeps the previous point.
    if (!net || !net->trajectory)
        return;
    const CFVector3& n = net->trajectory->position;
    gPresent.event22Point[0] = n.x;
    gPresent.event22Point[1] = n.y;
    gPresent.event22Point[2] = n.z;
}

void OnStoppage(const MatchEvent* e) {
    gPresent.playBreak = 1;
    gPresent.phase = 4;
    const auto* summary = static_cast<const StoppageSummary*>(e->args);
    const tPuck* puck = PUCK_Get();
    if (!summary || summary->reason == 10 || !puck || gPresent.focusType == 0)
        return;
    // focusType holds the object number plus 9: a value of 12 looks up object 3. A 0 means no
    // focus and has already returned above.
    const CAIObject* focus = AI_GetObject(gPresent.focusType - 9);
    if (!focus || !focus->trajectory)
        return;
    const CFVector3& f = focus->trajectory->position;
    const float dx = f.x - puck->position[0], dy = f.y - puck->position[1],
                dz = f.z - puck->position[2];
    // Compares squares, so no root is needed. Offsets of 2000 and 2500 give 10,250,000, above
    // 9,000,000, and the focus is dropped.
    if (dx * dx + dy * dy + dz * dz > kFocusFar * kFocusFar)
        gPresent.focusType = 0;
}

void OnCarrier(const MatchEvent* e) {
    if (e->args)
        gPresent.focusActor = static_cast<const std::int32_t*>(e->args)[0];
}

void OnPenalty(const MatchEvent* e) {
    if (!e->args)
        return;
    // Copies the whole penalty array, so the event's arguments must be at least that large. Entry
    // 33 then becomes the focus actor.
    std::memcpy(gPresent.penalty, e->args, sizeof gPresent.penalty);
    gPresent.focusActor = gPresent.penalty[33];
}

constexpr struct {
    std::int32_t id;
    MatchEventCallback callback;
} kHooks[] = {
    {0, OnFaceoffLinedUp}, {1, OnFaceoffComplete}, {22, OnGoal},
    {25, OnStoppage},      {48, OnCarrier},        {49, OnPenalty},
};

void Subscribe(bool on) {
    for (const auto& h : kHooks) {
        // Removing first, even when subscribing, keeps a hook from being registered twice and
        // called twice per event.
        ZRVBC_Unsubscribe(h.id, h.callback);
        if (on)
            ZRVBC_Subscribe(h.id, h.callback);
    }
}

} // namespace

std::uint32_t TASMOR_PresetBehaviour(std::int32_t preset) {
    if (preset < 1 || preset >= TASMOR_PRESETS)
        return kDefaultBehaviour;
    // The number fills the upper 16 bits of the id: preset 6 has 0x0800 and gives 0x08000000.
    return std::uint32_t(kPresetNumbers[preset]) << 16;
}

void TasmorCameraSystem() {
    // A previous match's engine goes first.
    Subscribe(false);
    StopEngine();
    gPresent.started = 1;
    gPresent.current = 0;
    StartEngine();
    gHistory = TasmorHistory();
    gPresent.sidePreference = 0;
    Subscribe(true);
    // With current at 0 this only counts a refresh. A preset requested earlier is kept and starts
    // at the first TASMOR_Update.
    TASMOR_RefreshPreset();
}

void TASMOR_Shutdown() {
    gPresent.current = 0;
    Subscribe(false);
    StopEngine();
    gHistory = TasmorHistory();
}

bool TASMOR_Update(float t) {
    if (!gPresent.running)
        return false;
    gPresent.t = t;
    if (gPresent.requested != gPresent.current) {
        // The blend is a delay before the switch, during which the old behaviour is not run. With
        // 0.5 and steps of 0.2 it goes 0.3, 0.1, 0, and the fourth call switches.
        if (gPresent.blend > 0) {
            gPresent.blend = std::max(0.0f, gPresent.blend - t);
            return TASMOR_IsActive();
        }
        // Set before the switch, because SwitchBehaviour already runs the new behaviour once.
        gPresent.mirror = Mirrored(gPresent.requested) ? 1 : 0;
        SwitchBehaviour(TASMOR_PresetBehaviour(gPresent.requested));
        gPresent.current = gPresent.requested;
    }
    if (gPresent.current != 0) {
        RunBehaviour(t);
        gPresent.active = 1;
    } else if (gPresent.active) {
        ReleaseActivation();
        gPresent.active = 0;
    }
    return TASMOR_IsActive();
}

bool TASMOR_IsActive() {
    return gPresent.running && gPresent.current != 0;
}

// On false the caller's cells are left untouched. The size check keeps the copy of seven floats
// inside the entity's values.
bool TASMOR_CameraOutput(float cells[7]) {
    if (!TASMOR_IsActive() || !gEngine.entity || !gEngine.entity->Values() ||
        gEngine.entity->ValueSize() < 7 * sizeof(float))
        return false;
    std::memcpy(cells, gEngine.entity->Values(), 7 * sizeof(float));
    std::copy(cells, cells + 3, gPresent.lastOutput);
    return true;
}

void TASMOR_SetHold(bool on) {
    gPresent.hold = on ? 1 : 0;
}

bool TASMOR_GetHold() {
    return gPresent.hold != 0;
}

void TASMOR_SetPhase(std::int32_t phase) {
    gPresent.phase = phase;
}

std::int32_t TASMOR_GetPhase() {
    return gPresent.phase;
}

void TASMOR_SetCameraSide(std::int32_t preference) {
    gPresent.sidePreference = preference;
    // The mirror flag is worked out only at a switch, so a running preset must restart to take up
    // the new side.
    TASMOR_RefreshPreset();
}

void TASMOR_RefreshPreset() {
    ++gPresent.refreshes;
    if (gPresent.current == 0)
        return;
    RestartPreset();
}

void TASMOR_SelectPreset(std::int32_t preset, float blend) {
    gPresent.requested = preset;
    gPresent.blend = blend;
    if (preset == 6)
        gPresent.blockWord = 1;
}

void TASMOR_SelectPresetWithFocus(std::int32_t preset, std::int32_t actor) {
    gPresent.focusActor = actor;
    TASMOR_SelectPreset(preset, 0);
}

void TASMOR_SetShot(std::int32_t a, std::int32_t b) {
    gPresent.shotActors[0] = a;
    gPresent.shotActors[1] = b;
}

void TASMOR_SetFocus(std::int32_t mode, std::int32_t side) {
    gPresent.focusMode = mode;
    gPresent.focusSide = side;
}

void TASMOR_HistorySample(float value, const float position[3]) {
    // Samples closer than 990 units to the last are skipped, unless the clock has gone back. After
    // one at 5000, 5500 is skipped while 5990 and 4000 are both stored.
    const std::int32_t now = g_ZRVTimer.m_sim.GetRaw();
    if (gHistory.lastTime != 0 && now - gHistory.lastTime < kHistorySpacing &&
        now >= gHistory.lastTime)
        return;
    TasmorHistoryEntry& e = gHistory.entries[gHistory.index];
    e.time = now;
    e.value = value;
    std::copy(position, position + 3, e.position);
    gHistory.lastTime = now;
    gHistory.lastValue = value;
    // The index names the slot to write next, so the newest entry is the one before it, and a full
    // ring overwrites its oldest.
    gHistory.index = (gHistory.index + 1) % TASMOR_HISTORY;
}

const TasmorHistory& TASMOR_History() {
    return gHistory;
}

bool TASMOR_Chance(std::int32_t percent) {
    // The remainder is at most 99, so 100 percent always succeeds; 30 succeeds for remainders
    // below 30.
    return RAND_NextPresentation() % 100 < percent;
}

const float* TASMOR_OverridePoint() {
    return nullptr;
}

const PresentationCamera& TASMOR_State() {
    return gPresent;
}

PresentationCamera& TASMOR_Writable() {
    return gPresent;
}

void TASMOR_Reset() {
    Subscribe(false);
    // Stopping must come before gPresent is replaced: it reads the active flag and behaviour
    // there, and its frees lower the allocation count.
    StopEngine();
    gPresent = PresentationCamera();
    gHistory = TasmorHistory();
}
