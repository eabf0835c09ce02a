/*
 * Keeps each skater's role record, sorts positions into zones and tracks which side has the puck.
 * AI_BindSkaterLinks ties a role to its skater and actor, whose data it works from, while
 * possession lives in the rules block. Positions are held in two mirrored frames, and index fields
 * there say which one attack and defence use. AIACTOR_CreateSkaters builds the records and
 * AIACTOR_ResetForGame readies them for a game, in an order that matters because stacks need fresh
 * pools and shot lines need loaded ratings.
 */
#include "cmn/ai/core/aiactor.h"
#include "cmn/gameinterface/gamedata.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/core/puckphys.h"
#include "cmn/ai/core/teamcalls.h"
#include "cmn/ai/matchstate.h"
#include "lib/platform/math/vector.h"

namespace {

CPlayerRole s_roles[AI_SKATER_HANDLES];

// Rectangles as the zone rules give them: (left x, top z, right x, bottom z).
bool Inside(float x, float z, float left, float top, float right, float bottom) {
    return AIUTIL_PointInRect(x, z, AIRect{left, top, right, bottom}, 0);
}

Skater* RecordOf(std::int32_t handle) {
    return handle >= 0 ? SKATER_Get(handle) : nullptr;
}

std::int8_t TeamOf(const Coach* c) {
    return c ? static_cast<std::int8_t>(c->team) : -1;
}

} // namespace

CPlayerRole* ROLE_Get(int handle) {
    return handle >= 0 && handle < AI_SKATER_HANDLES ? &s_roles[handle] : nullptr;
}

// Leaves skater, actor, strategy and shotLines alone. Rebind counts on that: it pops the kept
// strategy stack back to its base after this call.
void CPlayerRole::Reset() {
    frame = nullptr;
    checkTarget = nullptr;
    posX = posZ = oppX = oppZ = 0;
    floats[0] = floats[1] = 0;
    assignment = 0;
    assignmentFresh = 1;
    for (int i = 0; i < 3; ++i) {
        marks[i] = -1;
        markActors[i] = prevMarks[i] = nullptr;
    }
    zoneFlags = 0;
    strategyKey = 0;
    pending = PendingAction();
    position = 0;
    strategyPosition = 255;
    faceoffState = checkCounter = 0;
    nearOctants = farOctants = 0;
    refState = 0;
    receiverScore = float10 = 0;
}

void CPlayerRole::Rebind(int h) {
    // The referee keeps his state; every stack starts again from its base role.
    const std::uint8_t keepState = h == AI_SKATER_HANDLES - 1 ? refState : 0;
    Reset();
    refState = keepState;
    AI_TeamAI().PopRolesAbove(strategy);
    skater = SKATER_Get(h);
    actor = AI_GetSkating(h);
    frame = h < 2 * AI_SKATERS_PER_TEAM ? AI_FrameForTeam(h / AI_SKATERS_PER_TEAM) : nullptr;
}

void CPlayerRole::ResetForTeam(int team) {
    floats[0] = 0;
    frame = AI_FrameForTeam(team);
    // A fresh stack: the pools were set up anew for the game.
    strategy = AI_TeamAI().CreateRoleStack(this);
}

// The records marked until now move to prevMarks even when the new marks are the same, so a
// repeated call makes WasMarking agree with IsMarking. A negative handle leaves its slot null.
void CPlayerRole::SetMarks(std::int32_t a, std::int32_t b, std::int32_t c) {
    const std::int32_t next[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        prevMarks[i] = markActors[i];
        marks[i] = next[i];
        markActors[i] = RecordOf(next[i]);
    }
}

// The test on s matters: an empty slot is null and would otherwise match a null skater.
bool CPlayerRole::IsMarking(const Skater* s) const {
    return s && (markActors[0] == s || markActors[1] == s || markActors[2] == s);
}

bool CPlayerRole::WasMarking(const Skater* s) const {
    return s && (prevMarks[0] == s || prevMarks[1] == s || prevMarks[2] == s);
}

const ShotLine* CPlayerRole::GetShotLine(int kind) const {
    return kind >= 1 && kind <= 3 ? &shotLines[kind - 1] : nullptr;
}

// Each line with a divisor runs from g * reference at x = 0 to g * speed * factor at x = divisor.
// Ratings of 80 and 60 give g = 0.7; with speed 100, factor 1, reference 40 and divisor 10 the
// slope is 0.7 * 60 / 10 = 4.2 and the intercept 70 - 42 = 28. The result is stored, so changed
// ratings need another call.
void CPlayerRole::UpdateShotLines() {
    const float g = skater ? (skater->current[5] + skater->current[4]) * 0.005f : 0.0f;
    const AITuning& t = AI_GetTuning();
    for (int k = 0; k < 3; ++k) {
        const float speed = t.shotlines[k][0], factor = t.shotlines[k][1];
        const float reference = t.shotlines[k][2], divisor = t.shotlines[k][3];
        ShotLine& line = shotLines[k];
        // A line without a divisor stays flat at its full value.
        line.slope = divisor != 0 ? g * (speed * factor - reference) / divisor : 0.0f;
        line.intercept = g * speed * factor - line.slope * divisor;
    }
}

float CPlayerRole::EvalShotLine(float x, int kind) const {
    const ShotLine* line = GetShotLine(kind);
    // The constant term first, as a cubic's coefficients.
    return line ? CFVector4(line->intercept, line->slope, 0, 0).EvaluateCubic(x) : 0.0f;
}

// Turns the rink position so that posZ grows towards the end the skater attacks; opp is the same
// spot seen from the other end. At (300, 2000), attacking the positive end, pos is (-300, 2000)
// and opp (300, -2000). A role without a skater keeps its last values.
void CPlayerRole::UpdateFramePosition() {
    const Skater* s = skater;
    if (!s)
        return;
    const float x = s->position[0], z = s->position[2];
    if (actor && actor->attacksPositive) {
        posX = -x;
        posZ = z;
        oppX = x;
        oppZ = -z;
    } else {
        posX = x;
        posZ = -z;
        oppX = -x;
        oppZ = z;
    }
}

// Returns a single bit for a position in the pos frame. The first match wins, so small rectangles
// must be tested before the wide ones that cover them: (0, 4300) lies in a rectangle for 2 and in
// one for 0x8000 and gives 2, while (1200, 3000) misses the narrow ones and gives 8.
std::uint32_t CPlayerRole::ZoneOf(float x, float z) {
    if (Inside(x, z, -960, 4176, 960, 3216) || Inside(x, z, -480, 4320, 480, 4176))
        return 2;
    if (Inside(x, z, -288, 4800, 288, 4272) || Inside(x, z, -288, -4272, 288, -4800))
        return 0x8000;
    if (Inside(x, z, -2400, 4800, 2400, 4176))
        return 1;
    if (Inside(x, z, -960, 3216, 960, 2496))
        return 4;
    if (Inside(x, z, -1584, 4176, 1584, 2496))
        return 8;
    if (Inside(x, z, -1344, 2496, 1344, 1776))
        return 32;
    if (Inside(x, z, -2400, 4176, 2400, 2256))
        return 16;
    if (Inside(x, z, -2400, 2256, 2400, 1296))
        return 64;
    if (Inside(x, z, -1056, 576, 1056, 0))
        return 8192;
    if (Inside(x, z, -1056, 1296, 1056, 576))
        return 0x4000;
    if (z > 0)
        return 128;
    if (z > -1316)
        return 256;
    // The band deepens with the tuning: a defensivegap of 10 ends it at -1796. Being tested first,
    // a deep band takes ice from the rectangle below: with 40 it reaches -3236 and covers (0,
    // -3000).
    if (z > -1316 - 48 * AI_GetTuning().defensivegap)
        return 1024;
    if (Inside(x, z, -1056, -2736, 1056, -4176))
        return z > -4176 ? 0x200 : 0x800;
    return 4096;
}

void CPlayerRole::ClassifyZone() {
    UpdateFramePosition();
    zoneFlags = ZoneOf(posX, posZ);
}

// Possession

Skater* AI_GetPuckCarrier() {
    return RecordOf(RULES().carrier);
}

// A null skater ends the carrying but leaves possessionTeam and the coaches as they are and,
// unlike AI_ClearPuckCarrier, does not note the previous carrier.
void AI_SetPuckCarrier(Skater* s) {
    RulesBlock& r = RULES();
    r.carrier = s ? s->handle : -1;
    for (int team = 0; team < 2; ++team)
        TEAMLINEUP_Get(team)->puckChaser = nullptr;
    STRAT_ClearRushLeader();
    if (!s)
        return;
    r.possessionTeam = static_cast<std::int8_t>(s->team);
    Coach* own = COACH_Get(s->team);
    if (own && own != AI_GetPossessionCoach())
        AI_SetTeamInPossession(own);
}

void AI_ClearPuckCarrier() {
    RulesBlock& r = RULES();
    for (int team = 0; team < 2; ++team)
        TEAMLINEUP_Get(team)->puckChaser = nullptr;
    // Only a real carrier is noted, so clearing twice keeps the last one.
    if (r.carrier >= 0)
        r.previouscarrier = r.carrier;
    r.carrier = -1;
}

float AI_GetPossessionGauge() {
    const Skater* carrier = SKATER_Get(g_PuckPossession.carrier);
    return carrier ? carrier->puckcontrol : 0.0f;
}

Coach* AI_GetPossessionCoach() {
    return COACH_Get(RULES().possessionCoach);
}

Coach* AI_GetDefendingCoach() {
    return COACH_Get(RULES().defendingCoach);
}

void AI_SetTeamInPossession(Coach* c) {
    if (!c || (c->team != 0 && c->team != 1)) // none, or a damaged restore
        return;
    RulesBlock& r = RULES();
    const int team = c->team;
    r.possessionTeam = TeamOf(c);
    r.possessionCoach = TeamOf(c);
    r.defendingCoach = static_cast<std::int8_t>(1 - team);
    TeamLineup* own = TEAMLINEUP_Get(team);
    TeamLineup* other = TEAMLINEUP_Get(1 - team);
    // Flag 8, set by COACH_ClearBoth, holds a lineup's flags as they are; otherwise they are
    // replaced whole, 2 for the side in possession and 1 for the other.
    if (!(own->flags & 8))
        own->flags = 2;
    if (!(other->flags & 8))
        other->flags = 1;
    const bool first = Coach::AttackDirection(c) != 0;
    r.attackFrame = first ? 0 : 1;
    r.defendFrame = first ? 1 : 0;
}

// The frame numbers are rewritten in place, so the pointers roles got from AI_GetFrame follow the
// puck without being set again. With no coach in possession the attack and defend indexes stay as
// they were.
void AI_UpdatePuckFrames() {
    RulesBlock& r = RULES();
    const tPuck* p = PUCK_Get();
    const float x = p ? p->position[0] : 0, z = p ? p->position[2] : 0;
    r.frameA[0] = -x;
    r.frameA[1] = z;
    r.frameB[0] = x;
    r.frameB[1] = -z;
    if (const Coach* c = AI_GetPossessionCoach()) {
        const bool first = Coach::AttackDirection(c) != 0;
        r.attackFrame = first ? 0 : 1;
        r.defendFrame = first ? 1 : 0;
    }
}

const float* AI_GetFrame(int which) {
    return which == 0 ? RULES().frameA : which == 1 ? RULES().frameB : nullptr;
}

const float* AI_GetAttackFrame() {
    return AI_GetFrame(RULES().attackFrame);
}

const float* AI_GetDefendFrame() {
    return AI_GetFrame(RULES().defendFrame);
}

void AI_ResetFramePointer() {
    RULES().defendFrame = 0;
}

const float* AI_FrameForTeam(int team) {
    if (team != 0 && team != 1)
        return nullptr;
    const bool ends = GAME_GetEndsFlag() != 0;
    // With the ends flag set, team 0 gets frame 1 and team 1 frame 0; with it clear they swap.
    return AI_GetFrame((team == 0) == ends ? 1 : 0);
}

void AI_AssignSides() {
    const std::uint8_t ends = GAME_GetEndsFlag() ? 1 : 0;
    for (int h = 0; h < 2 * AI_SKATERS_PER_TEAM; ++h)
        if (tPlayer* p = AI_GetPlayer(h))
            p->SetSide(h < AI_SKATERS_PER_TEAM ? ends : static_cast<std::uint8_t>(1 - ends));
    for (int h = 0; h < AI_SKATER_HANDLES; ++h) {
        const tCanSkate* actor = AI_GetSkating(h);
        ROLE_Get(h)->frame = AI_GetFrame(actor && actor->attacksPositive ? 1 : 0);
    }
}

void COACH_ClearBoth() {
    for (int team = 0; team < 2; ++team)
        TEAMLINEUP_Get(team)->flags = 8;
    RULES().possessionCoach = -1;
}

void AIACTOR_CreateSkaters() {
    for (int h = 0; h < AI_SKATER_HANDLES; ++h) {
        *SKATER_Get(h) = Skater();
        SKATER_Get(h)->BindRecordLinks(h);
        *ROLE_Get(h) = CPlayerRole();
        // Comes last, since the two assignments above wipe the links it sets.
        AI_BindSkaterLinks(h);
    }
}

void AIACTOR_ResetForGame() {
    AI_TeamAI().ResetRoles();
    for (int h = 0; h < AI_SKATER_HANDLES; ++h) {
        Skater* s = SKATER_Get(h);
        s->Init(h);
        AI_BindSkaterLinks(h);
        s->role->Reset();
        // The old stack belonged to the pools ResetRoles has just reset, so the pointer must not
        // outlive them; ResetForTeam creates new stacks for the two teams below.
        s->role->strategy = nullptr;
    }
    Skater* referee = SKATER_Get(AI_HANDLE_REFEREE);
    referee->status = 2;
    ROLE_Get(AI_HANDLE_REFEREE)->position = 255;
    AI_TeamAI().ResetDefence();
    for (int h = 0; h < 2 * AI_SKATERS_PER_TEAM; ++h)
        ROLE_Get(h)->ResetForTeam(h / AI_SKATERS_PER_TEAM);
    // Must come before UpdateShotLines, which works from the skaters' current ratings.
    SKATER_LoadRatings();
    AI_TeamAI().InitReferee(); // after the ratings: his are fixed
    for (int h = 0; h < AI_SKATER_HANDLES; ++h)
        ROLE_Get(h)->UpdateShotLines();
    RulesBlock& r = RULES();
    r.carrier = -1;
    r.attackFrame = 0;
    r.defendFrame = 1;
    r.possessionCoach = -1;
    for (int team = 0; team < 2; ++team)
        COACH_Get(team)->Reset(team);
    PUCK_SetVisible(true); // a goalie may have held it hidden when the last game ended
}

void AI_BindSkaterLinks(int h) {
    Skater* s = SKATER_Get(h);
    if (!s)
        return;
    s->BindRecordLinks(h);
    s->actor = AI_GetSkating(h);
    s->role = ROLE_Get(h);
    // The actor and the role know their record.
    if (s->actor)
        s->actor->skater = s;
    if (s->role) {
        s->role->skater = s;
        s->role->actor = s->actor;
    }
}
