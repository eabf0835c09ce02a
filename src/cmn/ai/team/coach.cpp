/*
 * Runs each team's bench and puck-chase decisions. Reset ties a coach to his lineup, opponent and
 * starting goalie; COACH_UpdateBoth then drives Update, which counts down the one-timer and pair
 * timers before it weighs the goalie pull, a line change and a new puck chaser. The results live
 * in the shared TeamLineup and in the settings words of g_GameData, which the strategy decoding,
 * the pressure commands and the goalie swap read or write. The reception query reads the coach's
 * one-timer request for a side with a controller and asks PCAI_Evaluate for a computer side.
 */
#include "cmn/ai/team/coach.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/clockstate.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiarena.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/prediction.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/core/twoplayeranim.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/penaltyrecords.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/team/defence/defence.h"
#include "cmn/ai/team/linechg.h"
#include "cmn/ai/team/offence/cshoot.h"
#include "cmn/ai/team/offence/offcoach.h"
#include "cmn/ai/team/pcai.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/ctrlqueue.h"

#include <cstring>

namespace {
// Both limits are squared lengths, 1440 and 720 units, so they compare with DistanceSqToOwnNet
// without a square root.
constexpr float kReturnDistanceSq = 1440.0f * 1440.0f;
constexpr float kGoalieFarSq = 720.0f * 720.0f;
constexpr std::int16_t kShiftTicks = 600;
constexpr std::int32_t kTiredLine = 3000;
constexpr std::int32_t kLastMinute = 60;
constexpr std::uint32_t kGoaliePulledBit = 1u << 11;

// Indexed by a three-bit field of the strategy word: field 0 gives code 1, field 6 gives -1 and
// field 7 gives 8.
constexpr std::int32_t kLineCodes[8] = {1, 2, 3, 4, 5, 6, -1, 8};
constexpr std::int32_t kPowerPlayCodes[5] = {4, 5, 6, -1, 8};

bool IsTeam(int team) {
    return team == 0 || team == 1;
}

// Bits 8 and 9 of the side's settings. Update takes 1 as automatic changes for computer sides only
// and 2 as automatic changes for either kind of side.
std::uint32_t LineChangeMode(int team) {
    return (g_GameData.sideSettings[team] >> 8) & 3;
}

// The puck's z in the frame the match points at.
float PuckFrameZ() {
    const float* frame = AI_GetDefendFrame();
    return frame ? frame[1] : 0.0f;
}

// A nonzero attack direction means the own net is the one at the negative end. Without a net the
// distance is 0, so callers treat the goalie as near it.
float DistanceSqToOwnNet(const Coach* c, const Skater* s) {
    const tNet* net = NET_Get(Coach::AttackDirection(c) ? AI_HANDLE_NET_NEG : AI_HANDLE_NET_POS);
    if (!net)
        return 0.0f;
    const float dx = s->position[0] - net->position[0];
    const float dz = s->position[2] - net->position[2];
    return dx * dx + dz * dz;
}

// A pulled goalie of a computer side comes back once play has left his zone
// and he is near his net.
void ReturnPulledGoalie(Coach* c, bool human) {
    Skater* g = c->goalie;
    if (human || c->goalieInNet || !g || g->place != 0)
        return;
    if (!(PuckFrameZ() > -RINK_BLUELINE) || !(DistanceSqToOwnNet(c, g) < kReturnDistanceSq))
        return;
    // Filling goalieInNet makes the guard above refuse on later ticks, so the line is set and the
    // pulled bit cleared once per return.
    c->goalieInNet = g;
    c->pullRequestPending = 0;
    LINECHG_SetLine(c->team, c->lineOnIce, 0);
    g_GameData.sideSettings[c->team] &= ~kGoaliePulledBit;
}
} // namespace

void Coach::Reset(int side) {
    // Any value but 1 becomes side 0, which keeps the lookups by side below in range.
    side = side == 1 ? 1 : 0;
    team = static_cast<std::uint8_t>(side);
    rushTimer = 0;
    offencePhase = 0;
    opponent = nullptr;
    lineup = TEAMLINEUP_Get(side);
    *lineup = TeamLineup();
    // The fresh TeamLineup assigned above replaces the whole object, so the table has to be
    // attached after it.
    lineup->fieldTable = &TEAMLINEUP_FieldTable();
    fieldTable = &COACH_FieldTable();
    skatersAllowed = 5;
    faceoffWord = 0;
    faceoffSpotCode = 0;
    pendingStrategy = StrategyBlock();
    activeStrategy = StrategyBlock();
    bigHits = 0;
    goals = 0;
    shootoutGoals = 0;
    for (Skater*& s : faceoffRefs)
        s = nullptr;
    intentFlags[0] = intentFlags[1] = 0;
    teamStats = g_GameData.teamStats[side];
    lineOnIce = 0;
    // The game starts with the starting goalie in his net: the first line
    // put on the ice must not read him as pulled.
    goalie = GetStartingGoalie();
    goalieInNet = goalie;
    pullRequestPending = 0;
    byte = 0;
    pullGoalieOption = 0;
    std::memset(lineTable, 0, sizeof lineTable);
    ApplyStrategyWord(&g_GameData.team[side].wordD);
    opponent = COACH_Get(1 - side);
    oneTimerTimer = 0;
    oneTimerRequest = 0;
    pairA = nullptr;
    pairB = nullptr;
    pairTimer = 0;
    oneTimerTarget = -1; // 255
}

// Reads team, so Reset must set that first. Handles run 20 to a side with the goalies at 18 and
// 19: for side 1 a lineup byte of 19 gives handle 39, and any other byte gives 38.
Skater* Coach::GetStartingGoalie() const {
    const int side = team == 1 ? 1 : 0;
    const std::int32_t b = LINECHG_LineupByte(side, 52);
    return SKATER_Get(side * 20 + (b == 19 ? 19 : 18));
}

// Bits 27-29 hold the offensive pressure, 24-26 the defensive, 15-17 the power play and 0-11 four
// line fields of three bits. If bits 3-5 hold 2, lineStrategy[1] becomes code 3. Power-play fields
// 5 to 7 lie past their table and become -1.
void Coach::DecodeStrategyWord(std::uint32_t word, StrategyBlock* block) {
    if (!block)
        return;
    *block = StrategyBlock();
    block->offensivePressure = static_cast<std::uint8_t>((word >> 27) & 7);
    block->defensivePressure = static_cast<std::uint8_t>((word >> 24) & 7);
    for (int i = 0; i < 4; ++i)
        block->lineStrategy[i] = kLineCodes[(word >> (3 * i)) & 7];
    block->lineStrategy[4] = kLineCodes[word & 7];
    const std::uint32_t pp = (word >> 15) & 7;
    block->powerPlayStrategy = pp < 5 ? kPowerPlayCodes[pp] : -1;
}

void Coach::ApplyStrategyWord(const std::uint32_t* word) {
    if (!word)
        return;
    DecodeStrategyWord(*word, &pendingStrategy);
    activeStrategy = pendingStrategy;
}

// The active block is not re-decoded: the word is what the commands and the
// snapshots carry.
void Coach::AdjustPressure(int kind) {
    if (!IsTeam(team) || kind < 0 || kind > 3)
        return;
    std::uint32_t& word = g_GameData.team[team].wordD;
    // Kinds 0 and 1 raise and lower the offensive field, 2 and 3 the defensive one. The level is
    // held to 0..4 before it is put back: kind 0 at level 4 gives 5, which is cut to 4, so no
    // carry reaches the neighbouring bits.
    const int shift = kind < 2 ? 27 : 24;
    std::int32_t level = static_cast<std::int32_t>((word >> shift) & 7);
    level += (kind & 1) ? -1 : 1;
    level = level < 0 ? 0 : level > 4 ? 4 : level;
    word = (word & ~(7u << shift)) | static_cast<std::uint32_t>(level) << shift;
}

void Coach::SetOneTimerRequest(int on) {
    if (!on) {
        oneTimerTimer = 0;
        oneTimerRequest = 0;
        return;
    }
    const std::int32_t window = AI_GetTuning().oneTimerWindow;
    if (window >= 0) {
        // The timer is an int8, so a longer window is cut to 127. Update decrements before it
        // tests, so a window of 3 drops the request on the third Update.
        oneTimerTimer = static_cast<std::int8_t>(window > 127 ? 127 : window);
        if (oneTimerTimer <= 0)
            oneTimerRequest = 0;
    }
    oneTimerRequest = 1;
}

// All conditions must hold together: 600 ticks on the shift, line energy at 3000 or less, no team
// penalty, the puck not past the positive blue line of the match's frame, and at least 60 seconds
// left.
bool Coach::WantsLineChange() const {
    if (!IsTeam(team) || !lineup)
        return false;
    return lineup->shiftTicks >= kShiftTicks && LINECHG_GetLineEnergy(team, 5) <= kTiredLine &&
           PENALTY_GetList().teampenalties[team] <= 0 && PuckFrameZ() <= RINK_BLUELINE &&
           MATCH().secondsleft >= kLastMinute;
}

void Coach::Update() {
    // Both timers run ahead of the early return below, so a request or a pair still expires while
    // lineup flag 8 holds up the other decisions.
    if (oneTimerTimer > 0)
        --oneTimerTimer;
    if (oneTimerTimer <= 0) {
        oneTimerTimer = 0;
        oneTimerRequest = 0;
    }
    if (pairTimer > 0)
        --pairTimer;
    if (pairTimer <= 0) {
        pairA = nullptr;
        pairB = nullptr;
    }
    if (!IsTeam(team) || !lineup || (lineup->flags & 8))
        return;
    const bool human = CTRL_SideHasController(team);
    if (!human)
        COACH_AutoPressure(this);
    // Lineup flag 2 selects the goalie-pull decision; while it is clear, the tick looks instead
    // for a pulled goalie who may return.
    if (lineup->flags & 2)
        COACH_PullGoalieInPlay(this);
    else
        ReturnPulledGoalie(this, human);
    const std::uint32_t mode = LineChangeMode(team);
    if ((mode == 2 || (mode == 1 && !human)) && !CLOCK_IsStopped() && WantsLineChange())
        LINECHG_SetLine(team, LINECHG_ChooseNextLine(team), 1);
    // Counted after the line-change test, so a shift counted from 0 first qualifies on the 601st
    // Update.
    ++lineup->shiftTicks;
    if (!AI_GetPuckCarrier() && !(lineup->flags & 16) && !SHOT_IsActive())
        ChoosePuckChaser();
}

namespace {
// A candidate for the chase: a locked move counts only for the partner of a
// move of size class 2; otherwise a player on the ice who may reach for the
// puck (or is picking it up).
bool MayChase(const Skater* s, const CAIObject* a) {
    if (!s || !a || AI_IsGoalie(s))
        return false;
    const SAIControl* ctl = AI_GetControlRecord(s->handle);
    const std::int32_t kind = ctl ? ctl->actionKind : 0;
    if (kind == 1)
        return false;
    if (kind == 6 || kind == 9 || kind == 10) {
        const auto* move = AI_LockedMove(ctl);
        return (ctl->flags & AICTL_LOCK_PARTNER) && move && move->GetSizeClass() == 2;
    }
    return s->place == 0 && (a->pickupDelay <= 0 || kind == 7);
}
} // namespace

void Coach::ClearFaceoffState() {
    for (Skater*& r : faceoffRefs)
        r = nullptr;
    faceoffWord = 0;
}

void Coach::LatchSlotFour() {
    faceoffRefs[0] = lineup ? lineup->slot[4] : nullptr;
}

void Coach::ChoosePuckChaser() {
    if (!IsTeam(team) || !lineup)
        return;
    const Skater* carrier = AI_GetPuckCarrier();
    // While the other team carries the puck and has no chaser of its own, this team's previous
    // choice is left standing.
    if (carrier && carrier->team != team) {
        const TeamLineup* other = TEAMLINEUP_Get(1 - team);
        if (other && !other->puckChaser)
            return;
    }
    const CAIObject* puck = AI_GetPuck();
    const CFVector3 puckAt = puck ? AIOBJ_GetPosition(puck) : CFVector3{0, 0, 0};
    const Skater* bonus = nullptr;
    if (PASS_HasReceiver()) {
        const Skater* r = SKATER_Get(PASS_GetCurrent().receiver);
        const CAIObject* ra = r ? AIOBJ_Get(r->handle) : nullptr;
        if (r && ra && r->team == team) {
            // The receiver of this team's pass is favoured only when the puck lies in octants 0 to
            // 3 or 7 as seen from him; octants 4 to 6 earn nothing.
            const std::int32_t o = AIOBJ_OctantFromTo(ra, AIOBJ_GetPosition(ra), puckAt);
            if ((o >= 0 && o <= 3) || o == 7)
                bonus = r;
        }
    }
    Skater* best = nullptr;
    float bestValue = 1e9f;
    int guard = 0;
    // The guard ends the walk after 41 entries, so a list that loops back on itself cannot hang
    // the tick.
    for (Skater* s = TEAMLIST_First(team, TEAMLIST_PUCK); s && guard < 41;
         s = TEAMLIST_Next(s, TEAMLIST_PUCK), ++guard) {
        const CAIObject* a = AIOBJ_Get(s->handle);
        if (!MayChase(s, a))
            continue;
        PuckMeeting meet;
        // Preset for the case without a puck, when the prediction is skipped and puckAt is the
        // origin.
        meet.position = puckAt;
        if (puck)
            PUCKPATH_PredictMeeting(&meet, puck, a, true);
        const CFVector3 at = AIOBJ_GetPosition(a);
        const float dx = meet.position.x - at.x, dy = meet.position.y - at.y,
                    dz = meet.position.z - at.z;
        float value = dx * dx + dy * dy + dz * dz;
        // Values are squared distances, and 1440000 is 1200 squared. A receiver 1300 units from
        // his meeting point scores 1690000 - 1440000 = 250000 and beats a mate 600 units away, who
        // scores 360000.
        if (s == bonus)
            value -= 1440000.0f;
        if (value < bestValue) {
            bestValue = value;
            best = s;
        }
    }
    // Written even when nobody qualified, so an empty search clears the old chaser.
    lineup->puckChaser = best;
    const Coach* defending = AI_GetDefendingCoach();
    // With the puck carried, the defence has the last word: a chaser of the defending team whom
    // DEFENCE_MayChase refuses is withdrawn, not replaced by the next best.
    if (carrier && best && defending && best->team == defending->team && !DEFENCE_MayChase(best))
        lineup->puckChaser = nullptr;
}

bool COACH_ReplaceBeatenGoalie() {
    if (GAME_IsPlayLive())
        return false;
    // The seed picks m from 0 to 2; the sign is removed because % keeps it. With m = 1 the side
    // must trail by at least five goals and its goalie must have let in at least five, so the same
    // seed sets the same limits at each whistle.
    const std::int32_t seed = static_cast<std::int32_t>(g_GameData.seed);
    const std::int32_t m = seed % 3 < 0 ? -(seed % 3) : seed % 3;
    for (int team = 0; team < 2; ++team) {
        Coach* c = COACH_Get(team);
        const Coach* o = COACH_Get(1 - team);
        if (!c || !o || CTRL_SideHasController(team) || !(c->goals < o->goals - m - 3))
            continue;
        const Skater* g = c->goalieInNet;
        if (!g || !g->stats || g->stats->goalsAgainst < m + 4)
            continue;
        const int backup = g->handle % 20 == 18 ? 19 : 18;
        const Skater* b = SKATER_Get(team * 20 + backup);
        // The backup is refused once his own goals against reach the same limit; one without a
        // stats record is accepted.
        if (!b || (b->stats && b->stats->goalsAgainst >= m + 4))
            continue;
        // Bytes 52 and 53, counted from forwardLines, trade places before the goalie choice is
        // applied. The return below means one call swaps for one team at most, with team 0 tested
        // first.
        std::uint8_t* bytes = reinterpret_cast<std::uint8_t*>(&g_GameData.team[team].forwardLines);
        const std::uint8_t starting = bytes[52];
        bytes[52] = bytes[53];
        bytes[53] = starting;
        LINECHG_ApplyGoalieChoice();
        return true;
    }
    return false;
}

void COACH_RestartForTeam(int team) {
    if (!IsTeam(team))
        return;
    LINECHG_RestoreAllEnergy();
    ZRVBC_BroadcastEvent(EV_TEAM_RESTART, team);
}

void Coach::UpdateSides() {
    if (!IsTeam(team) || !lineup)
        return;
    const bool first = AttackDirection(this) != 0;
    lineup->ownPuck = AI_GetFrame(first ? 0 : 1);
    lineup->otherPuck = AI_GetFrame(first ? 1 : 0);
    const Skater* g = lineup->slot[0];
    // An empty goalie slot counts as far; otherwise far means more than 720 units from his own
    // net.
    lineup->goalieFar = !g || DistanceSqToOwnNet(this, g) > kGoalieFarSq ? 1 : 0;
    for (Skater* s : lineup->slot)
        if (s && s->role)
            s->role->ClassifyZone();
    TEAMLIST_Rebuild(this);
}

void COACH_UpdateBoth() {
    for (int team = 0; team < 2; ++team)
        COACH_Get(team)->Update();
}

std::int32_t COACH_GetReceptionKind(const CAIObject* actor) {
    const Skater* s = actor ? SKATER_Get(actor->handle) : nullptr;
    const Coach* c = s ? s->ownCoach : nullptr;
    if (!c)
        return 0;
    // Once a controller plays on the side, the request holds for computer-run players and for the
    // controller named as the target; other persons get 0.
    if (CTRL_GetSideControllerCount(c->team) > 0)
        return actor->controller < 0 || actor->controller == c->oneTimerTarget ? c->oneTimerRequest
                                                                               : 0;
    const CPlayerRole* r = ROLE_Get(actor->handle);
    if (!r)
        return 0;
    // The carrier's own evaluation, asked as if the receiver held the puck.
    const RinkDimensions& rink = AIARENA_Get();
    Skater* self = SKATER_Get(actor->handle);
    CAIObject* a = AIOBJ_Get(actor->handle);
    Skater* receiver = nullptr;
    // His place along the rink picks the question. From 480 units past the positive blue line to
    // 144 short of the goal line the answer is 1 if he would shoot, beyond the negative blue line
    // it is 1 if he would dump, and elsewhere it is 0.
    if (r->posZ > rink.blueline + 480.0f && r->posZ < rink.goalline - 144.0f)
        return PCAI_Evaluate(0, self, a, &receiver) == PCAI_SHOOT ? 1 : 0;
    if (r->posZ < -rink.blueline)
        return PCAI_Evaluate(6, self, a, &receiver) == PCAI_DUMP ? 1 : 0;
    return 0;
}

void COACH_ClearOneTimerRequest(const CAIObject* actor) {
    if (!actor)
        return;
    const Skater* s = SKATER_Get(actor->handle);
    Coach* c = s ? s->ownCoach : nullptr;
    if (!c)
        return;
    // Unlike the timeout in Update, this forgets the target as well.
    c->oneTimerTimer = 0;
    c->oneTimerRequest = 0;
    c->oneTimerTarget = -1;
}
