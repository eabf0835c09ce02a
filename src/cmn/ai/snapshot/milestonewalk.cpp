// What every snapshot holds, in walk order, and the field tables of the
// records. The match's records are pointer-free (handles are 32-bit words), so
// a record of the AI core that has no table of its own yet is kept whole as
// raw bytes, its handle fields named so that a loaded save can be checked.
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aisolver.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/locomotion.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/core/suspension.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/core/tension.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/match/ctrlassign.h"
#include "cmn/ai/match/evreact.h"
#include "cmn/ai/match/faceoff.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/penalty.h"
#include "cmn/ai/match/rules.h"
#include "cmn/ai/match/secondevents.h"
#include "cmn/ai/match/situation.h"
#include "cmn/ai/match/storydraw.h"
#include "cmn/ai/match/tick.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/snapshot/actorstate.h"
#include "cmn/ai/snapshot/milestone.h"
#include "cmn/ai/team/bench.h"
#include "cmn/ai/team/control.h"
#include "cmn/ai/team/defence/ccheck.h"
#include "cmn/ai/team/defence/cstickcheck.h"
#include "cmn/ai/team/defence/defcover.h"
#include "cmn/ai/team/defence/nd_defense.h"
#include "cmn/ai/team/linechg.h"
#include "cmn/ai/team/offence/cshoot.h"
#include "cmn/ai/team/offence/offcoach.h"
#include "cmn/ai/team/offence/stratoff_rush.h"
#include "cmn/ai/team/pcld.h"
#include "cmn/ai/team/roles.h"
#include "cmn/ai/team/strat_faceoff.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "cmn/shell/gametimer.h"
#include "lib/anim/player_request.h"

#include <array>

namespace {

constexpr std::uint32_t kMask = 3; // saved by visitors of values 0 and 1
// Saved by the whole-state visitor only: state a face-off restore and the
// in-game save leave as it is.
constexpr std::uint32_t kWholeOnly = FIELD_WHOLE_ONLY;

// Bytes of T before member m, and from the end of m to the end of T.
#define FIELD_UPTO(T, m)                                                                           \
    FieldDesc {                                                                                    \
        FIELD_BLOCK, kMask, 0, std::uint32_t(offsetof(T, m))                                       \
    }
#define FIELD_REST(T, m)                                                                           \
    FieldDesc {                                                                                    \
        FIELD_BLOCK, kMask, std::uint32_t(offsetof(T, m) + sizeof(T::m)),                          \
            std::uint32_t(sizeof(T) - offsetof(T, m) - sizeof(T::m))                               \
    }

constexpr std::uint32_t kWordD = offsetof(GameTeamRecord, wordD);
const FieldDesc kGameDataFields[] = {
    {FIELD_INT, kMask, std::uint32_t(offsetof(GameData, team)) + kWordD, 4},
    {FIELD_INT, kMask, std::uint32_t(offsetof(GameData, team) + sizeof(GameTeamRecord)) + kWordD,
     4},
};

// The statistics counters that a match adds to in the 12 controller slots'
// profile records (4-byte indexes 10-14, 17-20, 23-32 and 40-43): a restore,
// and so a resumed save, must not count again what happened after the
// snapshot. The records' other fields are the profile's.
constexpr std::uint32_t kProfileBytes = sizeof(GameData::controllerProfiles[0]);
constexpr FieldDesc ProfileWords(std::uint32_t slot, std::uint32_t first, std::uint32_t last) {
    return {FIELD_BLOCK, kMask,
            std::uint32_t(offsetof(GameData, controllerProfiles)) + slot * kProfileBytes +
                first * 4,
            (last - first + 1) * 4};
}
#define PROFILE_COUNTERS(slot)                                                                     \
    ProfileWords(slot, 10, 14), ProfileWords(slot, 17, 20), ProfileWords(slot, 23, 32),            \
        ProfileWords(slot, 40, 43)

const FieldDesc kStatsFields[] = {
    FIELD(GameData, teamStats, FIELD_BLOCK, kMask),
    FIELD(GameData, playerStats, FIELD_BLOCK, kMask),
    FIELD(GameData, stars, FIELD_BLOCK, kMask),
    FIELD(GameData, statsByte, FIELD_CHAR, kMask),
    FIELD(GameData, overtimePlayed, FIELD_CHAR, kMask),
    FIELD(GameData, shootout, FIELD_CHAR, kMask),
    FIELD(GameData, logCount, FIELD_SHORT, kMask),
    FIELD(GameData, log, FIELD_BLOCK, kMask),
    PROFILE_COUNTERS(0),
    PROFILE_COUNTERS(1),
    PROFILE_COUNTERS(2),
    PROFILE_COUNTERS(3),
    PROFILE_COUNTERS(4),
    PROFILE_COUNTERS(5),
    PROFILE_COUNTERS(6),
    PROFILE_COUNTERS(7),
    PROFILE_COUNTERS(8),
    PROFILE_COUNTERS(9),
    PROFILE_COUNTERS(10),
    PROFILE_COUNTERS(11),
};
#undef PROFILE_COUNTERS

// The AI bookkeeping area in its three blocks.
const FieldDesc kMatchStateFields[] = {
    FIELD(MatchState, shooter, FIELD_SKATER, kMask),
    FIELD(MatchState, ruleplayer, FIELD_SKATER, kMask),
    FIELD(MatchState, faceoff, FIELD_BLOCK, kMask),
    {FIELD_BLOCK, kMask, offsetof(MatchState, aibook), 1500},
    {FIELD_BLOCK, kMask, offsetof(MatchState, aibook) + 1500, 40},
    {FIELD_BLOCK, kMask, offsetof(MatchState, aibook) + 1540, 28},
    FIELD(MatchState, draw, FIELD_BLOCK, kMask),
    {FIELD_INT, kMask, offsetof(MatchState, aiword), 4},
    {FIELD_INT, kMask, offsetof(MatchState, aiword) + 4, 4},
    FIELD(MatchState, faceofftiming, FIELD_BLOCK, kMask),
    FIELD(MatchState, framecounter, FIELD_INT, kMask),
    FIELD(MatchState, randomstate, FIELD_INT, kMask),
    FIELD(MatchState, shotcounter, FIELD_INT, kMask),
    FIELD(MatchState, secondsleft, FIELD_SHORT, kMask),
    FIELD(MatchState, ticksleft, FIELD_SHORT, kMask),
    FIELD(MatchState, period, FIELD_SHORT, kMask),
    FIELD(MatchState, periodsplayed, FIELD_SHORT, kMask),
    FIELD(MatchState, attempts, FIELD_SHORT, kMask),
    FIELD(MatchState, faceoffhold, FIELD_SHORT, kMask),
    FIELD(MatchState, refereehold, FIELD_CHAR, kMask),
    FIELD(MatchState, refereeplaced, FIELD_CHAR, kMask),
    FIELD(MatchState, startbytes, FIELD_BLOCK, kMask),
    FIELD(MatchState, endsflag, FIELD_CHAR, kMask),
    FIELD(MatchState, ctrlassign, FIELD_CHAR, kMask),
    FIELD(MatchState, stoppage, FIELD_CHAR, kMask),
    FIELD(MatchState, afterwhistle, FIELD_CHAR, kMask),
    FIELD(MatchState, shootoutstarted, FIELD_CHAR, kMask),
    FIELD(MatchState, clockstopped, FIELD_CHAR, kMask),
    FIELD(MatchState, shootingside, FIELD_CHAR, kMask),
    FIELD(MatchState, fightcount, FIELD_CHAR, kMask),
};
static_assert(sizeof kMatchStateFields / sizeof kMatchStateFields[0] == 30);

// ACTOR_GLOB, all but its last word (the run-time registration): the 26
// player handles of the on-ice tables, checked on a restore, then their
// codes.
constexpr std::array<FieldDesc, 27> ActorGlobFields() {
    std::array<FieldDesc, 27> t{};
    for (std::uint32_t i = 0; i < 26; ++i)
        t[i] = {FIELD_SKATER | 4u << 8, kMask, 4 * i, 4};
    t[26] = {FIELD_BLOCK, kMask, 104, sizeof(MatchState::actorglob) - 4 - 104};
    return t;
}
constexpr auto kActorGlobFields = ActorGlobFields();

// Bytes [0, end) of a record kept whole but for its skater handles (members
// of `width` bytes at the given ascending offsets), which are checked.
template <std::size_t N>
constexpr std::array<FieldDesc, 2 * N + 1>
RawWithSkaters(std::size_t end, std::uint32_t width, const std::array<std::size_t, N>& handles) {
    std::array<FieldDesc, 2 * N + 1> t{};
    std::size_t from = 0;
    for (std::size_t i = 0; i < N; ++i) {
        t[2 * i] = {FIELD_BLOCK, kMask, std::uint32_t(from), std::uint32_t(handles[i] - from)};
        t[2 * i + 1] = {FIELD_SKATER | width << 8, kMask, std::uint32_t(handles[i]), 4};
        from = handles[i] + width;
    }
    t[2 * N] = {FIELD_BLOCK, kMask, std::uint32_t(from), std::uint32_t(end - from)};
    return t;
}
template <std::size_t N> constexpr FieldTable TableOf(const std::array<FieldDesc, N>& t) {
    return FieldTable{t.data(), int(N)};
}

// The rules block, all but its run-time registration.
constexpr std::size_t kFight = offsetof(RulesBlock, fight) + offsetof(FightRecord, fighter);
constexpr auto kRulesFields =
    RawWithSkaters<7>(offsetof(RulesBlock, registration), 4,
                      {offsetof(RulesBlock, carrier), offsetof(RulesBlock, previouscarrier),
                       offsetof(RulesBlock, ruleevent) + offsetof(RuleEventBlock, offsideplayer),
                       kFight + offsetof(FighterRecord, actor),
                       kFight + sizeof(FighterRecord) + offsetof(FighterRecord, actor),
                       offsetof(RulesBlock, fighthandle), offsetof(RulesBlock, fighthandle) + 4});

// The controller slots' players and the players the switch last gave.
constexpr std::size_t kSlot = offsetof(CtrlAssignState, slot);
constexpr std::size_t kSlotPlayer = offsetof(CtrlSlot, player);
constexpr std::size_t kSwitched = offsetof(CtrlAssignState, lastswitched);
constexpr auto kCtrlAssignFields = RawWithSkaters<16>(
    sizeof(CtrlAssignState), 1,
    {kSlot + kSlotPlayer, kSlot + 52 + kSlotPlayer, kSlot + 104 + kSlotPlayer,
     kSlot + 156 + kSlotPlayer, kSlot + 208 + kSlotPlayer, kSlot + 260 + kSlotPlayer,
     kSlot + 312 + kSlotPlayer, kSlot + 364 + kSlotPlayer, kSlot + 416 + kSlotPlayer,
     kSlot + 468 + kSlotPlayer, kSlot + 520 + kSlotPlayer, kSlot + 572 + kSlotPlayer, kSwitched,
     kSwitched + 1, kSwitched + 2, kSwitched + 3});
static_assert(sizeof(CtrlSlot) == 52 && CTRLASSIGN_SLOTS == 12 &&
              sizeof(CtrlAssignState::lastswitched) == 4);

const FieldDesc kPuckFields[] = {
    FIELD(tPuck, owner, FIELD_AIOBJECT, kMask),   FIELD(tPuck, outofplay, FIELD_INT, kMask),
    FIELD(tPuck, visible, FIELD_CHAR, kMask),     FIELD(tPuck, position, FIELD_VECTOR3, kMask),
    FIELD(tPuck, velocity, FIELD_VECTOR3, kMask), FIELD(tPuck, tickcounter, FIELD_INT, kMask),
    FIELD(tPuck, state, FIELD_INT, kMask),        FIELD(tPuck, previousstate, FIELD_INT, kMask),
    FIELD(tPuck, breakaway, FIELD_CHAR, kMask),   FIELD(tPuck, speed, FIELD_FLOAT, kMask),
};
const FieldDesc kNetFields[] = {
    FIELD(tNet, position, FIELD_VECTOR3, kMask),
};
const FieldDesc kRefereeFields[] = {
    FIELD(tReferee, takepuck, FIELD_CHAR, kMask),
    FIELD(tReferee, delay, FIELD_INT, kMask),
    FIELD(tReferee, hand, FIELD_VECTOR3, kMask),
};
const FieldDesc kGoalieHoldFields[] = {
    FIELD(GoalieHold, counter, FIELD_INT, kMask),
    FIELD(GoalieHold, limit, FIELD_INT, kMask),
};
// The current shot and the current pass: one record type.
const FieldDesc kShotFields[] = {
    FIELD(ShotRecord, animEntry, FIELD_INT, kMask),
    FIELD(ShotRecord, flags, FIELD_SHORT, kMask),
    FIELD(ShotRecord, spare, FIELD_INT, kMask),
    FIELD(ShotRecord, kind, FIELD_INT, kMask),
    FIELD(ShotRecord, actionClass, FIELD_INT, kMask),
    FIELD(ShotRecord, actor, FIELD_AIOBJECT, kMask),
    FIELD(ShotRecord, targetZone, FIELD_INT, kMask),
    FIELD(ShotRecord, target, FIELD_VECTOR3, kMask),
    FIELD(ShotRecord, speed, FIELD_SHORT, kMask),
    FIELD(ShotRecord, lift, FIELD_SHORT, kMask),
    FIELD(ShotRecord, direction, FIELD_ANGLE, kMask),
    FIELD(ShotRecord, mark, FIELD_CHAR, kMask),
    FIELD(ShotRecord, receiver, FIELD_AIOBJECT, kMask),
    FIELD(ShotRecord, passDirection, FIELD_ANGLE, kMask),
};

// Kept next to the blocks: last touch, the possession-code pair, the injury
// stoppage; and the possession tracker.
const FieldDesc kMatchSideFields[] = {
    FIELD(MatchSideState, lasttouch, FIELD_AIOBJECT, kMask),
    FIELD(MatchSideState, lasttouchx, FIELD_SHORT, kMask),
    FIELD(MatchSideState, lasttouchz, FIELD_SHORT, kMask),
    FIELD(MatchSideState, puckowner, FIELD_SHORT, kMask),
    FIELD(MatchSideState, previousowner, FIELD_SHORT, kMask),
    FIELD(MatchSideState, injurystoppage, FIELD_INT, kMask),
};
const FieldDesc kPossessionFields[] = {
    FIELD(CPuckPossession, carrier, FIELD_SKATER, kMask),
    FIELD_REST(CPuckPossession, carrier),
};

void* GameDataObject(int) {
    return &g_GameData;
}
void* MatchStateObject(int) {
    return &MATCH();
}
void* ActorGlobObject(int) {
    return MATCH().actorglob;
}
void* RulesObject(int) {
    return &RULES();
}
void* SkaterObject(int i) {
    return SKATER_Get(i);
}
void* CoachObject(int i) {
    return COACH_Get(i);
}
void* LineupObject(int i) {
    return TEAMLINEUP_Get(i);
}
void* PuckObject(int) {
    return PUCK_Get();
}
void* MatchSideObject(int) {
    return &g_MatchSide;
}
void* PossessionObject(int) {
    return &g_PuckPossession;
}
void* CtrlAssignObject(int) {
    return &g_CtrlAssign;
}
void* PenaltyListObject(int) {
    return &PENALTY_GetList();
}
void* GoalieHoldObject(int) {
    return &GOALIEHOLD_Get();
}
void* RefereeObject(int) {
    return &REFEREE_Get();
}
void* ShotObject(int) {
    return &SHOT_GetCurrent();
}
void* PassObject(int) {
    return &PASS_GetCurrent();
}
void* PassEndingObject(int) {
    return &PASS_GetEnding();
}
void* NetObject(int i) {
    return NET_Get(44 + i);
}
void* StrategyObject(int) {
    return &g_TeamAIStrategyCode;
}

// Records of the AI core kept whole (they hold no handles).
template <typename T> constexpr FieldDesc kWhole[] = {{FIELD_BLOCK, kMask, 0, sizeof(T)}};
template <typename T> constexpr FieldDesc kWholeState[] = {{FIELD_BLOCK, kWholeOnly, 0, sizeof(T)}};

void* TrajectoryObject(int handle) {
    const CAIObject* actor = AI_GetObject(handle);
    return actor ? actor->trajectory : nullptr;
}
void DescribeTrajectory(void* object, CStateVisitor* visitor) {
    static_cast<CAITrajectory*>(object)->Describe(visitor);
}

void* GameFlowObject(int) {
    return &g_GameFlow;
}
const FieldDesc kDefencePlayFields[] = {
    FIELD(DefencePlay, kind, FIELD_INT, kWholeOnly),
    FIELD(DefencePlay, target, FIELD_AIOBJECT, kWholeOnly),
    FIELD(DefencePlay, reachSq, FIELD_FLOAT, kWholeOnly),
};
// A record that walks itself: any non-null object.
void* WalkItself(int) {
    static int self;
    return &self;
}
void* TacticianObject(int handle) {
    return AI_GetTactician(handle);
}
// The tacticians' own table also names fields for the objects' declared walk
// (value 1): the match snapshot leaves them out.
void DescribeTactician(void* object, CStateVisitor* visitor) {
    if (visitor->Value() != MILESTONE_WHOLE)
        return;
    auto* t = static_cast<CTactician*>(object);
    visitor->PushObject("Tactician", t);
    visitor->Visit(&t->fieldTable);
    visitor->PopObject();
}
// The machines and the roles are the whole state's only. A load of another
// walk reads nothing into their images and must not apply them: they hold
// what an earlier save left there.
void DescribeStateMachines(void*, CStateVisitor* visitor) {
    if (visitor->Value() == MILESTONE_WHOLE)
        AI_DescribeStateMachines(visitor);
}
// The figures' animation: what the actors play decides their motion, their
// callbacks and the poses the collisions read.
void DescribeAnimation(void*, CStateVisitor* visitor) {
    if (visitor->Value() == MILESTONE_WHOLE)
        PLAYERANIM_DescribeState(visitor, kWholeOnly);
}
// After the figures: the pose cache's load takes the tick's poses from them.
void DescribePoseCache(void*, CStateVisitor* visitor) {
    if (visitor->Value() != MILESTONE_WHOLE)
        return;
    FEACTOR_DescribePoseState(visitor, kWholeOnly);
    if (visitor->Mode() == CStateVisitor::LOAD && !visitor->Overflowed())
        AI_RestoreCollisionVolumes();
}
void DescribePairCache(void*, CStateVisitor* visitor) {
    if (visitor->Value() == MILESTONE_WHOLE)
        PCLD_DescribePairs(visitor, kWholeOnly);
}
void DescribeMilestoneSlots(void*, CStateVisitor* visitor) {
    if (visitor->Value() == MILESTONE_WHOLE)
        if (CMilestone* milestone = CMilestone::Get())
            milestone->DescribeSlots(visitor);
}
void DescribeActors(void*, CStateVisitor* visitor) {
    if (visitor->Value() == MILESTONE_WHOLE)
        ACTORSTATE_Describe(visitor, kWholeOnly);
}
void DescribeRoles(void*, CStateVisitor* visitor) {
    if (visitor->Value() == MILESTONE_WHOLE)
        ROLES_DescribeState(visitor);
}
void* TeamDefenceObject(int) {
    return TEAMAI_DefenceState();
}
void* DefencePlayObject(int handle) {
    return DEFENCE_GetPlay(handle);
}

void* ControlObject(int) {
    return AI_ControlRecords();
}
void* ReactionObject(int) {
    return EVREACT_State();
}

// The game timer's simulation time, in the match snapshot only: a restore
// sets the clocks from the snapshot's time before its walk, so the walk
// writes back the same value; a loaded save takes its time from here. The
// whole state leaves it out (its own restore sets the clocks as well).
void* GameTimerObject(int) {
    return &g_ZRVTimer.m_sim.m_raw;
}
const FieldDesc kGameTimerFields[] = {{FIELD_INT, 1u << MILESTONE_VALUE, 0, 4}};

const SnapshotRecord kWalk[] = {
    {"GameData", 1, GameDataObject, FIELD_TABLE(kGameDataFields)},
    {"GameDynamicStats", 1, GameDataObject, FIELD_TABLE(kStatsFields)},
    {"AD", 1, MatchStateObject, FIELD_TABLE(kMatchStateFields)},
    {"ACTOR_GLOB", 1, ActorGlobObject, TableOf(kActorGlobFields)},
    {"Rules", 1, RulesObject, TableOf(kRulesFields)},
    {"Skater", AI_SKATER_HANDLES, SkaterObject, SKATER_FieldTable()},
    {"Coach", 2, CoachObject, COACH_FieldTable()},
    {"Puck", 1, PuckObject, FIELD_TABLE(kPuckFields)},
    {"MatchSide", 1, MatchSideObject, FIELD_TABLE(kMatchSideFields)},
    {"PuckPossession", 1, PossessionObject, FIELD_TABLE(kPossessionFields)},
    {"CtrlAssign", 1, CtrlAssignObject, TableOf(kCtrlAssignFields)},
    {"PenaltyList", 1, PenaltyListObject, FIELD_TABLE(kWhole<PenaltyList>)},
    {"GoalieHold", 1, GoalieHoldObject, FIELD_TABLE(kGoalieHoldFields)},
    {"Referee", 1, RefereeObject, FIELD_TABLE(kRefereeFields)},
    {"CurrentShot", 1, ShotObject, FIELD_TABLE(kShotFields)},
    {"CurrentPass", 1, PassObject, FIELD_TABLE(kShotFields)},
    {"Net", 2, NetObject, FIELD_TABLE(kNetFields)},
    {"TeamAIStrategy", 1, StrategyObject, FIELD_TABLE(kWhole<std::int32_t>)},
    {"TeamLineup", 2, LineupObject, TEAMLINEUP_FieldTable()},
    {"GameTimer", 1, GameTimerObject, FIELD_TABLE(kGameTimerFields)},
    {"Reactions", 1, ReactionObject, FIELD_TABLE(kWhole<ReactionState>)},
    {"TeamDefence", 1, TeamDefenceObject, TEAMAI_DefenceFieldTable()},
    // The whole state's records beyond the snapshot's.
    MILESTONE_WholeStateBegins(),
    {"GameFlow", 1, GameFlowObject, FIELD_TABLE(kWholeState<GameFlowState>)},
    {"PassEnding", 1, PassEndingObject, FIELD_TABLE(kWholeState<PassEnding>)},
    {"AIControl", 1, ControlObject, FIELD_TABLE(kWholeState<SAIControl[AI_HANDLES]>)},
    {"Trajectory", AI_HANDLES, TrajectoryObject, {}, DescribeTrajectory},
    {"DefencePlay", 40, DefencePlayObject, FIELD_TABLE(kDefencePlayFields)},
    {"Roles", 1, WalkItself, {}, DescribeRoles},
    {"StateMachines", 1, WalkItself, {}, DescribeStateMachines},
    {"Tactician", AI_HANDLES, TacticianObject, {}, DescribeTactician},
    {"Animation", 1, WalkItself, {}, DescribeAnimation},
    {"PoseCache", 1, WalkItself, {}, DescribePoseCache},
    {"ActorPlay", 1, WalkItself, {}, DescribeActors},
    {"MilestoneSlots", 1, WalkItself, {}, DescribeMilestoneSlots, nullptr, WalkRole::Snapshots},
    {"PairCache", 1, WalkItself, {}, DescribePairCache},
    // The files' own state.
    {"MotionLoose", 1, nullptr, {}, nullptr, MOTION_LooseState},
    {"TurnModes", 1, nullptr, {}, nullptr, LOCOMOTION_State},
    {"Sweeps", 1, nullptr, {}, nullptr, AIUTIL_SweepState},
    {"MoveSuspension", 1, nullptr, {}, nullptr, AI_SuspensionState},
    {"ContactFrames", 1, nullptr, {}, nullptr, AISOLVER_ContactState},
    {"Tension", 1, nullptr, {}, nullptr, TENSION_State},
    {"MotionDone", 1, nullptr, {}, nullptr, MOTIONSTEP_State},
    {"RuleAnnouncements", 1, nullptr, {}, nullptr, RULES_AnnounceState},
    {"Situation", 1, nullptr, {}, nullptr, SITUATION_State},
    {"FaceoffJudged", 1, nullptr, {}, nullptr, FACEOFFDRAW_State},
    {"SecondEvents", 2, nullptr, {}, nullptr, SECONDEVENTS_State},
    {"StoryDraw", 1, nullptr, {}, nullptr, STORYDRAW_State},
    {"PenaltyLog", 1, nullptr, {}, nullptr, PENALTY_LogState},
    {"GoalieMenu", 1, nullptr, {}, nullptr, GAMEFLOW_GoalieMenuState},
    {"RushCoverage", 1, nullptr, {}, nullptr, RUSH_State},
    {"ShootoutRounds", 1, nullptr, {}, nullptr, OFFCOACH_ShootoutState},
    {"Doors", 2, nullptr, {}, nullptr, DOORS_State},
    {"FaceoffSpots", 1, nullptr, {}, nullptr, FACEOFFSTRAT_State},
    {"StickFollowUps", 1, nullptr, {}, nullptr, STICKCHECK_State},
    {"Falls", 1, nullptr, {}, nullptr, CCHECK_FallState},
    {"Lines", 1, nullptr, {}, nullptr, LINECHG_State},
    {"RoleFreePoints", 2, nullptr, {}, nullptr, ROLES_FreeState},
    {"EventPayloads", 4, nullptr, {}, nullptr, ZRVBC_PayloadState},
    {"PersonControl", 1, nullptr, {}, nullptr, CONTROL_State},
    // Further match records: one line each, here.
};

int RecordOf(void* (*object)(int)) {
    for (std::size_t r = 0; r < sizeof kWalk / sizeof kWalk[0]; ++r)
        if (kWalk[r].object == object)
            return int(r);
    return -1;
}

} // namespace

int MILESTONE_ClockRecord() {
    return RecordOf(GameTimerObject);
}

int MILESTONE_ReactionsRecord() {
    return RecordOf(ReactionObject);
}

const SnapshotRecord* MILESTONE_Walk(int* count) {
    if (count)
        *count = int(sizeof kWalk / sizeof kWalk[0]);
    return kWalk;
}

bool MILESTONE_VisitSkaterEnergy(const Skater* s, CStateVisitor* visitor) {
    CMilestone* milestone = CMilestone::Get();
    if (!s || !visitor || !milestone)
        return false;
    int count = 0;
    const SnapshotRecord* walk = milestone->Walk(&count);
    for (int r = 0; r < count; ++r)
        if (walk[r].table.entries == SKATER_FieldTable().entries)
            return visitor->VisitField(milestone->Registration(r, s->handle),
                                       std::uint32_t(offsetof(Skater, energy)), &s->energy);
    return false;
}
