/*
 * Drives the crowd's sound from the match by feeding three levels to one long-running audio event.
 * CROWD_InitAmbience starts the event and CROWD_Update, called repeatedly, adds up the timed
 * state, the puck carrier's play and the match situation, then sends the sum through
 * CROWD_SetAmbience. The shared gCrowd holds what was last sent and what the next update decays
 * from. A chant runs as a second event whose level is looked up by tension in a table that
 * CROWD_OnServiceTick receives. CROWD_ShutdownAmbience releases both events and clears gCrowd.
 */
#include "cmn/audio/crowdamb.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/audio/audiomgr.h"
#include "cmn/audio/audionames.h"
#include "cmn/audio/audiopan.h"
#include "cmn/audio/soundevent.h"
#include "cmn/audio/streamchan.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/gametimer.h"
#include "cmn/shell/settings.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/math/numeric.h"
#include "lib/platform/math/random.h"
#include "lib/sound/plin.h"
#include "lib/sound/snd.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// One row per crowd state. Row 31, for example, puts all three levels at 1000 for half a second.
struct CrowdState {
    std::int32_t duration; // ms
    std::int32_t excitement, tension, reaction;
};
constexpr CrowdState kStates[CROWD_STATES] = {
    {4000, 500, 0, 0},   {6000, 500, 0, 0},   {3000, 600, 0, 0},   {4000, 700, 0, 0},
    {2000, 500, 0, 0},   {2000, 400, 0, 0},   {6000, 500, 0, 0},   {6000, 750, 0, 0},
    {1000, 0, 500, 500}, {1000, 0, 600, 600}, {1000, 0, 500, 500}, {1000, 0, 700, 700},
    {1000, 0, 450, 450}, {1000, 0, 500, 500}, {1000, 0, 900, 900}, {2000, 500, 0, 0},
    {200, 250, 0, 0},    {4000, 600, 0, 0},   {500, 0, 700, 700},  {500, 0, 750, 750},
    {600, 0, 900, 900},  {700, 0, 500, 500},  {600, 900, 0, 0},    {2000, 600, 0, 0},
    {2000, 600, 0, 0},   {800, 0, 0, 600},    {800, 0, 0, 400},    {900, 900, 0, 0},
    {1600, 900, 0, 0},   {1600, 0, 0, 400},   {500, 600, 100, 0},  {500, 1000, 1000, 1000},
    {1000, 400, 0, 0},
};
constexpr std::int32_t kHoldMs = 10000;
constexpr std::int32_t kPaceMs = 25;
// Taken off once per paced update, and only from a level with no input. From 500, excitement
// reaches 0 in eight updates and tension in fifty.
constexpr std::int32_t kDecay[3] = {70, 10, 10}; // excitement, tension, reaction

// duration 0 marks a state that has run out or was never set; index keeps its value after that, so
// GetState still names the last state.
struct StateTimer {
    int index = -1;
    std::int32_t duration = 0;
    std::int32_t excitement = 0, tension = 0, reaction = 0;
    std::int32_t start = 0;
};
StateTimer gState;

struct Crowd {
    bool ready = false;
    AudioEventInstance* ambience = nullptr;
    // These are always within 0 to 1000, which CROWD_UpdateChant relies on for its table index.
    std::int32_t sent[3] = {0, 0, 0};     // excitement, tension, reaction
    // Kept before clamping, so it can exceed 1000. Excitement at 1500 therefore takes eight
    // updates of decay before the level sent drops below 1000.
    std::int32_t previous[3] = {0, 0, 0}; // the last update's levels
    bool hold = false;
    std::int32_t holdStart = 0;
    std::int32_t paceStart = 0;
    AudioEventInstance* chant = nullptr;
    std::int32_t chantKind = -1;
};
Crowd gCrowd;

// The chant's level table, streamed back by the audio program: copied once
// on the library's service side (inside its lock), read by the main thread
// once the flag says it is whole.
struct LevelTable {
    std::int32_t levels[128] = {};
    // Stored with release after the copy and loaded with acquire before reading, so a reader that
    // sees true also sees all 128 levels.
    std::atomic<bool> loaded{false};
};
LevelTable gTable;
constexpr std::uint8_t kTableTag[4] = {'R', 'M', 'S', 'c'};
constexpr std::size_t kTableBytes = 512;

// The listener on "send_intecity_sum", which does nothing with what it hears.
PlinListener gIntensity[1] = {};
int gIntensityRange = -1;
void ignoreIntensity(void*, const void*, std::uint32_t) {}

void subscribeIntensity() {
    gIntensityRange = PLIN_addrange(gIntensity, sizeof gIntensity);
    // If the callback can't be registered, the range stays recorded in gIntensityRange, so
    // unsubscribeIntensity still removes it.
    const int callback = gIntensityRange >= 0 ? PLIN_registercallback(ignoreIntensity) : -1;
    if (callback <= 0)
        return;
    gIntensity[0] = PlinListener{SNDREF_NULL, SNDREF_NULL, std::uint32_t(callback), 0};
    PLIN_subscribeparam(AUDIO_Handle(AUDIO_NameIndex("send_intecity_sum")), &gIntensity[0]);
}

void unsubscribeIntensity() {
    if (gIntensityRange < 0)
        return;
    PLIN_unsubscribeparam(AUDIO_Handle(AUDIO_NameIndex("send_intecity_sum")), &gIntensity[0]);
    PLIN_removerange(gIntensityRange);
    gIntensityRange = -1;
    gIntensity[0] = PlinListener{};
}

// Also stands in for the distance when the carrier has no net to attack, which makes his closeness
// 0.
constexpr float kCloseRange = 4800.0f;
constexpr std::int32_t kReactionGapMs = 25;

// The carrier reaction's pacing: when it last may have sounded, the class
// it last cheered and how long the next cheer waits (ms).
struct Reaction {
    std::int32_t last = 0;
    int lastClass = 0;
    std::int32_t wait = 0;
};
Reaction gReaction;

std::int32_t nowMs() {
    return g_ZRVTimer.m_ms.Now();
}

std::int32_t level(std::int32_t v) {
    return std::clamp(v, 0, 1000);
}

// Sends {excitement, tension, reaction} to the running crowd event.
void send() {
    // Without a running instance nothing goes out, though the callers have already stored the new
    // levels in gCrowd.sent.
    AudioEventInstance* a = gCrowd.ambience;
    if (!a || !a->instance)
        return;
    for (int i = 0; i < 3; ++i)
        a->args[i] = gCrowd.sent[i];
    PLIN_updateinstance(a->instance, &a->payload);
}

} // namespace

void CCrowdAudioState::SetState(int state) {
    if (state < 0 || state >= CROWD_STATES)
        return;
    const CrowdState& s = kStates[state];
    // A new state replaces the running one outright; the levels of the two are never added.
    gState = StateTimer{state, s.duration, s.excitement, s.tension, s.reaction, nowMs()};
}

int CCrowdAudioState::GetState() {
    return gState.index;
}

void CCrowdAudioState::Tick(std::int32_t* excitement, std::int32_t* tension,
                            std::int32_t* reaction) {
    *excitement = *tension = *reaction = 0;
    if (gState.duration == 0)
        return;
    if (nowMs() - gState.start < gState.duration) {
        *excitement = std::min(gState.excitement, 1000);
        *tension = std::min(gState.tension, 1000);
        *reaction = std::min(gState.reaction, 1000);
    } else {
        // At exactly the full duration the state is over. The outputs stay 0, which lets
        // CROWD_Update begin the decay.
        gState.duration = 0;
    }
}

void CROWD_InitAmbience() {
    // Starting again first drops the old events and callback, so repeated calls don't pile up.
    CROWD_ShutdownAmbience();
    gState = StateTimer{};
    gReaction = Reaction{};
    gReaction.last = nowMs() - kReactionGapMs; // the first reaction may sound
    if (!AUDIO_IsStarted())
        return;
    AUDIO_ReleaseSlot(AUDIO_Slot(AUDIOSLOT_PAUSE));
    const std::int32_t zero[3] = {0, 0, 0};
    gCrowd.ambience = AUDIO_StartEvent(AUDIO_NAME("C_CrowdsEvents"), zero, 3);
    gCrowd.paceStart = gCrowd.holdStart = nowMs();
    SND_addservicecallback(CROWD_OnServiceTick);
    // Set only after the service callback is added, because CROWD_ShutdownAmbience uses this flag
    // to decide whether to remove it.
    gCrowd.ready = true;
    subscribeIntensity();
    CROWD_ResetTotals();
}

void CROWD_Update() {
    if (!gCrowd.ready) {
        // With no crowd running, stream 1 follows the music setting at 40 percent: a setting of
        // 100 gives 40.
        if (AUDIO_FrontEndBanksLoaded())
            AUDIO_SetStreamVolume(1, MATH_roundtoint(float(SHELL_Settings()->musicVolume) * 0.4f));
        return;
    }
    AUDIO_ServiceCrowdOh();
    // The hold and the chant are handled on every call; only the level sums below wait for the 25
    // ms pace.
    if (gCrowd.hold && nowMs() - gCrowd.holdStart > kHoldMs) {
        gCrowd.hold = false;
        gCrowd.sent[2] = 0;
        send();
    }
    if (gCrowd.chant)
        CROWD_UpdateChant();
    if (nowMs() - gCrowd.paceStart < kPaceMs)
        return;
    gCrowd.paceStart = nowMs();
    std::int32_t e = 0, t = 0, r = 0;
    CCrowdAudioState::Tick(&e, &t, &r);
    std::int32_t carrierTension = 0, carrierExcitement = 0;
    if (const tPuck* puck = PUCK_Get(); puck && puck->owner >= 0)
        CROWD_ComputeReaction(puck->owner, &carrierTension, &carrierExcitement);
    const MatchState& m = MATCH();
    if (m.period >= 3) { // overtime and the shoot-out
        carrierExcitement += 100;
        carrierTension += 100;
    }
    e += carrierExcitement;
    t += carrierTension;
    // This makes excitement at least 200 in every paced update, so in these modes it never enters
    // the decay below.
    if (g_GameData.gameMode >= 5) // the match kinds of play-offs and finals
        e += 200;
    if (m.period == 2 && m.secondsleft < 60) {
        const Coach* first = COACH_Get(0);
        const Coach* second = COACH_Get(1);
        // Tension is forced to 1000 only when the first coach has fewer goals; a tie, a lead or a
        // missing coach record raises excitement instead.
        if (first && second && first->goals < second->goals)
            t = 1000;
        else
            e += 1000;
    }
    std::int32_t now[3] = {e, t, r};
    for (int i = 0; i < 3; ++i)
        if (now[i] == 0)
            now[i] = std::max(gCrowd.previous[i] - kDecay[i], 0);
    CROWD_SetAmbience(now[0], now[1], now[2]);
    std::copy(now, now + 3, gCrowd.previous);
}

void CROWD_SetAmbience(std::int32_t excitement, std::int32_t tension, std::int32_t reaction) {
    const std::int32_t v[3] = {level(excitement), level(tension), level(reaction)};
    // Repeated levels are dropped here, so a steady crowd causes no event updates.
    if (std::equal(v, v + 3, gCrowd.sent))
        return;
    std::copy(v, v + 3, gCrowd.sent);
    send();
}

void CROWD_GetAmbience(std::int32_t levels[3]) {
    std::copy(gCrowd.sent, gCrowd.sent + 3, levels);
}

std::int32_t CROWD_GetExcitement() {
    return gCrowd.sent[0];
}

std::int32_t CROWD_GetTension() {
    return gCrowd.sent[1];
}

bool CROWD_ReadCarrier(std::int32_t handle, CrowdCarrier* carrier) {
    // The actor table, not the record's link: null once the actors are gone.
    const Skater* s = handle >= 0 ? SKATER_Get(handle) : nullptr;
    const tCanSkate* actor = handle >= 0 && handle <= 40 ? AI_GetSkating(handle) : nullptr;
    const SAIControl* control = AI_GetControlRecord(handle);
    // On failure the carrier is left untouched, and the caller must not use it.
    if (!s || !actor || !control)
        return false;
    carrier->actionflags = control->flags;
    carrier->side = actor->attacksPositive;
    carrier->z = s->position[2];
    const CAIObject* net = actor->GetAttackNet();
    carrier->attackdistance = net ? std::sqrt(AIUTIL_DistSq(actor, net)) : kCloseRange;
    return true;
}

int CROWD_ClassifyPlay(std::uint32_t actionflags) {
    // The whole word must equal one listed value. Flags 2 and 4 set together make 6 and give class
    // 0, although the bit tests in CROWD_ComputeReaction still see both.
    switch (actionflags) {
    case 1:
    case 16:
    case 32:
    case 64:
    case 0x8000:
        return 2;
    case 2:
    case 4:
    case 8:
        return 1;
    case 128:
    case 0x2000:
    case 0x4000:
        return 3;
    case 256:
        return 256;
    default:
        return 0;
    }
}

void CROWD_ComputeReaction(const CrowdCarrier& carrier, std::int32_t* tension,
                           std::int32_t* excitement) {
    *tension = *excitement = 0;
    const int c = CROWD_ClassifyPlay(carrier.actionflags);
    std::int32_t bonus = 0;
    if (carrier.side == 0) {
        switch (c) {
        case 1:
            bonus = 200;
            break;
        case 2:
            bonus = 500;
            break;
        case 3:
            bonus = 500;
            // The time since the last reaction is now counted from 0, so this play normally passes
            // the 25 ms gap even straight after another.
            gReaction.last = 0;
            break;
        case 256:
            bonus = 350;
            break;
        default:
            break;
        }
    }
    const std::int32_t now = nowMs();
    const std::int32_t since = now - gReaction.last;
    const bool allowed = since >= kReactionGapMs;
    // The time is taken even if no sound follows, so a quiet play also starts a new gap.
    if (allowed)
        gReaction.last = now;
    if (!gCrowd.ready)
        return;
    const float d = std::min(carrier.attackdistance, kCloseRange);
    // Rises in a straight line from 0 at 4800 or farther to 800 at the net; a distance of 1200
    // gives 3600 / 4800 * 800 = 600.
    const std::int32_t closeness =
        MATH_roundtoint((kCloseRange - d) * (1.0f / kCloseRange) * 800.0f);
    const float p = carrier.z;
    std::int32_t t = 0, e = 0;
    if (carrier.side == 1) {
        if (p > RINK_BLUELINE) {
            t = closeness;
            // The two masks overlap in bits 2 and 4, so a play with either of those asks for both
            // sounds.
            if (allowed && (carrier.actionflags & 0x2E))
                AUDIO_PlaySoundEvent(30);
            if (allowed && (carrier.actionflags & 0x06))
                AUDIO_PlaySoundEvent(37);
        } else {
            // 0 on the blue line, 100 at centre ice and 200 on the opposite blue line.
            e = MATH_roundtoint((RINK_BLUELINE - p) / RINK_BLUELINE * 100.0f);
        }
    } else if (p > 0) {
        e = closeness;
        if (allowed && since >= gReaction.wait) {
            if (c == 1)
                AUDIO_PlaySoundEvent(166);
            else if (c == 2)
                AUDIO_PlaySoundEvent(165);
            // A second cheer of the same play waits a while; the next one does not.
            gReaction.wait = gReaction.lastClass == c && gReaction.wait == 0
                                 ? std::int32_t(RAND_NextPresentation() % 300) + 25
                                 : 0;
            gReaction.lastClass = c;
        }
    } else {
        t = MATH_roundtoint((RINK_BLUELINE - p) / RINK_BLUELINE * 100.0f);
    }
    *tension = std::min(t, 1000);
    *excitement = std::min(e + bonus, 1000);
}

void CROWD_ComputeReaction(std::int32_t handle, std::int32_t* tension, std::int32_t* excitement) {
    CrowdCarrier carrier;
    if (!CROWD_ReadCarrier(handle, &carrier)) {
        *tension = *excitement = 0;
        return;
    }
    CROWD_ComputeReaction(carrier, tension, excitement);
}

void CROWD_SetReaction(std::int32_t reaction, bool hold) {
    // Unlike CROWD_SetAmbience this sends even an unchanged level, and a call without hold also
    // cancels a hold already running.
    gCrowd.sent[2] = level(reaction);
    send();
    gCrowd.hold = hold;
    if (hold)
        gCrowd.holdStart = nowMs();
}

void CROWD_StartChantAudio(std::int32_t kind) {
    if (!gCrowd.ready || kind == 'L' || gCrowd.chant)
        return;
    // The chant starts at level 0 and stays there until the level table has arrived and
    // CROWD_UpdateChant runs.
    const std::int32_t values[5] = {0, std::clamp(kind, 0, 102), 0, 15000, 0};
    gCrowd.chant = AUDIO_StartEvent(AUDIO_NAME("C_ChantEvent"), values, 5);
    gCrowd.chantKind = kind;
}

void CROWD_StopChantAudio() {
    if (!gCrowd.ready || !gCrowd.chant)
        return;
    AUDIO_ReleaseSlot(gCrowd.chant);
    gCrowd.chantKind = -1;
    // Makes the next chant wait for a fresh copy of the table instead of using this one.
    gTable.loaded.store(false, std::memory_order_release);
}

void CROWD_UpdateChant() {
    AudioEventInstance* c = gCrowd.chant;
    if (!gCrowd.ready || !c || !gTable.loaded.load(std::memory_order_acquire))
        return;
    // Tension runs to 1000, so only entries 0 to 10 are reached; 650 picks entry 6. The clamp to
    // 511 bounds whatever the streamed table holds.
    const std::int32_t v =
        std::clamp(gTable.levels[std::clamp(gCrowd.sent[1] / 100, 0, 127)], 0, 511);
    c->args[0] = v;
    c->args[1] = std::clamp(gCrowd.chantKind, 0, 102);
    c->args[2] = 1;
    c->args[3] = 127;
    if (c->instance)
        PLIN_updateinstance(c->instance, &c->payload);
}

std::int32_t CROWD_GetChantLevel() {
    return gCrowd.chant ? gCrowd.chant->args[0] : -1;
}

void CROWD_OnServiceTick(const SndEvent* event) {
    // Once loaded is set the table is not written again until it is cleared, so the main thread
    // never reads it half replaced.
    if (!event || event->kind != 3 || !event->block ||
        gTable.loaded.load(std::memory_order_acquire))
        return;
    // The block needs the 4 tag bytes and the 512 table bytes, 516 in all, before any of it is
    // read.
    if (event->length < std::int32_t(sizeof kTableTag + kTableBytes))
        return;
    const auto* bytes = static_cast<const std::uint8_t*>(event->block);
    if (!std::equal(kTableTag, kTableTag + 4, bytes))
        return;
    for (std::size_t i = 0; i < 128; ++i)
        gTable.levels[i] = std::int32_t(LE_load32(bytes + 4 + 4 * i));
    gTable.loaded.store(true, std::memory_order_release);
}

bool CROWD_IsChanting() {
    return gCrowd.chant != nullptr;
}

bool CROWD_IsReady() {
    return gCrowd.ready;
}

void CROWD_ShutdownAmbience() {
    // The callback goes first, so the table flag is cleared after the service side has stopped
    // being asked to fill it.
    if (gCrowd.ready)
        SND_removeservicecallback(CROWD_OnServiceTick);
    unsubscribeIntensity();
    gTable.loaded.store(false, std::memory_order_release);
    AUDIO_ReleaseSlot(gCrowd.ambience);
    AUDIO_ReleaseSlot(gCrowd.chant);
    // Must come after the two releases, since it drops the event pointers. gState and gReaction
    // are not touched here; CROWD_InitAmbience resets them.
    gCrowd = Crowd{};
}

void CROWD_ResetTotals() {
    std::fill(gCrowd.previous, gCrowd.previous + 3, 0);
}
