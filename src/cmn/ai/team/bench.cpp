/*
 * Holds seated players at their bench and penalty-box seats, moves players between seat and ice,
 * times the doors, packs match log entries and sums positions into a checksum. A walk or jump
 * starts an animation with an end callback, then marks the player busy once that animation is seen
 * to play; the callback clears the mark at the last frame. Door records keep the state and the
 * closing tick, while the visible swing goes through a replaceable arena object. BENCH_Update and
 * DOORS_Update do nothing while play is stopped.
 */
#include "cmn/ai/team/bench.h"
#include "lib/platform/core/fieldtable.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiarena.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aistate.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/core/seats.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/flowstate.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/gameinterface/gamedata.h"

#include "lib/anim/anim_request.h"

#include <cstring>
#include <iterator>

namespace {
constexpr std::int32_t kDoorOpenTicks = 150;
constexpr int kDoors = 6;
constexpr int kDoorSwingFrames = 30;
constexpr std::int32_t kBenchWalkAnim = 225;
constexpr std::int32_t kBoxWalkAnim = 227;
constexpr std::int32_t kJumpGoalieAnim = 210;
constexpr std::int32_t kJumpSkaterAnim = 228;
constexpr float kJumpSteerFrames = 10.0f;
constexpr float kJumpTurn = 0.3f;      // of the remaining turn, per frame
constexpr float kBoardsInside = 96.0f; // the board line the jump aims at, inside the boards
constexpr std::int32_t kInTransit = 5;
// Indexed [group][team]; DOOR_Get maps any index other than 1 to 0, so a lookup cannot leave the
// table.
DoorRecord s_doors[2][2];
bool s_checksumArmed = false;
IArenaDoors s_noArena;
// Never null: DOOR_SetArena puts the default back for a null argument, so the calls through it
// need no test.
IArenaDoors* s_arena = &s_noArena;

int TeamOf(const Skater* s) {
    return s->team == 1 ? 1 : 0;
}

void HoldAt(Skater* s, float x, float z, CAngle heading) {
    // A seated player faces the ice, whichever way he last skated: the
    // seat, not his last shift, decides how he sits.
    if (CAIObject* a = AIOBJ_Get(s->handle))
        a->facing = heading.value;
    AI_PlaceActor(s->handle, x, z, heading.value, 0);
}

// Entries are exactly eight bytes, and a full log is left untouched.
bool AddEntry(const std::uint8_t (&bytes)[8]) {
    GameData& g = g_GameData;
    if (g.logCount >= 256)
        return false;
    std::memcpy(g.log[g.logCount].bytes, bytes, 8);
    ++g.logCount;
    return true;
}

// Truncated towards zero; a position outside any rink counts 0.
std::uint32_t Trunc(float v) {
    // Written as a negated range test so that NaN, which fails both comparisons, also gives 0. The
    // bounds keep the cast to a 32-bit integer defined. Negative values wrap: -3.7 becomes -3,
    // then 0xFFFFFFFD, which still subtracts 3 in an unsigned sum.
    if (!(v > -2147483520.0f && v < 2147483520.0f))
        return 0;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
}

// Keeps the low eight bits, so 300 is stored as 44 and -1 as 255.
std::uint8_t B(int v) {
    return static_cast<std::uint8_t>(v);
}
} // namespace

DoorRecord& DOOR_Get(int group, int team) {
    return s_doors[group == 1 ? 1 : 0][team == 1 ? 1 : 0];
}

void DOORS_Reset() {
    for (auto& group : s_doors)
        for (DoorRecord& d : group)
            d = DoorRecord();
}

void DOOR_SetArena(IArenaDoors* doors) {
    s_arena = doors ? doors : &s_noArena;
}

int RENDER_FindDoorAt(const CFVector3& point) {
    return s_arena->FindDoorAt(point);
}

void RENDER_SetDoor(int door, int open, int frames) {
    if (door >= 0 && door < kDoors)
        s_arena->SetDoor(door, open, frames);
}

// Opening an open door changes nothing, not even its deadline: opened at tick 1000 it is due at
// 1150, even if another player passes at 1100. Without a skater the record keeps its last door
// number. If the lookup gives a number outside the doors, the record still opens and the event is
// still sent, but nothing swings.
void DOOR_Open(DoorRecord& door, const Skater* s) {
    if (door.state != 0)
        return;
    door.closeTick = MATCH().framecounter + kDoorOpenTicks;
    door.state = 1;
    if (s)
        door.doorId = RENDER_FindDoorAt(CFVector3(s->position[0], s->position[1], s->position[2]));
    RENDER_SetDoor(door.doorId, 1, kDoorSwingFrames);
    ZRVBC_BroadcastEvent(EV_BENCH_DOOR, 1);
}

void DOOR_OpenForActor(const Skater* s, int kind) {
    if (s)
        DOOR_Open(DOOR_Get(kind, TeamOf(s)), s);
}

void DOORS_Update() {
    if (GAME_IsPlayStopped())
        return;
    // The test is "at or past" the deadline, so a door whose tick went by while this was not run
    // shuts at the next update.
    for (auto& group : s_doors)
        for (DoorRecord& d : group)
            if (d.state == 1 && d.closeTick >= 0 && MATCH().framecounter >= d.closeTick) {
                d.state = 0;
                d.closeTick = -1;
                RENDER_SetDoor(d.doorId, 0, kDoorSwingFrames);
                ZRVBC_BroadcastEvent(EV_BENCH_DOOR, 0);
            }
}

// Works on the arena's doors only; the records keep their state and deadline until DOORS_Reset or
// DOORS_Update changes them.
void DOORS_CloseAll() {
    for (int door = 0; door < kDoors; ++door)
        RENDER_SetDoor(door, 0, 0);
}

void BENCH_PlaceAll() {
    // Gaps are closed first because the place of each player follows from his index in the seat
    // list.
    BENCH_CompactSeats();
    const float x = AIARENA_GetBenchOffset();
    for (int team = 0; team < 2; ++team) {
        // Seat entries are handles plus one, so an entry of 8 means handle 7; a seat that yields
        // no skater is skipped.
        for (int i = 0; i < BENCH_VISIBLE; ++i)
            if (Skater* s = SKATER_Get(BENCH_Seats().bench[team][i] - 1))
                HoldAt(s, x, BENCH_SeatZ(team, i), AIARENA_GetBenchAngle());
        for (int i = 0; i < BOX_VISIBLE; ++i)
            if (Skater* s = SKATER_Get(BENCH_Seats().box[team][i] - 1))
                HoldAt(s, -x, BENCH_BoxSeatZ(team, i), AIARENA_GetPenaltyBoxAngle());
    }
}

void BENCH_Update() {
    if (GAME_IsPlayStopped())
        return;
    // Runs before the seats are walked, so that a player already on the ice gives up his seat
    // before the loop below would place him back on it.
    for (int h = 0; h < 2 * AI_SKATERS_PER_TEAM; ++h) {
        Skater* s = SKATER_Get(h);
        if (s->leaveState == 0 && (s->place == 1 || s->place == 2) && AI_IsOnIce(s))
            BENCH_LeaveBenchSeat(s, false);
    }
    const float x = AIARENA_GetBenchOffset();
    for (int team = 0; team < 2; ++team) {
        for (int i = 0; i < BENCH_VISIBLE; ++i)
            if (Skater* s = SKATER_Get(BENCH_Seats().bench[team][i] - 1))
                HoldAt(s, x, BENCH_SeatZ(team, i), AIARENA_GetBenchAngle());
        for (int i = 0; i < BOX_VISIBLE; ++i) {
            Skater* s = SKATER_Get(BENCH_Seats().box[team][i] - 1);
            if (!s)
                continue;
            const float z = BENCH_BoxSeatZ(team, i);
            if (s->position[0] == -x && s->position[2] == z)
                continue;
            const float d = z - s->position[2];
            float to = s->position[2];
            if (d > -1440.0f && d < 1440.0f) {
                // Moves along the box by 12 plus a random part, cut to what is left. With a step
                // of 13, a player 100 away moves 13 and one 5 away moves 5, so he does not
                // overshoot his seat.
                const float step = 12.0f + static_cast<float>(AIUTIL_Random(4));
                to += d > step ? step : (d < -step ? -step : d);
            }
            AI_PlaceActor(s->handle, -x, to, AIARENA_GetPenaltyBoxAngle().value, s->speed);
        }
    }
}

// The fourth byte tells the entries apart: goals carry 0x20 there, penalties 128 and markers 64.
// The time is split into minutes and seconds, so 754 is stored as 12 and 34.
bool MATCHLOG_AddGoal(std::int32_t seconds, int v1, int v2, int v3, int v4, int v5, int kind) {
    return AddEntry(
        {B(seconds / 60), B(seconds % 60), B(v1), B(kind | 0x20), B(v2), B(v3), B(v4), B(v5)});
}

bool MATCHLOG_AddPenalty(std::int32_t seconds, int v1, int v2, int v3, int code,
                         std::uint32_t flags) {
    // The code shares its byte with three flag bits. Code 25 gives 4, and with flag 4 set the byte
    // becomes 0x24.
    int b6 = code == 0 ? 0 : code - 21;
    if (flags & 4)
        b6 |= 0x20;
    if (flags & 8)
        b6 |= 0x40;
    if (flags & 16)
        b6 |= 0x80;
    return AddEntry({B(seconds / 60), B(seconds % 60), B(v1), 128, B(v2), B(v3), B(b6), 0});
}

bool MATCHLOG_AddMarker(int value, std::uint16_t byteValue) {
    // The 16-bit value is stored low byte first: 0x1234 becomes 0x34, 0x12.
    return AddEntry({0, 0, B(value), 64, B(byteValue & 0xFF), B(byteValue >> 8), 0, 0});
}

void SYNC_ArmPositionChecksum(bool on) {
    s_checksumArmed = on;
}

std::int32_t SYNC_PositionChecksum() {
    const std::int32_t state = g_GameFlow.state;
    if (!s_checksumArmed || state < 3 || state > 5)
        return -1;
    std::uint32_t sum = static_cast<std::uint16_t>(MATCH().framecounter);
    if (const tPuck* p = PUCK_Get()) {
        // The puck adds the raw bits of its float sum, so the smallest difference shows, whereas
        // skaters count in whole units. Keep the order of the additions: float rounding depends on
        // it, and another order can give other bits.
        const float f = p->position[2] + p->position[1] + p->position[0];
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        sum += bits;
    }
    for (int h = 0; h < 2 * AI_SKATERS_PER_TEAM; ++h) {
        const Skater* s = SKATER_Get(h);
        sum += Trunc(s->position[0]);
        sum += Trunc(s->position[2]);
    }
    return static_cast<std::int32_t>(sum);
}

void BENCH_PlaySitDown(CAIObject* actor) {
    if (actor)
        actor->PlayAnim(404, 0, 1.0f, 0.0f, 6.0f, nullptr, nullptr);
}

namespace {
// Plays a walk through a door facing `heading`. The busy and path flags
// belong to the walk: without its animation (a bank lacking it) nothing would
// ever clear them, so they are set only while it plays.
void Walk(Skater* s, std::int32_t anim, CAngle heading) {
    CAIObject* a = AIOBJ_Get(s->handle);
    if (!a)
        return;
    a->PlayAnim(anim, 0, 1.0f, 0.0f, -1.0f, BENCH_WalkEnd, nullptr);
    // Read back after PlayAnim, since only the current animation shows whether the request took
    // effect.
    const AICurrentAnim cur = AI_GetCurrentAnim(a);
    if (SAIControl* c = AI_GetControlRecord(s->handle); c && cur.has && cur.id == anim)
        c->flags |= AICTL_BUSY | AICTL_ON_PATH;
    // The walk's drive is taken from the facing: a seated player faces the
    // ice, and so he walks through the door whatever way he last faced.
    s->heading = heading.value;
    a->facing = heading.value;
    if (a->trajectory) {
        AITrajView v = AI_Traj(a);
        v.SetFacing(heading);
        v.SetHeading(heading);
        AI_MirrorToRecord(a);
    }
}
} // namespace

// A player whose place is already 0 is left alone, so a repeated call does not restart his walk.
// Unlike BENCH_LeavePenaltyBox, this opens no door itself.
void BENCH_EnterFromBench(Skater* s) {
    if (!s || s->place == 0)
        return;
    const SAIControl* c = AI_GetControlRecord(s->handle);
    if (!(c && (c->link & 1))) // a linked player is already held by his move
        Walk(s, kBenchWalkAnim, AIARENA_GetBenchAngle());
    s->place = 0;
}

void BENCH_LeavePenaltyBox(Skater* s) {
    if (!s)
        return;
    s->place = 0;
    Walk(s, kBoxWalkAnim, AIARENA_GetPenaltyBoxAngle());
    DOOR_OpenForActor(s, 1);
}

namespace {
// Null for a missing actor and for handles beyond the two teams' skaters, so the jump code acts on
// players only.
Skater* PlayerOf(const CAIObject* a) {
    return a && a->handle < 2 * AI_SKATERS_PER_TEAM ? SKATER_Get(a->handle) : nullptr;
}

// Over the boards: not busy any more and, while play runs, in his seat.
void Land(CAIObject* a) {
    if (SAIControl* c = AI_GetControlRecord(a->handle))
        c->flags &= ~AICTL_BUSY;
    if (!GAME_IsPlayStopped())
        AIOBJ_SendOffIce(PlayerOf(a), 1);
}
} // namespace

void BENCH_JumpBoards(CAIObject* actor) {
    Skater* s = PlayerOf(actor);
    if (!s)
        return;
    const std::int32_t anim = actor->kind == 1 ? kJumpGoalieAnim : kJumpSkaterAnim;
    actor->PlayAnim(anim, 0, 1.0f, 0.0f, -1.0f, BENCH_JumpEnd, BENCH_JumpMotion);
    // Set before the check below, because Land may seat him at once and his place must not be
    // overwritten afterwards.
    s->place = kInTransit;
    SAIControl* c = AI_GetControlRecord(actor->handle);
    if (c)
        c->retireCounter = 5;
    const AICurrentAnim cur = AI_GetCurrentAnim(actor);
    if (!cur.has || cur.id != anim) {
        // Nothing would ever end a jump that does not play.
        Land(actor);
        if (CAIStateMachine* m = AI_GetStateMachine(actor->handle))
            m->ChangeToIdle();
        return;
    }
    if (c)
        c->flags |= AICTL_BUSY | AICTL_ON_PATH;
}

void BENCH_JumpMotion(CAIObject* actor) {
    if (!actor)
        return;
    const AICurrentAnim cur = AI_GetCurrentAnim(actor);
    // From frame 10 on the animation drives him; before that he is steered here.
    if (!cur.has || !(cur.frame < kJumpSteerFrames)) {
        AIMOTION_AnimDriven(actor);
        return;
    }
    AITrajView v = AI_Traj(actor);
    // Each call takes 0.3 of the turn still left: 90 degrees becomes 63, then about 44, so the
    // turn starts fast and eases out.
    v.SetFacing(CAngle::Lerp(v.Facing(), AIARENA_GetBenchAngle(), kJumpTurn));
    v.HeadingToFacing();
    const float boards = AIARENA_Get().halfwidth - kBoardsInside;
    // Dividing the remaining distance by the frames left gives even steps. At 100 units away,
    // frame 0 moves him 10, frame 1 a ninth of the remaining 90, again 10, and frame 9 the rest.
    // The frame is below 10 here, so the divisor is never zero.
    const float left = kJumpSteerFrames - (cur.frame > 0 ? cur.frame : 0.0f);
    v.position[0] += (boards - v.position[0]) / left;
    AI_MirrorToRecord(actor);
}

void BENCH_JumpEnd(CAnimCtrl* event) {
    const CAnimRequest* r = event ? event->request : nullptr;
    CAIObject* a = r ? AIOBJ_Get(r->index) : nullptr;
    // Called at every frame of the jump: it ends once it has run its length.
    if (!a || event->next || !(event->IsDone() || event->currentFrame >= event->frameCount - 1.0f))
        return;
    Land(a);
    AIACTION_EndNormally(event);
}

void BENCH_WalkEnd(CAnimCtrl* event) {
    const CAnimRequest* r = event ? event->request : nullptr;
    // Called at every frame of the walk: it ends at its last.
    if (!r || event->next || !(event->IsDone() || event->currentFrame >= event->frameCount - 1.0f))
        return;
    // Only the busy flag is released; AICTL_ON_PATH stays as it is.
    if (SAIControl* c = AI_GetControlRecord(r->index))
        c->flags &= ~AICTL_BUSY;
    AIACTION_EndNormally(event);
}

// An index out of range gives an empty block. The arena pointer is not among the blocks, so it is
// not part of the carried state.
StateBlock DOORS_State(int index) {
    const StateBlock blocks[] = {{&s_doors, sizeof s_doors},
                                 {&s_checksumArmed, sizeof s_checksumArmed}};
    return index >= 0 && index < int(std::size(blocks)) ? blocks[index] : StateBlock{};
}

// The move callbacks' names for the whole-state walk.
namespace {
AIMOVE_NAMED(BENCH_JumpMotion);
ANIMCALLBACK_NAMED(BENCH_JumpEnd);
ANIMCALLBACK_NAMED(BENCH_WalkEnd);
} // namespace
