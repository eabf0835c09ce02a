/*
 * Runs the game's sound for one of two modes, a match or the front end, with its state in the
 * single record gM. AUDIO_InitManager loads the stream buffer, module, program and banks in that
 * order and AUDIO_ShutdownManager takes them down again; gM.mode is set before the first load, so
 * the shutdown also clears up after a start that failed halfway. User settings pass through a mix
 * table into interface parameters, while AUDIO_Service, run as a periodic task, moves the master
 * fade and updates the crowd and the arena music.
 */
#include "cmn/audio/audiomgr.h"

#include "cmn/audio/pbphandlers.h"

#include "cmn/audio/audio_startup.h"
#include "cmn/audio/audionames.h"
#include "cmn/audio/audiopan.h"
#include "cmn/audio/commentary.h"
#include "cmn/audio/crowdamb.h"
#include "cmn/audio/ditty.h"
#include "cmn/audio/streamchan.h"
#include "cmn/shell/settings.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/math/numeric.h"
#include "lib/platform/math/random.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/synctask.h"
#include "lib/platform/threads/timer.h"
#include "lib/sound/bank.h"
#include "lib/sound/plin.h"
#include "lib/sound/program.h"
#include "lib/sound/snd.h"
#include "lib/sound/streamer.h"

#include <algorithm>
#include <string>

namespace {

constexpr int kModuleRow = 282;
constexpr int kProgramRow = 283;
constexpr int kMaxBanks = 3;
constexpr int kGameSettings = 19;
constexpr int kOneTickMs = 10;

// A stream of -1 means the bank has no stream file to go with it, and loadBanks then passes null
// instead of a path.
struct BankRow {
    int bank, stream;
};
struct ModeFiles {
    std::uint32_t pool;
    std::uint32_t loadFlags;
    int bankCount;
    BankRow banks[kMaxBanks];
};
// Indexed by audio mode: row 0 is the match with three banks, row 1 the front end with two. The
// {0, 0} entry lies past bankCount and is not read.
constexpr ModeFiles kModes[2] = {
    {14, 1038, 3, {{277, 269}, {276, 270}, {278, 271}}},
    {15, 1295, 2, {{273, -1}, {278, 271}, {0, 0}}},
};

// Rows by Speakers (non-zero first), then the mix word; kinds music,
// play-by-play, speech, effects, crowd.
constexpr float kMix[4][5] = {
    {0.72f, 1.27f, 1.27f, 0.7f, 0.55f},
    {0.35f, 0.8f, 0.75f, 1.0f, 1.27f},
    {0.3f, 1.27f, 1.27f, 0.7f, 0.55f},
    {0.35f, 0.8f, 0.75f, 1.0f, 1.27f},
};

// Says which base volume a parameter scales: CROWD and EFFECTS carry their mix factor, PLAINMUSIC
// is the music setting without one.
enum Base { CROWD, EFFECTS, PLAINMUSIC };
struct MixParam {
    int name;
    Base base;
    float factor;
};
// Applied in a match only, by AUDIO_ApplyEffectMix. Each factor is at most 1, so a base within
// 0..32767 cannot leave the parameter range.
const MixParam kMixParams[] = {
    {AUDIO_NAME("AhVolume"), CROWD, 0.4f},
    {AUDIO_NAME("AngryVolume"), CROWD, 0.5f},
    {AUDIO_NAME("ApplauseVolume"), CROWD, 0.7f},
    {AUDIO_NAME("BooVolume"), CROWD, 0.35f},
    {AUDIO_NAME("BreakawayVolume"), CROWD, 0.5f},
    {AUDIO_NAME("ChantVolume"), CROWD, 0.5f},
    {AUDIO_NAME("CheerVolume"), CROWD, 0.5f},
    {AUDIO_NAME("CrowdStrVolume"), CROWD, 0.18f},
    {AUDIO_NAME("CrowdVolume_ram_"), CROWD, 0.18f},
    {AUDIO_NAME("GoalVolume"), CROWD, 1.0f},
    {AUDIO_NAME("HeckleVolume"), CROWD, 0.65f},
    {AUDIO_NAME("OhVolume"), CROWD, 1.0f},
    {AUDIO_NAME("shoot_volume"), CROWD, 0.45f},
    {AUDIO_NAME("CollisionVolume"), EFFECTS, 0.7f},
    {AUDIO_NAME("FireworksVolume"), EFFECTS, 0.5f},
    {AUDIO_NAME("GlassVolume"), EFFECTS, 0.5f},
    {AUDIO_NAME("HornVolume"), EFFECTS, 0.3f},
    {AUDIO_NAME("MiscVolume"), EFFECTS, 0.8f},
    {AUDIO_NAME("PassShotVolume"), EFFECTS, 0.65f},
    {AUDIO_NAME("PuckVolume"), EFFECTS, 1.0f},
    {AUDIO_NAME("SkatesVolume"), EFFECTS, 0.8f},
    {AUDIO_NAME("WhistleVolume"), EFFECTS, 0.7f},
    {AUDIO_NAME("CountdownVolume"), EFFECTS, 1.0f},
    {AUDIO_NAME("send_photo_volume"), EFFECTS, 0.45f},
    {AUDIO_NAME("send_victory_volume"), EFFECTS, 0.45f},
    {AUDIO_NAME("send_intro_volume"), PLAINMUSIC, 0.45f},
    {AUDIO_NAME("send_anthem_volume"), EFFECTS, 0.45f},
    {AUDIO_NAME("send_signal_volume"), EFFECTS, 1.0f},
    {AUDIO_NAME("send_blocker_volume"), EFFECTS, 0.7f},
    {AUDIO_NAME("send_chest_volume"), EFFECTS, 0.6f},
    {AUDIO_NAME("send_glove_volume"), EFFECTS, 1.0f},
    {AUDIO_NAME("send_pad_volume"), EFFECTS, 0.6f},
    {AUDIO_NAME("send_shot_volume"), EFFECTS, 0.4f},
    {AUDIO_NAME("send_puckglass_volume"), EFFECTS, 0.6f},
    {AUDIO_NAME("send_puckboard_volume"), EFFECTS, 0.7f},
    {AUDIO_NAME("send_fight_volume"), EFFECTS, 1.0f},
};

struct Manager {
    bool started = false;
    // Set near the start of AUDIO_InitManager and kept until the shutdown, so 0 or 1 with started
    // still false marks a start that did not finish.
    int mode = -1;
    void* streamBuffer = nullptr;
    void* module = nullptr;
    std::uint32_t moduleSize = 0;
    bool moduleLinked = false;
    void* program = nullptr;
    bool programBound = false;
    void* banks[kMaxBanks] = {};
    int keys[kMaxBanks] = {};
    bool frontEndBanks = false;
    // The last value set for each kind, -1 for none yet. Only the first cacheLength entries are in
    // use, 19 in a match and 1 in the front end.
    std::int32_t cache[kGameSettings] = {};
    int cacheLength = 0;
    int masterTarget = 0;
    // Tick at which the running fade began; zero or less means no fade, so the functions that
    // start one store at least 1.
    std::int32_t fadeStart = -1;
    bool paused = false;
    bool gameTasks = false;
    std::int32_t lastSlow = 0;
    int savedStream[3] = {}; // channels 2, 0, 1
    std::int32_t savedSetting[2] = {};
    AudioEventInstance* slots[AUDIOSLOT_COUNT] = {};
    std::int32_t commentCounter = 0;
    bool cuePlayed[2] = {}; // 43, 31
};
Manager gM;

const ShellSettings& settings() {
    return *SHELL_Settings();
}

// The base of one mix: the setting on the 0..32767 scale times its factor.
std::int32_t mixBase(std::uint32_t percent, float factor) {
    // At 50 percent this is 16383, and the crowd factor 1.27 makes it 20806; 100 percent would
    // give 41614 and is held at 32767.
    const std::int32_t scaled = std::int32_t(percent) * 32767 / 100;
    return std::clamp(MATH_roundtoint(float(scaled) * factor), 0, 32767);
}
std::int32_t crowdBase() {
    return mixBase(settings().crowdVolume, AUDIO_GetMixFactor(4));
}
std::int32_t effectsBase() {
    return mixBase(settings().soundVolume, AUDIO_GetMixFactor(3));
}
std::int32_t musicBase() {
    return mixBase(settings().musicVolume, AUDIO_GetMixFactor(0));
}
std::int32_t plainMusicBase() {
    return MATH_roundtoint(float(std::int32_t(settings().musicVolume) * 32767 / 100));
}

// A missing audio file leaves the game silent instead of asking for the disc.
void* loadRow(int row, std::uint32_t flags, std::uint32_t* size) {
    // The row counts as missing only when both the path lookup and the existence test fail; the
    // load is tried when either succeeds.
    std::string path;
    if (!FILELOC_buildpath(path, row) && !FILELOC_exists(path.c_str()))
        return nullptr;
    return FILELOC_loadbyid(row, flags, size);
}

void freeBlock(void*& block) {
    if (block)
        HEAP_free(block);
    block = nullptr;
}

void releaseAllSlots() {
    for (AudioEventInstance*& slot : gM.slots)
        AUDIO_ReleaseSlot(slot);
}

bool loadBanks(const ModeFiles& files) {
    for (int i = 0; i < files.bankCount; ++i) {
        const BankRow& row = files.banks[i];
        std::uint32_t size = 0;
        gM.banks[i] = loadRow(row.bank, files.loadFlags, &size);
        FILELOC_openviv(nullptr);
        std::string path;
        if (row.stream != -1)
            FILELOC_buildpath(path, row.stream);
        // The block is stored in gM before this test, and each key as soon as it is known, so a
        // failure leaves the earlier banks where AUDIO_ShutdownManager finds them.
        if (!gM.banks[i])
            return false;
        gM.keys[i] =
            SND_loadbank(gM.banks[i], size, row.stream != -1 ? path.c_str() : nullptr, 0, nullptr);
        if (gM.keys[i] < 0)
            return false;
    }
    return true;
}

void fadeStep() {
    if (gM.fadeStart <= 0)
        return;
    // The level climbs from zero to the target over 100 ticks: 40 ticks into a fade to 127 it is
    // 0.4 * 127, set as 51. A target of 0 ends the fade on its first step.
    int v = MATH_roundtoint(float(AUDIO_Now() - gM.fadeStart) * 0.01f * float(gM.masterTarget));
    if (v >= gM.masterTarget) {
        gM.fadeStart = -1;
        v = gM.masterTarget;
    }
    SND_setmastervolume(v);
}

void beginFadeTo127() {
    // A target already at 127 starts no new ramp, so a repeated call does not drop the level.
    if (gM.masterTarget != 127) {
        gM.masterTarget = 127;
        gM.fadeStart = std::max(AUDIO_Now(), 1);
    }
}

// Waits while the periodic tasks run; nothing to wait on without a timer.
void waitTicks(std::int32_t ticks) {
    if (TIMER_getfrequency() > 0)
        TIMER_wait(ticks);
}

} // namespace

void* AUDIO_LoadRow(int row, std::uint32_t flags, std::uint32_t* size) {
    return loadRow(row, flags, size);
}

std::int32_t AUDIO_Now() {
    return TIMER_getcount();
}

bool AUDIO_InitManager(int mode) {
    // A second call does nothing, even when it asks for the other mode; a mode change has to go
    // through AUDIO_ShutdownManager first.
    if (gM.started)
        return true;
    if (mode != 0 && mode != 1)
        return false;
    const ModeFiles& files = kModes[mode];
    gM.mode = mode;
    gM.commentCounter = 0;
    gM.cuePlayed[0] = gM.cuePlayed[1] = false;
    // -1 lies outside the 0..32767 range, so the first value set for a kind is not mistaken for an
    // unchanged one.
    std::fill(std::begin(gM.cache), std::end(gM.cache), -1);

    gM.streamBuffer = MEM_alloc("KORT stream buffer", AUDIO_STREAMERBUFFER, files.pool);
    if (!gM.streamBuffer ||
        SND_setstreambuffer(gM.streamBuffer, AUDIO_STREAMERBUFFER, AUDIO_STREAMERCOUNT) < 0)
        return false;
    std::uint32_t programSize = 0;
    gM.module = loadRow(kModuleRow, files.loadFlags, &gM.moduleSize);
    gM.program = loadRow(kProgramRow, files.loadFlags, &programSize);
    if (!gM.module || !gM.program)
        return false;
    if (PLIN_linkmodule(gM.module, gM.moduleSize) < 0)
        return false;
    gM.moduleLinked = true;
    if (SND_bindprogram(gM.program, programSize) < 0)
        return false;
    gM.programBound = true;
    // In the front end the handles stay unbound here; AUDIO_StartEvent and AUDIO_SetParamRaw
    // resolve each one when its first use fails.
    if (mode == 0)
        AUDIO_BindAllHandles();
    if (!loadBanks(files))
        return false;
    gM.frontEndBanks = mode == 1;

    gM.started = true;
    gM.cacheLength = mode == 0 ? kGameSettings : 1;
    if (mode == 0)
        AUDIO_ResetCrowdOh();
    AUDIO_ApplyMusicMix();
    AUDIO_ApplyEffectMix();
    if (mode == 0) {
        AUDIO_SetParamRaw(AUDIO_NAME("send_music_volume"), musicBase());
        if (!gM.slots[AUDIOSLOT_INTROTUNE]) {
            // A tune number from 0 to 9, started only when the slot is empty so that an instance
            // already kept there is not lost.
            const std::int32_t tune = std::int32_t(RAND_NextPresentation() % 10);
            gM.slots[AUDIOSLOT_INTROTUNE] =
                AUDIO_StartEvent(AUDIO_NAME("FESFX_MenuLoops"), &tune, 1);
        }
    }
    return true;
}

void AUDIO_ShutdownManager() {
    if (gM.mode < 0)
        return;
    // Instances go first, while the module and program they were started from are still in place.
    // Banks, streamer, program and module follow, and each block is freed only after the library
    // has been told to let go of it.
    releaseAllSlots();
    for (int i = 0; i < kMaxBanks; ++i) {
        if (gM.keys[i] > 0)
            SND_unloadbank(gM.keys[i]);
        gM.keys[i] = 0;
        freeBlock(gM.banks[i]);
    }
    if (gM.mode == 0)
        CROWD_ShutdownAmbience();
    SND_resetstreamer();
    freeBlock(gM.streamBuffer);
    if (gM.programBound)
        SND_unbindprogram();
    if (gM.moduleLinked)
        PLIN_unlinkmodule(gM.module);
    // The handles were resolved against the module just unlinked and must not be used with the
    // next one.
    AUDIO_UnbindAllHandles();
    gM.programBound = gM.moduleLinked = false;
    freeBlock(gM.program);
    freeBlock(gM.module);
    gM.started = false;
    gM.frontEndBanks = false;
    gM.mode = -1;
    gM.cacheLength = 0;
}

int AUDIO_GetMode() {
    return gM.started ? gM.mode : -1;
}

bool AUDIO_IsStarted() {
    return gM.started;
}

bool AUDIO_FrontEndBanksLoaded() {
    return gM.frontEndBanks;
}

void AUDIO_ClearFrontEndBanksLoaded() {
    gM.frontEndBanks = false;
}

bool AUDIO_Start() {
    if (!AUDIO_StartupFrontEnd())
        return false;
    gM.paused = false;
    gM.gameTasks = false;
    beginFadeTo127();
    SYNCTASK_add(AUDIO_Service, AUDIO_SERVICEPERIOD, AUDIO_SERVICEPERIOD);
    return true;
}

bool AUDIO_StartGameAudio() {
    gM.paused = false;
    if (!AUDIO_StartupGame())
        return false;
    beginFadeTo127();
    gM.gameTasks = true;
    PBP_ResetPlayState();
    return true;
}

void AUDIO_RegisterSynctasks() {
    SYNCTASK_add(AUDIO_Service, AUDIO_SERVICEPERIOD, AUDIO_SERVICEPERIOD);
    // The match's broadcaster exists from gameplay start on.
    PBP_ResetHandlerState();
    PBP_SubscribeHandlers();
    // AUDIO_StartGameAudio sets gameTasks as one of its last steps, so the two play-by-play tasks
    // are added only when the match audio came up.
    if (gM.gameTasks) {
        SYNCTASK_add(PBP_UpdatePlayContextTask, PBP_CHECKPERIOD, 0);
        SYNCTASK_add(PBP_UpdatePaceTask, PBP_CHECKPERIOD, 0);
    }
}

void AUDIO_Stop() {
    // First: the shutdown's waits run the periodic tasks, and the match's
    // actors may be gone already.
    if (gM.gameTasks) {
        SYNCTASK_remove(PBP_UpdatePlayContextTask);
        SYNCTASK_remove(PBP_UpdatePaceTask);
        SYNCTASK_remove(AUDIO_RotateSongs);
    }
    AUDIO_ShutdownGame();
    SYNCTASK_remove(AUDIO_Service);
    gM.gameTasks = false;
}

bool AUDIO_SetMasterVolume(int percent) {
    if (!gM.started)
        return false;
    // 50 percent becomes 63, since the integer division drops the rest.
    const int target = std::clamp(percent, 0, 100) * 127 / 100;
    if (target != gM.masterTarget) {
        gM.masterTarget = target;
        gM.fadeStart = std::max(AUDIO_Now(), 1);
    }
    return true;
}

int AUDIO_GetMasterTarget() {
    return gM.masterTarget;
}

std::int32_t AUDIO_Service(std::int32_t, std::int32_t) {
    // The fade and the delayed speech run even when the master target is zero or audio is paused;
    // only the slower crowd and music work below stops.
    fadeStep();
    PBP_ServiceDelayed();
    if (gM.masterTarget == 0 || gM.paused)
        return 0;
    const std::int32_t now = AUDIO_Now();
    if (now - gM.lastSlow >= AUDIO_SLOWPERIOD) {
        gM.lastSlow = now;
        CROWD_Update();
        AUDIO_CheckArenaMusic();
    }
    return 1;
}

bool AUDIO_Pause() {
    if (!gM.started)
        return true;
    gM.savedStream[0] = AUDIO_GetStreamVolume(2);
    gM.savedStream[1] = AUDIO_GetStreamVolume(0);
    gM.savedStream[2] = AUDIO_GetStreamVolume(1);
    gM.savedSetting[0] = gM.cache[0];
    gM.savedSetting[1] = gM.cache[1];
    for (int channel : {2, 0, 1})
        AUDIO_FadeStreamVolume(channel, 0, kOneTickMs);
    // Lets six ticks pass so that the short fades have time to run before the streams are held.
    waitTicks(6);
    if (!gM.slots[AUDIOSLOT_PAUSE])
        gM.slots[AUDIOSLOT_PAUSE] = AUDIO_StartEvent(AUDIO_NAME("Global_Pause"), nullptr, 0);
    AUDIO_HoldStreams();
    gM.paused = true;
    return true;
}

bool AUDIO_Resume() {
    if (!gM.started || !gM.paused)
        return true;
    AUDIO_ReleaseStreams();
    AUDIO_ReleaseSlot(gM.slots[AUDIOSLOT_PAUSE]);
    waitTicks(6);
    // Fight music takes 35 percent of the crowd setting on channels 2 and 1 instead of the volumes
    // saved at the pause: a setting of 80 gives 28.
    if (DITTY_IsFightMusic()) {
        const int v = MATH_roundtoint(float(settings().crowdVolume) * 0.35f);
        AUDIO_SetStreamVolume(2, v);
        AUDIO_SetStreamVolume(1, v);
    } else {
        AUDIO_SetStreamVolume(2, gM.savedStream[0]);
        AUDIO_SetStreamVolume(1, gM.savedStream[2]);
    }
    AUDIO_SetStreamVolume(0, gM.savedStream[1]);
    gM.paused = false;
    return true;
}

bool AUDIO_IsPaused() {
    return gM.paused;
}

bool AUDIO_SetVolumeSetting(int kind, std::int32_t value) {
    // In the front end cacheLength is 1, so only kind 0 is accepted there.
    if (!gM.started || kind < 0 || kind >= gM.cacheLength)
        return false;
    if (gM.cache[kind] == value)
        return true;
    static const int kEffects[] = {
        AUDIO_NAME("SkatesVolume"),    AUDIO_NAME("CollisionVolume"), AUDIO_NAME("PuckVolume"),
        AUDIO_NAME("HornVolume"),      AUDIO_NAME("PassShotVolume"),  AUDIO_NAME("GlassVolume"),
        AUDIO_NAME("FireworksVolume"), AUDIO_NAME("WhistleVolume"),   AUDIO_NAME("MiscVolume"),
        AUDIO_NAME("CountdownVolume"),
    };
    // Held over the whole switch, so the ten effect parameters of kind 2 change as one group.
    SND_lock();
    switch (kind) {
    case 0:
        AUDIO_SetParam(AUDIO_NAME("CrowdVolume_ram_"), value);
        break;
    case 1:
        AUDIO_SetParam(AUDIO_NAME("CrowdStrVolume"), value);
        break;
    case 2:
        for (int name : kEffects)
            AUDIO_SetParam(name, value);
        break;
    case 3:
        AUDIO_SetParam(AUDIO_NAME("MusicVolume"), value);
        break;
    case 6:
        AUDIO_SetParam(AUDIO_NAME("SFx_pich_down"), value);
        break;
    default:
        break;
    }
    SND_unlock();
    // Kinds without a case set no parameter but are still remembered, so AUDIO_GetVolumeSetting
    // returns them. The value is stored as given, not as AUDIO_SetParam clamps it.
    gM.cache[kind] = value;
    return true;
}

std::int32_t AUDIO_GetVolumeSetting(int kind) {
    return kind >= 0 && kind < gM.cacheLength ? gM.cache[kind] : -1;
}

std::int32_t AUDIO_VolumePercentToSetting(int percent) {
    return std::clamp(percent, 0, 100) * 32767 / 100;
}

float AUDIO_GetMixFactor(int kind) {
    if (kind < 0 || kind > 4)
        return 0.0f;
    // With speakerMode 0 and ditties off the row is 2 + 1 = 3, and kind 4 then reads 1.27.
    const int row = (settings().speakerMode ? 0 : 2) + (settings().ditties ? 0 : 1);
    return kMix[row][kind];
}

void AUDIO_ApplyMusicMix() {
    const std::int32_t music = musicBase();
    if (gM.mode == 0)
        AUDIO_SetParamRaw(AUDIO_NAME("MusicVolume"), music);
    const std::int32_t effects = effectsBase();
    // In the front end the horn and chant parameters take 0.3 of the effects base; in a match
    // HornVolume and ChantVolume get their values from kMixParams instead.
    if (gM.mode == 1) {
        AUDIO_SetStreamVolume(1, MATH_roundtoint(float(settings().musicVolume) * 0.4f));
        const std::int32_t v = MATH_roundtoint(float(effects) * 0.3f);
        for (int name : {AUDIO_NAME("HornVolume"), AUDIO_NAME("send_horn_volume"),
                         AUDIO_NAME("ChantVolume"), AUDIO_NAME("send_crowd_chant_volume")})
            AUDIO_SetParam(name, v);
    }
    AUDIO_SetParamRaw(AUDIO_NAME("send_menuloop_volume"), music);
}

void AUDIO_ApplyEffectMix() {
    const std::int32_t crowd = crowdBase();
    const std::int32_t effects = effectsBase();
    const std::int32_t plain = plainMusicBase();
    // Unclamped: the effects base itself was clamped, the product stays in range.
    AUDIO_SetParamRaw(AUDIO_NAME("FESFXVolume"), MATH_roundtoint(float(effects) * 0.3f));
    if (gM.mode != 0)
        return;
    for (const MixParam& p : kMixParams) {
        const std::int32_t base = p.base == CROWD ? crowd : p.base == EFFECTS ? effects : plain;
        // With the crowd setting at 100 and a mix factor of 0.55 the base is 18022, and AhVolume
        // gets 0.4 of it, cut to 7208.
        AUDIO_SetParam(p.name, std::int32_t(float(base) * p.factor));
    }
}

std::int32_t AUDIO_GetCommentCounter() {
    return gM.commentCounter;
}

void AUDIO_BumpCommentCounter() {
    ++gM.commentCounter;
}

void AUDIO_ResetCommentState() {
    gM.commentCounter = 0;
    CROWD_ResetTotals();
    gM.cuePlayed[0] = gM.cuePlayed[1] = false;
    AUDIO_StopSongRotation();
}

AudioEventInstance*& AUDIO_Slot(AudioSlot slot) {
    return gM.slots[slot];
}

bool& AUDIO_MusicCuePlayed(int cue) {
    // Any cue other than 43 lands on the second flag, so callers should pass 43 or 31 only.
    return gM.cuePlayed[cue == 43 ? 0 : 1];
}
