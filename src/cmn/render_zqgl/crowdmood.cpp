/*
 * Drives the animation of the arena's spectators from one excitement value that events raise and
 * each tick lowers. Init builds the single CrowdControl over the crowd tree's members and
 * subscribes to the events; without a control the event and setter functions leave the crowd
 * alone. Tick then moves half of the members a frame, and a member whose clip runs out picks the
 * next from his own share of the excitement, or joins a running wave. The replay callbacks record
 * phase and excitement only, and the poses are worked out again from those.
 */
#include "cmn/render_zqgl/crowdmood.h"

#include "cmn/ai/events/broadcaster.h"
#include "cmn/render_zqgl/arenacomponent.h"
#include "cmn/render_zqgl/arenaparts.h"
#include "cmn/render_zqgl/crowdtree.h"
#include "cmn/render_zqgl/matchview.h"
#include "cmn/replay/replay.h"
#include "lib/platform/math/random.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr float kPi = 3.14159265358979f;
// The decay: half of a fifteenth of 0.05 a tick, 1/600.
constexpr float kDecay = 0.5f * 0.0666667f * 0.05f;
// The limits that Value is held against: below kLow members idle, from kLow they clap, from kMid
// they stand and from kHigh they cheer.
constexpr float kLow = 0.38f, kMid = 0.55f, kHigh = 0.75f;
// States by their clip's role.
enum : int {
    kSitIdle = 0,
    kWave = 1,
    kClap = 2,
    kStandClap = 3,
    kCheer = 4,
    kClapToSit = 5,
    kClapToIdle = 6,
    kSitToStand = 7,
    kStandToSit = 8,
    kStandToClap = 9,
    kClapToCheer = 10
};

CrowdMood s_mood;
CrowdControl* s_control = nullptr;
DataProvider* s_provider = nullptr;
// The record values of the last tick, and what a replay put aside.
std::int32_t s_recordPhase = 0;
// Starts at the value Build gives, so a record made before the first tick agrees with a fresh
// crowd.
float s_recordExcitement = 0.9f;
std::int32_t s_savedPhase = 0;
float s_savedExcitement = 0.9f;
bool s_jumpPending = false;

const struct {
    std::int32_t id;
    MatchEventCallback callback;
} kEvents[] = {{EV_GOAL, CROWD_OnEvent22},
               {EV_STOPPAGE_SUMMARY, CROWD_OnEvent25},
               {EV_EVENT36, CROWD_OnEvent36},
               {EV_PUCK_CONTACT, CROWD_OnEvent57}};

void raise(float amount) {
    if (s_control)
        s_control->excitement = std::min(1.0f, s_control->excitement + amount);
}
const std::uint8_t* payload(const MatchEvent* e) {
    return e ? static_cast<const std::uint8_t*>(e->args) : nullptr;
}

// Submits the values of the last Tick, not the live ones, so a raise made since then shows up in
// the next tick's record.
void recordCrowd() {
    if (!s_control || !s_provider)
        return;
    const CrowdReplayRecord r = CrowdReplayRecord::Make(s_recordPhase, s_recordExcitement);
    s_provider->Submit(r.bytes, sizeof r.bytes, 0);
}

// Takes the place of Tick during playback: the excitement comes from the record, so there is no
// decay, and the members step one frame. Records shorter than 8 bytes are ignored.
void playCrowd(const ReplayPlaybackInfo* info) {
    if (!s_control || !info || !info->aData || info->aSize < 8)
        return;
    CrowdReplayRecord r;
    std::memcpy(r.bytes, info->aData, 8);
    s_control->phase = r.Phase();
    s_control->excitement = r.Excitement();
    // The first record after a jump may be far from the poses on screen, so all members are placed
    // anew once; later records just step them.
    if (s_jumpPending) {
        s_jumpPending = false;
        s_control->ReassignMembers();
    }
    s_control->UpdateMembers(1);
}

// Modes 4 and 5 put the last tick's values aside and ask for a fresh placement; mode 1 brings them
// back and places the members to match, so the crowd resumes where it was.
void notifyCrowd(std::int32_t mode) {
    if (mode == 1) {
        if (s_control) {
            s_control->phase = s_savedPhase;
            s_control->excitement = s_savedExcitement;
            s_control->ReassignMembers();
        }
        s_jumpPending = false;
    } else if (mode == 4 || mode == 5) {
        s_savedPhase = s_recordPhase;
        s_savedExcitement = s_recordExcitement;
        s_jumpPending = s_control != nullptr;
    }
}

} // namespace

// Low byte first whatever the machine's own order: phase 258 is stored as 2, 1, 0, 0. The float
// travels as its bit pattern, so it comes back exactly.
CrowdReplayRecord CrowdReplayRecord::Make(std::int32_t phase, float excitement) {
    CrowdReplayRecord r;
    std::uint32_t words[2];
    words[0] = static_cast<std::uint32_t>(phase);
    std::memcpy(&words[1], &excitement, 4);
    for (int w = 0; w < 2; ++w)
        for (int b = 0; b < 4; ++b)
            r.bytes[4 * w + b] = static_cast<std::uint8_t>(words[w] >> (8 * b));
    return r;
}

std::int32_t CrowdReplayRecord::Phase() const {
    std::uint32_t v = 0;
    for (int b = 3; b >= 0; --b)
        v = v << 8 | bytes[b];
    return static_cast<std::int32_t>(v);
}

float CrowdReplayRecord::Excitement() const {
    std::uint32_t v = 0;
    for (int b = 7; b >= 4; --b)
        v = v << 8 | bytes[b];
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

void CrowdControl::Init() {
    RENDER_ResetCrowdTicks();
    // The old control must go first, or its subscriptions would be left in place beside those made
    // below.
    CROWD_Shutdown();
    ArenaComponents* set = ArenaComponents::Get();
    auto* crowd = set ? dynamic_cast<CrowdComponent*>(set->component[6]) : nullptr;
    CrowdTreeContainer* tree = crowd ? crowd->Tree() : nullptr;
    if (!tree || tree->SpectatorCount() <= 0)
        return;
    auto* control = new (std::nothrow) CrowdControl;
    if (!control)
        return;
    if (!control->Build(tree->Members(), tree->SpectatorCount(), crowd->Clips())) {
        delete control;
        return;
    }
    s_control = control;
    for (const auto& e : kEvents)
        ZRVBC_Subscribe(e.id, e.callback);
}

CrowdControl* CrowdControl::Get() {
    return s_control;
}

// The member array and clip table are borrowed, so they must outlive the control. Any clip absent
// here fails the build, which is why ReassignMembers can use its clips unchecked.
bool CrowdControl::Build(CrowdMember* memberArray, int memberCount,
                         const CrowdClipTable* clipTable) {
    if (!clipTable || !memberArray || memberCount <= 0)
        return false;
    for (int s = 0; s < kStates; ++s)
        if (!clipTable->Clip(s))
            return false;
    clips_ = clipTable;
    members = memberArray;
    count = memberCount;
    phase = 0;
    excitement = 0.9f;
    waveActive = 0;
    pause = 0;
    const CrowdClip& clap = *clipTable->Clip(kClap);
    const int span = std::max(1, clap.last - clap.first);
    for (int i = 0; i < count; ++i) {
        CrowdMember& m = members[i];
        const int b = RAND_NextPresentation() % 256;
        m.sensitivity = static_cast<std::uint8_t>(b);
        m.clipState = kClap;
        // Spreads the start frames so that the crowd does not clap in step: for frames 10 to 30
        // and b = 45, the start is 10 + 45 % 20 = 15.
        if (m.state)
            m.state->copyIndex = static_cast<std::uint16_t>(clap.first + b % span);
        m.endFrame = static_cast<std::int16_t>(clap.last);
        m.waveCounter = 0;
    }
    // Sensitivity: a steep rise about the middle, 0.14 at 1, 1 at 128, 1.86
    // at 255; entry 0 is a spectator who cheers at anything.
    const float ln = std::log(16384.0f);
    table[0] = 5.0f;
    // Starts at 1 because j = 0 would make k 128 and take the logarithm of 0.
    for (int j = 1; j < 256; ++j) {
        const float k = float(128 - j);
        const float d = 2.0f * std::log(16384.0f - k * k) / ln - 1.0f;
        table[j] = j <= 128 ? d : 2.0f - d;
    }
    return true;
}

// The byte cast wraps the index: offset 200 and sensitivity 100 give 300, so entry 44. As offset
// moves on, each member drifts through the whole table and the lively ones keep changing.
float CrowdControl::Value(const CrowdMember& m) const {
    return table[std::uint8_t(offset + m.sensitivity)] * excitement;
}

void CrowdControl::StartClip(CrowdMember& m, int state) {
    m.clipState = static_cast<std::uint8_t>(state);
    const CrowdClip* clip = clips_ ? clips_->Clip(state) : nullptr;
    if (!clip)
        return;
    if (m.state)
        m.state->copyIndex = static_cast<std::uint16_t>(clip->first);
    m.endFrame = static_cast<std::int16_t>(clip->last);
}

// A pause holds everything, decay and wave included, for its count of ticks. Otherwise excitement
// falls by 1/600, so 0.9 reaches 0.6 after 180 ticks unless something raises it. The record values
// are taken after the decay, so playback sees what the members saw.
void CrowdControl::Tick() {
    if (pause > 0) {
        --pause;
        return;
    }
    excitement = std::max(excitement - kDecay, kFloor);
    ++phase;
    s_recordPhase = phase;
    s_recordExcitement = excitement;
    if (waveActive)
        UpdateWave();
    else
        UpdateMembers(1);
}

void CrowdControl::UpdateMembers(int step) {
    // One table step per three phases, so the 256 entries take 768 phases to go round.
    offset = static_cast<std::uint8_t>(phase / 3);
    const int h = half_;
    half_ ^= 1;
    std::fill(std::begin(clipStarts), std::end(clipStarts), 0);
    // Alternate calls take alternate halves, and an odd count loses nobody: 5 members split into 0
    // to 1 and 2 to 4. A clip therefore moves one frame per two calls.
    for (int i = h * count / 2; i < (h + 1) * count / 2; ++i) {
        CrowdMember& m = members[i];
        if (!m.state)
            continue;
        const int frame = m.state->copyIndex + step;
        m.state->copyIndex = static_cast<std::uint16_t>(frame);
        if (frame > m.endFrame)
            AdvanceMember(m);
    }
}

// Picks the clip to follow the one that ended. At a steady 0.6 a clapping member goes through
// kSitToStand to kCheer, finds 0.6 below kHigh, and passes through kStandToClap to settle in
// kStandClap.
void CrowdControl::AdvanceMember(CrowdMember& m) {
    const float v = Value(m);
    int next = kSitIdle;
    switch (m.clipState) {
    case kSitIdle:
        next = v >= kLow ? kClapToSit : kSitIdle;
        break;
    case kClap:
        next = v >= kMid ? kSitToStand : v < kLow ? kClapToIdle : kClap;
        break;
    case kStandClap:
        next = v >= kHigh ? kClapToCheer : v < kMid ? kStandToSit : kStandClap;
        break;
    case kCheer:
        next = v < kHigh ? kStandToClap : kCheer;
        break;
    case kClapToSit:
        next = kClap;
        break;
    case kSitToStand:
    case kClapToCheer:
        next = kCheer;
        break;
    case kStandToClap:
        next = kStandClap;
        break;
    default: // the wave, the sit-downs
        next = kSitIdle;
        break;
    }
    StartClip(m, next);
    // Counts starts since UpdateMembers last cleared the array; SetMemberClip leaves them
    // uncounted.
    ++clipStarts[next];
}

void CrowdControl::SetMemberClip(CrowdMember& m, int state) {
    StartClip(m, state);
}

// Puts each member straight into the lasting clip for his value, skipping the transitions. The
// frame comes from his sensitivity and not from a new random draw, so the same phase and
// excitement give the same crowd again.
void CrowdControl::ReassignMembers() {
    offset = static_cast<std::uint8_t>(phase / 3);
    for (int i = 0; i < count; ++i) {
        CrowdMember& m = members[i];
        const float v = Value(m);
        const int state = v >= kHigh  ? kCheer
                          : v >= kMid ? kStandClap
                          : v >= kLow ? kClap
                                      : kSitIdle;
        StartClip(m, state);
        const CrowdClip* clip = clips_->Clip(state);
        const int span = std::max(1, clip->last - clip->first);
        if (m.state)
            m.state->copyIndex = static_cast<std::uint16_t>(clip->first + m.sensitivity % span);
    }
}

// Acts on a change only, so asking for a wave that is already running does not restart it.
void CrowdControl::SetWave(bool on) {
    if (waveActive && !on) {
        waveActive = 0;
        for (int i = 0; i < count; ++i)
            members[i].waveCounter = 0;
    } else if (!waveActive && on) {
        waveActive = 1;
        waveAngle = 0;
        waveSweeps = 0;
        previousBearing = currentBearing = 0;
        excitement = 0;
    }
}

void CrowdControl::UpdateWave() {
    offset = static_cast<std::uint8_t>(phase);
    const int h = waveHalf_;
    waveHalf_ ^= 1;
    // About 150 calls make a half turn, and the wave ends itself as the fifth is completed, after
    // some 750 ticks.
    waveAngle += kPi * 0.0066667f;
    if (waveAngle > kPi) {
        waveAngle -= kPi;
        if (++waveSweeps > 4) {
            waveAngle = 0;
            waveActive = 0;
            return;
        }
    }
    // The window moves once per two calls, so both halves of the crowd are tested against the same
    // stretch. Bearings are in ten-thousandths of a radian, which makes a stretch about 419 wide.
    if (h == 0) {
        previousBearing = currentBearing;
        currentBearing = static_cast<std::int16_t>(waveAngle * 10000.0f);
    }
    for (int i = h * count / 2; i < (h + 1) * count / 2; ++i) {
        CrowdMember& m = members[i];
        if (!m.state)
            continue;
        const int f = m.state->copyIndex + 1;
        // The counter is a byte: after waving, -30 counts back up to 0.
        auto counter = static_cast<std::uint8_t>(m.waveCounter);
        if (counter != 0) {
            // Sensitivities 0, 64, 128 and 192 never join in, which leaves a few members out of
            // the wave.
            ++counter;
        } else if (m.sensitivity % 64 != 0) {
            int lo = previousBearing, hi = currentBearing, b = m.bearing;
            if (lo > hi) { // the sweep passed the half turn
                constexpr int k = 15707;
                hi -= k;
                lo += k;
                b = b > k ? b - k : b + k;
            }
            if (lo <= b && b < hi)
                counter = 1;
        }
        m.waveCounter = static_cast<std::int8_t>(counter);
        if (f <= m.endFrame) {
            m.state->copyIndex = static_cast<std::uint16_t>(f);
            continue;
        }
        // Reached only when the clip has run out. A member the wave has met joins if that happens
        // while his counter is 1 to 14; later than that he has missed it and the counter is
        // cleared.
        const int signedCounter = m.waveCounter;
        if (m.clipState == kWave) {
            m.waveCounter = -30;
            AdvanceMember(m);
        } else if (signedCounter == 0) {
            AdvanceMember(m);
        } else if (signedCounter >= 1 && signedCounter <= 14) {
            // Only these clips lead straight into the wave. Of the members who get here, those
            // with sensitivity 32, 96, 160 or 224 stand up instead.
            if (m.clipState == kSitIdle || m.clipState == kClap || m.clipState == kStandToSit)
                SetMemberClip(m, m.sensitivity % 32 != 0 ? kWave : kSitToStand);
            else
                AdvanceMember(m);
        } else {
            AdvanceMember(m);
            m.waveCounter = 0;
        }
    }
}

void CROWD_RegisterReplay() {
    s_provider = CReplay::Providers().AddProvider(recordCrowd, playCrowd, notifyCrowd, "Crowd");
}

void CROWD_Shutdown() {
    if (!s_control)
        return;
    for (const auto& e : kEvents)
        ZRVBC_Unsubscribe(e.id, e.callback);
    delete s_control;
    s_control = nullptr;
    s_jumpPending = false;
}

void CROWD_OnEvent57(const MatchEvent*) {
    if (s_control && s_control->excitement < 0.75f)
        raise(0.1f);
}

// A goal nearly always fills the scale, as raise stops at 1: 0.3 + 0.9 gives 1. Only a nonzero
// byte 19 makes it a small rise; an event without a payload gets the large one.
void CROWD_OnEvent22(const MatchEvent* event) {
    const std::uint8_t* goal = payload(event);
    raise(goal && goal[19] ? 0.05f : 0.9f);
}

void CROWD_OnEvent36(const MatchEvent* event) {
    const std::uint8_t* a = payload(event);
    raise(a && a[0] ? 0.1f : 0.3f);
}

// The value at byte 8 is copied out because it may not be aligned. A 9 there leaves the crowd as
// it was; with no payload, -1 stands in and the rise happens.
void CROWD_OnEvent25(const MatchEvent* event) {
    const std::uint8_t* a = payload(event);
    std::int32_t third = -1;
    if (a)
        std::memcpy(&third, a + 8, 4);
    if (third != 9)
        raise(0.25f);
}

// The value is in hundredths, so 75 sets 0.75. s_mood keeps the number asked for and does not
// follow the decay.
void CROWD_SetExcitement(std::int32_t value) {
    s_mood.excitement = value;
    if (s_control)
        s_control->excitement = float(value) * 0.01f;
}

void CROWD_SetWave(std::int32_t value) {
    s_mood.wave = value;
    if (s_control)
        s_control->SetWave(value != 0);
}

// Negative values are ignored and leave a running pause alone; larger ones are cut to 60 ticks,
// and 0 ends the pause.
void CROWD_SetPause(std::int32_t value) {
    if (value < 0)
        return;
    s_mood.pause = std::min(value, 60);
    if (s_control)
        s_control->pause = s_mood.pause;
}

const CrowdMood& CROWD_Mood() {
    return s_mood;
}

void CROWD_ResetMood() {
    s_mood = CrowdMood();
}
