#include "cmn/ai/airecords.h"

#include "cmn/ai/aiplayer.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/injury.h"
#include "cmn/ai/matchstate.h"
#include "cmn/gameinterface/gamedata.h"

namespace {
Coach s_coaches[2];
Skater s_skaters[AI_SKATER_HANDLES];
tPuck s_puck;
tNet s_nets[2];
GoalieHold s_goaliehold;
CurrentShot s_shot;
PenaltyList s_penalties;
bool s_puckexists = true;
AITuning s_tuning;
CPracticeState s_practice;
CStreamHold s_streamhold;
bool s_streamholdexists = false;
BreakawayCounts s_breakaway;
tReferee s_referee;
} // namespace

bool Skater::HasProperty(const Skater* s, int index) {
    return s && index >= 0 && index < 16 && s->property[index] != 0;
}

void Skater::SetProperty(Skater* s, int index, int set, int value) {
    if (!s || index < 0 || index >= 16)
        return;
    s->property[index] = static_cast<std::uint8_t>(set ? value : s->property[index] + value);
}

float Skater::GetRatingScaled(const Skater* s, int index, int) {
    return s && index >= 0 && index < 17 ? static_cast<float>(s->rating[index]) * 0.01f : 0.0f;
}

int Coach::AttackDirection(const Coach* c) {
    return c && c->teamindex != GAME_GetEndsFlag() ? 1 : 0;
}

bool AI_IsTeamAvailable(int team) {
    if (team != 0 && team != 1)
        return false;
    int available = 0;
    for (int i = 0; i < AI_SKATERS_PER_TEAM; ++i)
        if (s_skaters[team * AI_SKATERS_PER_TEAM + i].officeplace < 3)
            ++available;
    return available > 13;
}

void AI_MarkLeavePlay(Skater* s) {
    if (!s)
        return;
    s->rolestate = 3;
    s->rolepending = 1;
}

Coach* COACH_Get(int side) {
    return side == 0 || side == 1 ? &s_coaches[side] : nullptr;
}

Skater* SKATER_Get(int handle) {
    return handle >= 0 && handle < AI_SKATER_HANDLES ? &s_skaters[handle] : nullptr;
}

int SKATER_AttackDirection(const Skater* s) {
    return s ? s->attackdirection : 0;
}

void SKATER_FramePosition(const Skater* s, bool ownframe, float* x, float* z) {
    const int dir = ownframe ? SKATER_AttackDirection(s) : 1 - SKATER_AttackDirection(s);
    AI_ToAttackFrame(dir, s->position[0], s->position[2], x, z);
}

float AIUTIL_DistSq(const float* a, const float* b) {
    const float dx = a[0] - b[0], dz = a[2] - b[2];
    return dx * dx + dz * dz;
}

void PenaltyList::Add(std::int32_t team, std::int32_t player, std::int32_t reason,
                      std::int32_t flags) {
    if (count >= kCapacity)
        return;
    bool earlier = false;
    for (int i = 0; i < count; ++i)
        earlier = earlier || (records[i].team == team && records[i].player == player);
    records[count++] = {team, player, reason, flags};
    if (!earlier && (team == 0 || team == 1))
        ++teampenalties[team];
}

void PenaltyList::ReleaseShortestMinor(int) {}

tNet* NET_Get(int handle) {
    return handle == 44 || handle == 45 ? &s_nets[handle - 44] : nullptr;
}
tReferee& REFEREE_Get() {
    return s_referee;
}
GoalieHold& GOALIEHOLD_Get() {
    return s_goaliehold;
}
CurrentShot& SHOT_GetCurrent() {
    return s_shot;
}
PenaltyList& PENALTY_GetList() {
    return s_penalties;
}

tPuck* PUCK_Get() {
    return s_puckexists ? &s_puck : nullptr;
}
void PUCK_Create(bool exists) {
    s_puckexists = exists;
    s_puck = tPuck();
}
AITuning& AI_GetTuning() {
    return s_tuning;
}
CPracticeState& PRACTICE_Get() {
    return s_practice;
}

void AI_ResetWorld() {
    for (int side = 0; side < 2; ++side) {
        s_coaches[side] = Coach();
        s_coaches[side].teamindex = side;
    }
    for (int h = 0; h < AI_SKATER_HANDLES; ++h) {
        s_skaters[h] = Skater();
        s_skaters[h].handle = h;
        s_skaters[h].team = h / AI_SKATERS_PER_TEAM;
    }
    PUCK_Create(true);
    s_nets[0] = tNet();
    s_nets[0].position[2] = -4176.0f;
    s_nets[1] = tNet();
    s_nets[1].position[2] = 4176.0f;
    s_goaliehold = GoalieHold();
    s_shot = CurrentShot();
    s_penalties = PenaltyList();
    s_tuning = AITuning();
    s_practice = CPracticeState();
    STREAMHOLD_Destroy();
    s_breakaway = BreakawayCounts();
    s_referee = tReferee();
    AIOBJ_ResetAll();
}

bool AI_IsEvenStrength() {
    return s_coaches[0].skatersallowed == s_coaches[1].skatersallowed;
}

BreakawayCounts& TEAMAI_GetBreakawayCounts() {
    return s_breakaway;
}

bool CStreamHold::IsBusy() {
    const CStreamHold* hold = STREAMHOLD_Get();
    return hold && hold->state >= 1 && hold->state <= 3;
}

bool CStreamHold::Update() {
    return IsBusy();
}

bool STREAMHOLD_Create() {
    if (s_streamholdexists)
        return false;
    s_streamhold = CStreamHold();
    s_streamholdexists = true;
    return true;
}

bool STREAMHOLD_Destroy() {
    if (!s_streamholdexists)
        return false;
    s_streamholdexists = false;
    return true;
}

CStreamHold* STREAMHOLD_Get() {
    return s_streamholdexists ? &s_streamhold : nullptr;
}

float AIUTIL_DistSq(const Skater* a, const Skater* b) {
    if (!a || !b || a == b)
        return 0;
    const float dx = a->position[0] - b->position[0];
    const float dz = a->position[2] - b->position[2];
    return dx * dx + dz * dz;
}

namespace {
std::uint32_t s_randomcalls = 0; // not part of the match's saved state
} // namespace

std::uint32_t AIUTIL_GetRandomCalls() {
    return s_randomcalls;
}
void AIUTIL_ClearRandomCalls() {
    s_randomcalls = 0;
}

std::int32_t AIUTIL_Random(std::int32_t n) {
    ++s_randomcalls;
    MatchState& m = MATCH();
    m.randomstate = m.randomstate * 3141592621u + 1u;
    const std::int32_t r = static_cast<std::int32_t>((m.randomstate >> 8) & 0xFFFF);
    return (r * static_cast<std::int16_t>(n)) >> 16;
}

void AI_StartPeriod() {
    MatchState& m = MATCH();
    if (m.period < 3)
        ++m.period;
    ++m.periodsplayed;
    const int mode = GAMEOPT_GetOvertimeMode();
    const bool short_ot = m.period == 3 && mode >= 2 && mode <= 4;
    m.secondsleft = short_ot ? 300 : 1200;
    m.ticksleft = 0;
    if (m.period == 1 || m.period == 2 || (m.period == 3 && mode == 0))
        m.endsflag ^= 1;
    if (m.period == 3)
        g_GameData.overtimePlayed = 1;
    AI_RefreshAttackDirections();
    ZRVBC_BroadcastEvent(EV_PERIOD_START, m.period, m.periodsplayed);
}

void AI_RefreshAttackDirections() {
    for (Skater& s : s_skaters)
        s.attackdirection = static_cast<std::uint8_t>(Coach::AttackDirection(COACH_Get(s.team)));
}

void AIUTIL_SeedRandom() {
    MATCH().randomstate = g_GameData.seed;
}

void AI_PostStep() {
    INJURY_Tick();
}
