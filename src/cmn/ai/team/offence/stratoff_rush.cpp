/*
 * Places a team's skaters on the attack by way of one number per player, the role's strategyKey.
 * STRAT_StartRush (the rush) and STRAT_RunSetPlays (play once set up) write keys by lineup
 * position, from the strategy family, the rush leader's place and the manpower. The dispatch roles
 * push the stored key, and the role handlers turn the pushed key into a spot and a move order.
 * Spots are worked out in the attacking frame and turned to rink coordinates by dirOf just before
 * the move. Within a pass a later assignment replaces an earlier one, so the order of the
 * STRAT_Assign calls is part of the logic.
 */
#include "cmn/ai/team/offence/stratoff_rush.h"
#include "lib/platform/core/fieldtable.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiarena.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/core/prediction.h"
#include "cmn/ai/core/puckpath.h"
#include "cmn/ai/core/stratpos.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/team/defence/nd_defense.h"
#include "cmn/ai/team/movedispatch.h"
#include "cmn/ai/team/offence/cshoot.h"
#include "cmn/ai/team/pcai.h"
#include "cmn/ai/team/roles.h"

#include <cmath>

namespace {

// Kept between calls and read by the rush code only: 0, 1 and 2 or more lead to different keys in
// STRAT_StartRush, and 0 also lets rushSpot turn a carrier's 42 or 44 into 43.
std::int32_t s_coverage = 0;

// One stop on a carrier's route: key names the spot, next is the key he gets once he has reached
// it. In family A, 59 leads to 61, 64 and then 65, which points to itself and so ends the route,
// while 57 and 62 point at each other.
struct Spot {
    float x, z;
    std::int32_t key, next;
};

// Set-play spots in team 0's attacking frame: families A, B and C.
constexpr Spot kSpots[3][9] = {
    {{-1536, 4224, 57, 62},
     {1536, 4224, 58, 63},
     {-1536, 1824, 59, 61},
     {1536, 1824, 60, 61},
     {0, 1824, 61, 64},
     {-1536, 3120, 62, 57},
     {1536, 3120, 63, 58},
     {0, 3120, 64, 65},
     {0, 4224, 65, 65}},
    {{0, 3456, 76, 77},
     {0, 4128, 77, 77},
     {1680, 3456, 78, 77},
     {-1680, 3456, 79, 77},
     {1440, 4320, 80, 77},
     {-1440, 4320, 81, 77},
     {1584, 1824, 82, 76},
     {-1584, 1824, 83, 76},
     {0, 1824, 84, 76}},
    {{0, 4560, 95, 96},
     {0, 3744, 96, 96},
     {1200, 4416, 97, 95},
     {-1200, 4416, 98, 95},
     {1584, 1824, 99, 102},
     {-1584, 1824, 100, 103},
     {0, 1824, 101, 96},
     {1920, 3504, 102, 97},
     {-1920, 3504, 103, 98}},
};

float W() {
    return AIARENA_Get().halfwidth;
}

// Zero counts as positive, so a side factor is never 0 and a puck on the centre line still gives a
// definite side.
float sgn(float v) {
    return v < 0.0f ? -1.0f : 1.0f;
}

// Factor between rink z and the attacking frame. It is its own inverse, so the same multiplication
// serves both ways. An actor that is null or not a tThinkingBiped gets -1.
float dirOf(const CAIObject* a) {
    const auto* b = CLASS_cast<const tThinkingBiped*>(a);
    return b && b->attacksPositive ? 1.0f : -1.0f;
}

// Two strategy codes share each family. The result indexes kSpots, so callers must deal with -1
// before using it there.
int familyOf(std::int32_t strategy) {
    switch (strategy) {
    case 1:
    case 5:
        return 0;
    case 2:
    case 6:
        return 1;
    case 3:
    case 4:
        return 2;
    default:
        return -1;
    }
}

// Null for a missing coach or lineup, an index outside 0 to 6 or an unfilled position; the callers
// rely on this when a team is short of players.
Skater* positionPlayer(const Coach* c, int position) {
    const TeamLineup* l = c ? c->lineup : nullptr;
    return l && position >= 0 && position < 7 ? l->strategyPositions[position] : nullptr;
}

// A missing skater or role reads as 0, the same as a man at centre ice, so callers that must tell
// the two apart test the pointer themselves.
float posZOf(const Skater* s) {
    return s && s->role ? s->role->posZ : 0.0f;
}
float posXOf(const Skater* s) {
    return s && s->role ? s->role->posX : 0.0f;
}

// Compares the skaters allowed, not those on the ice: 5 against 4 is true for the larger side,
// while 4 against 4 is false for both.
bool powerPlay(const Coach* c) {
    const Coach* other = c ? COACH_Get(1 - (c->team == 1 ? 1 : 0)) : nullptr;
    return other && c->skatersAllowed > other->skatersAllowed;
}

// True while the leader's shoot state is idle and no shot is active. It is false without a leader
// too, so the code for "not cycling" also runs when nobody leads.
bool leaderCycling() {
    const Skater* l = STRAT_GetRushLeader();
    const CAIObject* a = l ? static_cast<const CAIObject*>(l->actor) : nullptr;
    return a && a->shoot.IsIdle() && !SHOT_IsActive();
}

// Falls back to a static origin rather than null, so callers can index the result without a test.
const float* puckPos() {
    const tPuck* p = PUCK_Get();
    static const float zero[3] = {0, 0, 0};
    return p ? p->position : zero;
}

// The carrier's x (the puck's without one), 4 ticks ahead.
float predictedX() {
    // Sine gives the x part because heading 0 points along z. At speed 30 and a heading of a
    // quarter turn, x moves 30 * 4 = 120.
    const Skater* c = AI_GetPuckCarrier();
    if (c && c->actor) {
        const AITrajView v = AI_Traj(c->actor);
        return v.position[0] + std::sin(*v.heading) * *v.speed * 4.0f;
    }
    const tPuck* p = PUCK_Get();
    return p ? p->position[0] + p->velocity[0] * 4.0f : 0.0f;
}

// Rink z, not the attacking frame, and taken from the puck even when it is carried; the caller
// uses the absolute value.
float predictedZ() {
    const tPuck* p = PUCK_Get();
    return p ? p->position[2] + p->velocity[2] * 4.0f : 0.0f;
}

// While this holds, several rush spots use z 0 in place of a spot near the goal, which keeps those
// players at centre ice.
bool zoneHold() {
    return RULES().ruleevent.offside != 0;
}

// How far the team's deepest skater pulls the point back.
float depthOf(const Skater* s) {
    // The list is taken to run from the deepest man forward, so a goalie at its head is passed
    // over to reach the first skater.
    const Skater* d = s ? TEAMLIST_First(s->team, 0) : nullptr;
    if (d && AI_IsGoalie(d))
        d = TEAMLIST_Next(d, 0);
    const float z = posZOf(d);
    // Must come before the thresholds: posZOf gives 0 for a missing skater, which would otherwise
    // be judged as a real position.
    if (!d)
        return 0.0f;
    // The further up ice the last man is, the further the point drops: 720 once he is past centre,
    // 384 if he is within the blue line distance less 480 behind centre, and nothing if he is
    // deeper.
    return z > 0.0f ? 720.0f : z > -(RINK_BLUELINE - 480.0f) ? 384.0f : 0.0f;
}

// Besides the spot, a move carries its urgency: radius is the distance beyond which the move
// functions lower scale, and STRAT_MoveToSpot also raises the speed class to 3.
struct Move {
    float x = 0, z = 0; // x on the rink, z in the attacking frame
    int cls = 1, mode = 0, flag = 1;
    float scale = 0.85f, radius = 960.0f;
};

Move mv(float x, float z, int cls, int mode, int flag, float scale, float radius) {
    Move m;
    m.x = x;
    m.z = z;
    m.cls = cls;
    m.mode = mode;
    m.flag = flag;
    m.scale = scale;
    m.radius = radius;
    return m;
}

// The rush roles' spots (33..46); false when the role only switched keys.
bool rushSpot(std::int32_t key, Skater* s, const CAIObject* a, Move* m) {
    // Rush spots take their side from the puck's present x, where the set plays use the predicted
    // one.
    const float px = puckPos()[0];
    const float side = sgn(px);
    const Skater* leader = STRAT_GetRushLeader();
    const float lx = leader && leader->actor ? AIOBJ_GetPosition(leader->actor).x : 0.0f;
    const float lz = posZOf(leader);
    const float mySide = sgn(AIOBJ_GetPosition(a).x);
    const float w = W();
    const bool hold = zoneHold();
    switch (key) {
    case 33:
        *m = mv(-side * 336.0f, RINK_GOALLINE - 480.0f, 1, 3, 1, 0.5f, 1200.0f);
        return true;
    case 34:
        *m = mv(0.0f, g_TeamAIStrategyCode == 2 ? RINK_GOALLINE - 1344.0f : RINK_GOALLINE - 864.0f,
                1, 3, 1, 0.75f, 1200.0f);
        return true;
    case 35: {
        // A leader within 480 of the boards is replaced by a lane 480 inside them on the puck's
        // side. With a half-width of 2000, a leader at 1700 and the puck on the positive side give
        // 1520. The z stays 384 behind him and no nearer the goal line than 1200.
        const float x = std::fabs(lx) > w - 480.0f ? side * (w - 480.0f) : lx;
        *m = mv(x, std::fmin(lz - 384.0f, RINK_GOALLINE - 1200.0f), 2, 3, 4, 0.5f, 864.0f);
        return true;
    }
    // Runs up the puck's side until 1920 from the goal line, then aims for the opposite side.
    case 36:
        *m = mv((posZOf(s) >= RINK_GOALLINE - 1920.0f ? -side : side) * 624.0f, 4800.0f, 2, 0, 1,
                0.5f, 960.0f);
        return true;
    // Closes in from the far side as the puck goes deeper. At a predicted |z| of 1296 he is 1440
    // from the middle, at 2496 it is 1440 - 800 = 640, and past 3456 the sign turns and he crosses
    // to the puck's side.
    case 37:
        *m = mv(-side * (1440.0f - (std::fabs(predictedZ()) - 1296.0f) * 2.0f / 3.0f),
                RINK_GOALLINE - 1440.0f, 1, 3, 4, 0.85f, 960.0f);
        return true;
    // Outside the leader by 576. The z shift follows the sign of his z, so it is ahead of him past
    // centre and behind him in his own half.
    case 38:
        *m = mv(lx + sgn(lx) * 576.0f, lz + sgn(lz) * 192.0f, 2, 3, 4, 0.75f, 912.0f);
        return true;
    case 39:
    case 40: {
        // Key 39 takes the puck's side and 40 the other, both just inside the zone. A lane too
        // close to the puck's x is moved 480 further from it: with a half-width of 2000 and the
        // puck at 700, key 39 goes from 944 to 1424.
        float x = (key == 39 ? side : -side) * (w - 1056.0f);
        const float near = key == 39 ? 480.0f : 720.0f;
        if (std::fabs(x - px) < near)
            x += x < px ? -480.0f : 480.0f;
        *m = mv(x, RINK_BLUELINE + (key == 39 ? 240.0f : 480.0f), 1, 0, 1, 0.85f, 1728.0f);
        return true;
    }
    case 41: {
        // Comes 960 inside the leader but stops at the middle rather than crossing it: a leader at
        // 1500 gives 540, one at 700 would give -260 and so gives 0.
        float x = lx - sgn(lx) * 960.0f;
        if (sgn(x) != sgn(lx))
            x = 0.0f;
        *m = mv(x, std::fmin(lz + 144.0f, RINK_GOALLINE - 384.0f), 2, 3, 4, 0.75f, 864.0f);
        return true;
    }
    case 42:
    case 44:
        // Only the key changes here; returning false means the caller gives no move or decision on
        // this call. The new key takes effect when STRAT_RoleRushDispatch pushes it.
        if (AI_GetPuckCarrier() == s && s_coverage == 0) {
            s->role->strategyKey = 43;
            return false;
        }
        if (key == 42)
            *m = mv(side * (w - 288.0f), hold ? 0.0f : RINK_GOALLINE - 960.0f, 2, 3, 1, 0.85f,
                    960.0f);
        else
            *m = mv(mySide * 960.0f, hold ? 0.0f : RINK_GOALLINE - 384.0f, 2, 3, 4, 0.85f, 720.0f);
        return true;
    case 43:
        *m = mv(0.0f, hold ? 0.0f : RINK_GOALLINE - 384.0f, 2, 3, 4, 0.85f, 720.0f);
        return true;
    case 45:
        *m = mv(mySide * 720.0f, RINK_GOALLINE - 1200.0f, 2, 3, 4, 0.85f, 1056.0f);
        return true;
    case 46:
        *m = mv(mySide * 384.0f, hold ? 0.0f : RINK_GOALLINE - 384.0f, 2, 3, 4, 0.85f, 720.0f);
        return true;
    default:
        return false;
    }
}

// The set-play roles' spots (48..56, 67..75, 86..94).
bool setPlaySpot(std::int32_t key, const Skater* s, Move* m) {
    // Side comes from x 4 ticks ahead, so the spots change over shortly before the puck crosses
    // the middle.
    const float px = predictedX();
    const float side = sgn(px);
    const float w = W();
    const bool pp = powerPlay(s ? s->ownCoach : nullptr);
    const bool cyc = leaderCycling();
    const Skater* leader = STRAT_GetRushLeader();
    const float lz = posZOf(leader);
    // Where the point stands across the ice: a puck at 300 sends him to -720, off its line, while
    // a puck at 1500 leaves him in the middle.
    const float mid = std::fabs(px) < 960.0f ? -side * 720.0f : 0.0f;
    switch (key) {
    case 48:
    case 56:
    case 67: {
        // The man in front of the net normally stands at x 0. When the carrier is in the slot,
        // between 1632 and 384 from the goal line and within 864 of the middle, he steps 432 to
        // the other side: a carrier at 300 gives -432.
        const Skater* c = AI_GetPuckCarrier();
        const float cz = posZOf(c);
        const float cx = c && c->actor ? AIOBJ_GetPosition(c->actor).x : 0.0f;
        const float x = c && cz > RINK_GOALLINE - 1632.0f && cz < RINK_GOALLINE - 384.0f &&
                                std::fabs(cx) < 864.0f
                            ? -sgn(cx) * 432.0f
                            : 0.0f;
        // On a power play he waits 960 out while the leader cycles and closes to 384 when he does
        // not, as during a shot. At even strength he keeps 720.
        const float z =
            pp ? (cyc ? RINK_GOALLINE - 960.0f : RINK_GOALLINE - 384.0f) : RINK_GOALLINE - 720.0f;
        *m = mv(x, z, 1, 3, 1, 0.5f, 1056.0f);
        return true;
    }
    case 49:
        *m = mv(side * (w - 240.0f), RINK_GOALLINE - 1200.0f, 1, 0, 1, 0.85f, 1344.0f);
        return true;
    // Adding to the goal line puts this spot behind it; key 88 does the same at even strength.
    case 50:
        *m = mv(side * (w - 720.0f), RINK_GOALLINE + 240.0f, 1, 0, 1, 0.85f, 1344.0f);
        return true;
    case 51:
        *m = mv(side * 576.0f, RINK_GOALLINE - 624.0f, 1, 0, 1, 0.75f, 1056.0f);
        return true;
    case 52:
        *m = mv(side * (w - 240.0f), RINK_BLUELINE + 480.0f, 1, 0, 1, 0.75f, 1440.0f);
        return true;
    case 53:
        *m = mv(side * (w - 960.0f), RINK_BLUELINE + 192.0f, 1, 0, 1, 0.75f, 1440.0f);
        return true;
    // depthOf is subtracted, so the point gives up ground when no teammate is far enough back to
    // cover.
    case 54:
        *m = mv(mid, RINK_BLUELINE + 192.0f - depthOf(s), 1, 0, 1, 0.75f, 1296.0f);
        return true;
    case 55:
        *m = mv(0.0f, RINK_BLUELINE + 576.0f, 1, 0, 1, 0.75f, 1344.0f);
        return true;
    case 68:
        *m = mv(side * (w - 288.0f), RINK_GOALLINE - 1200.0f, 1, 0, 1, 0.85f, 1344.0f);
        return true;
    // On a power play 69 and 70 form a pair on either side of the net, 69 on the puck's side and
    // further out; at even strength both stand away from the puck.
    case 69:
        *m = pp ? mv(side * 336.0f, RINK_GOALLINE - 528.0f, 1, 3, 1, 0.5f, 480.0f)
                : mv(-side * (w - 960.0f), RINK_GOALLINE - 1200.0f, 1, 3, 1, 0.5f, 1056.0f);
        return true;
    case 70:
        *m = pp ? mv(-side * 336.0f, RINK_GOALLINE - 240.0f, 1, 3, 1, 0.5f, 480.0f)
                : mv(-side * 384.0f, RINK_GOALLINE - 384.0f, 1, 3, 1, 0.5f, 1056.0f);
        return true;
    case 71:
        *m = mv(side * (w - 240.0f), RINK_BLUELINE + 240.0f, 1, 0, 1, 0.75f, 1344.0f);
        return true;
    case 72:
        *m = pp ? mv(-side * 1440.0f, RINK_BLUELINE + 1056.0f, 1, 0, 1, 0.75f, 1344.0f)
                : mv(side * (w - 768.0f), RINK_BLUELINE + 192.0f, 1, 0, 1, 0.75f, 1344.0f);
        return true;
    case 73:
        *m = pp ? mv(0.0f, RINK_BLUELINE + 144.0f, 1, 0, 1, 0.75f, 1344.0f)
                : mv(mid, RINK_BLUELINE + 48.0f - depthOf(s), 1, 0, 1, 0.75f, 1344.0f);
        return true;
    case 74:
        *m = pp ? mv(side * 1440.0f, RINK_BLUELINE + 1056.0f, 1, 0, 1, 0.85f, 960.0f)
                : mv(-side * 960.0f, RINK_BLUELINE + 960.0f, 1, 0, 1, 0.85f, 960.0f);
        return true;
    case 75:
        *m = pp ? mv(side * 336.0f, cyc ? RINK_GOALLINE - 240.0f : RINK_GOALLINE - 96.0f, 1, 3, 1,
                     0.5f, 1056.0f)
                : mv(144.0f, RINK_GOALLINE - 768.0f, 1, 3, 1, 0.5f, 1056.0f);
        return true;
    case 86:
    case 94:
        *m = pp ? mv(-side * 192.0f, cyc ? RINK_GOALLINE - 384.0f : RINK_GOALLINE - 192.0f, 1, 0, 1,
                     0.75f, 1056.0f)
                : mv(-side * 192.0f, RINK_GOALLINE - 720.0f, 1, 0, 1, 0.75f, 1056.0f);
        return true;
    case 87:
        if (pp)
            *m = cyc ? mv(-side * 1104.0f, RINK_GOALLINE - 1104.0f, 1, 0, 1, 0.85f, 1344.0f)
                     : mv(-side * 480.0f, RINK_GOALLINE - 480.0f, 1, 0, 1, 0.85f, 1344.0f);
        else
            *m = mv(side * (w - 240.0f), RINK_GOALLINE - 288.0f, 1, 0, 1, 0.85f, 1344.0f);
        return true;
    case 88:
        *m = pp ? mv(-side * 336.0f, RINK_GOALLINE - 336.0f, 1, 0, 1, 0.75f, 1248.0f)
                : mv(side * 192.0f, RINK_GOALLINE + 336.0f, 1, 0, 1, 0.75f, 1248.0f);
        return true;
    case 89: {
        if (pp) {
            *m = mv(side * 336.0f, RINK_GOALLINE - 336.0f, 1, 3, 1, 0.5f, 384.0f);
            return true;
        }
        // Leaves room for the carrier: with the puck on the positive side the spot is -672, and a
        // carrier at -600 is within 192, so it becomes -864.
        float x = -side * 672.0f;
        const Skater* c = AI_GetPuckCarrier();
        if (c && c->actor && std::fabs(AIOBJ_GetPosition(c->actor).x - x) < 192.0f)
            x -= side * 192.0f;
        *m = mv(x, RINK_GOALLINE - 192.0f, 1, 3, 1, 0.5f, 960.0f);
        return true;
    }
    case 90:
        if (pp)
            *m = cyc ? mv(side * 1104.0f, RINK_GOALLINE - 1104.0f, 1, 0, 1, 1.0f, 1440.0f)
                     : mv(side * 480.0f, RINK_GOALLINE - 480.0f, 1, 0, 1, 1.0f, 1440.0f);
        else
            *m = mv(side * (w - 240.0f), RINK_BLUELINE + 960.0f, 1, 0, 1, 1.0f, 1440.0f);
        return true;
    case 91:
        *m = pp ? mv(side * 1152.0f, RINK_BLUELINE + 672.0f, 1, 0, 1, 1.0f, 1440.0f)
                : mv(side * (w - 384.0f), RINK_BLUELINE + 192.0f, 1, 0, 1, 1.0f, 1440.0f);
        return true;
    // On a power play he leans 240 away from the puck until the leader is within 1392 of the goal
    // line, then takes the middle.
    case 92:
        *m = pp ? mv(lz < RINK_GOALLINE - 1392.0f ? -side * 240.0f : 0.0f, RINK_BLUELINE + 480.0f,
                     1, 0, 1, 0.5f, 1440.0f)
                : mv(mid, RINK_BLUELINE - depthOf(s), 1, 0, 1, 0.5f, 1440.0f);
        return true;
    case 93:
        *m = pp ? mv(-side * 1152.0f, RINK_BLUELINE + 672.0f, 1, 0, 1, 0.5f, 1296.0f)
                : mv(-side * 960.0f, RINK_BLUELINE + 576.0f, 1, 0, 1, 0.5f, 1296.0f);
        return true;
    default:
        return false;
    }
}

// d is the leader's attacking-frame z and lx his rink x. Three depths are told apart: within 384
// of the goal line, within 1632, and further out. The general choice is written first and refined
// by lx, so moving a refinement up would lose it.
void assignA(Coach* c, float d, float lx, bool pp, bool cyc) {
    STRAT_Assign(c, 3, 48);
    if (d > RINK_GOALLINE - 384.0f) {
        STRAT_Assign(c, 2, 49);
        STRAT_Assign(c, 5, 54);
        STRAT_Assign(c, 4, 52);
        if (std::fabs(lx) < 720.0f) {
            STRAT_Assign(c, 4, 53);
            if (pp)
                STRAT_Assign(c, 5, 54);
        }
    } else {
        STRAT_Assign(c, 2, 50);
        STRAT_Assign(c, 5, 54);
        if (d > RINK_GOALLINE - 1632.0f) {
            STRAT_Assign(c, 4, 53);
        } else {
            STRAT_Assign(c, 4, 49);
            if (std::fabs(lx) < 1440.0f) {
                STRAT_Assign(c, 4, 52);
                STRAT_Assign(c, 5, 55);
            }
        }
        // Once the leader is no longer cycling, position 2 leaves the spot behind the goal line
        // for 51 in front of it. This applies only when the leader is not already deep.
        if (!cyc)
            STRAT_Assign(c, 2, 51);
    }
    STRAT_Assign(c, 6, 56);
}

// The power play has its own depths, 720 and 2160 from the goal line, and returns early so that
// the even-strength keys cannot overwrite its own.
void assignB(Coach* c, float d, float lx, bool pp, bool cyc) {
    if (pp) {
        if (d > RINK_GOALLINE - 720.0f) {
            STRAT_Assign(c, 3, 74);
            STRAT_Assign(c, 2, 69);
            STRAT_Assign(c, 5, 72);
            STRAT_Assign(c, 4, 73);
            STRAT_Assign(c, 6, 70);
        } else if (d > RINK_GOALLINE - 2160.0f) {
            STRAT_Assign(c, 5, lx < 0.0f ? 74 : 72);
            STRAT_Assign(c, 4, 73);
            STRAT_Assign(c, 3, 69);
            STRAT_Assign(c, 2, 70);
            STRAT_Assign(c, 6, 70);
        } else {
            STRAT_Assign(c, 3, 69);
            STRAT_Assign(c, 2, 70);
            const Skater* p5 = positionPlayer(c, 5);
            if (p5) {
                // Compares signed x, so it asks who is further to the positive side, not who is
                // further from the middle. The two get 74 and 72 either way round and so never the
                // same spot.
                const bool wider = posXOf(p5) > posXOf(positionPlayer(c, 4));
                STRAT_Assign(c, 5, wider ? 74 : 72);
                STRAT_Assign(c, 4, wider ? 72 : 74);
            } else {
                STRAT_Assign(c, 4, 74);
            }
            STRAT_Assign(c, 6, 70);
        }
        return;
    }
    STRAT_Assign(c, 3, 69);
    if (d > RINK_GOALLINE - 384.0f) {
        STRAT_Assign(c, 2, 68);
        STRAT_Assign(c, 5, 73);
        STRAT_Assign(c, 4, 71);
        if (std::fabs(lx) < 576.0f)
            STRAT_Assign(c, 2, 67);
    } else if (d > RINK_GOALLINE - 1632.0f) {
        STRAT_Assign(c, 2, 67);
        STRAT_Assign(c, 5, 73);
        STRAT_Assign(c, 4, 72);
    } else {
        STRAT_Assign(c, 2, 67);
        STRAT_Assign(c, 5, 73);
        STRAT_Assign(c, 4, 68);
        if (std::fabs(lx) < 1584.0f) {
            STRAT_Assign(c, 5, 74);
            STRAT_Assign(c, 4, 71);
        }
    }
    // Must follow the depth cases, because it replaces the 69 given to position 3 at the top.
    if (!cyc)
        STRAT_Assign(c, 3, 70);
    STRAT_Assign(c, 6, 70);
}

void assignC(Coach* c, float d, float lx, bool pp, bool cyc) {
    if (pp) {
        const Skater* p3 = positionPlayer(c, 3);
        const Skater* p5 = positionPlayer(c, 5);
        if (d > RINK_GOALLINE - 624.0f) {
            STRAT_Assign(c, 2, 89);
            if (p3) {
                // The hand picks the side, and position 5 gets the opposite one: 87 is away from
                // the puck and goes with 91 on its side, 90 is on its side and goes with 93 away
                // from it.
                const bool one = p3->hand == 1;
                STRAT_Assign(c, 3, one ? 87 : 90);
                STRAT_Assign(c, 5, one ? 91 : 93);
            } else {
                STRAT_Assign(c, 5, 91);
            }
            STRAT_Assign(c, 4, 92);
            STRAT_Assign(c, 6, 89);
        } else if (d > RINK_GOALLINE - 1392.0f) {
            STRAT_Assign(c, 3, 89);
            STRAT_Assign(c, 2, 88);
            STRAT_Assign(c, 5, lx > 0.0f ? 93 : 91);
            STRAT_Assign(c, 4, 92);
            STRAT_Assign(c, 6, 89);
        } else {
            STRAT_Assign(c, 3, 89);
            STRAT_Assign(c, 2, 88);
            // Without a position 5 only position 4 is placed, with the same choice by lx as when
            // position 5 has hand 1.
            if (p5) {
                if (p5->hand == 1) {
                    STRAT_Assign(c, 5, 87);
                    STRAT_Assign(c, 4, lx > 0.0f ? 92 : 91);
                } else {
                    STRAT_Assign(c, 5, 90);
                    STRAT_Assign(c, 4, lx < 0.0f ? 92 : 93);
                }
            } else {
                STRAT_Assign(c, 4, lx > 0.0f ? 92 : 91);
            }
            STRAT_Assign(c, 6, 89);
        }
        return;
    }
    STRAT_Assign(c, 3, 86);
    if (d > RINK_GOALLINE - 384.0f) {
        STRAT_Assign(c, 2, 88);
        STRAT_Assign(c, 5, 92);
        STRAT_Assign(c, 4, 90);
        // The two tests overlap: a leader at 1600 meets both, so position 4 gets 91 and position 2
        // gets 87.
        if (std::fabs(lx) > 1584.0f)
            STRAT_Assign(c, 4, 91);
        if (std::fabs(lx) < 1680.0f)
            STRAT_Assign(c, 2, 87);
    } else if (d > RINK_GOALLINE - 1632.0f) {
        STRAT_Assign(c, 2, 88);
        STRAT_Assign(c, 5, 92);
        STRAT_Assign(c, 4, 91);
        if (!cyc)
            STRAT_Assign(c, 2, 89);
    } else {
        STRAT_Assign(c, 2, 88);
        STRAT_Assign(c, 5, 92);
        STRAT_Assign(c, 4, 87);
        if (std::fabs(lx) < 1680.0f) {
            STRAT_Assign(c, 5, 93);
            STRAT_Assign(c, 4, 90);
        }
        if (!cyc)
            STRAT_Assign(c, 2, 89);
    }
    STRAT_Assign(c, 6, 89);
}

} // namespace

// Stores the key and moves nobody. An unfilled position is skipped silently, so the assignment
// code can name every position without checking who is on the ice.
void STRAT_Assign(Coach* coach, int position, std::int32_t key) {
    Skater* s = positionPlayer(coach, position);
    if (s && s->role)
        s->role->strategyKey = key;
}

// Gives -1 for an unfilled position, which differs from every key used here, so a "not already"
// test passes and the STRAT_Assign behind it does nothing.
std::int32_t STRAT_GetAssigned(const Coach* coach, int position) {
    const Skater* s = positionPlayer(coach, position);
    return s && s->role ? s->role->strategyKey : -1;
}

// A stopped clock or an unknown strategy gives 47. STRAT_RoleFamilyDispatch accepts that key only
// for family 0, so with another family the role finishes instead of starting a set play.
std::int32_t STRAT_FamilyRoleKey() {
    if (MATCH().clockstopped)
        return 47;
    switch (g_TeamAIStrategyCode) {
    case 2:
    case 6:
        return 66;
    case 3:
    case 4:
        return 85;
    default:
        return 47;
    }
}

void STRAT_SetCoverageCount(std::int32_t n) {
    s_coverage = n;
}

std::int32_t STRAT_GetCoverageCount() {
    return s_coverage;
}

void STRAT_RunSetPlays(Coach* coach) {
    if (!coach)
        return;
    const std::int32_t strategy = g_TeamAIStrategyCode;
    const int family = familyOf(strategy);
    const bool pp = powerPlay(coach);
    Skater* carrier = AI_GetPuckCarrier();
    if (!STRAT_GetRushLeader()) {
        STRAT_OrderPositionsB(coach);
    } else if (carrier && carrier->actor && (!pp || strategy == 5)) {
        const float x = AIOBJ_GetPosition(carrier->actor).x;
        const AITrajView v = AI_Traj(carrier->actor);
        const float ahead = x + std::sin(*v.heading) * *v.speed * 4.0f;
        if ((x < 0.0f) != (ahead < 0.0f))
            STRAT_OrderPositionsB(coach);
    }
    // Placed after the ordering, which thus runs for any strategy, and before kSpots is indexed
    // with the family.
    if (family < 0)
        return;
    // The carrier's own spot: the nearest of his family's table.
    if (carrier && carrier->team == coach->team && carrier->actor && carrier->role) {
        const CFVector3 p = AIOBJ_GetPosition(carrier->actor);
        const float dir = dirOf(carrier->actor);
        const Spot* best = nullptr;
        float bestD = 0;
        // Both x and z are multiplied by dir, so a team attacking the other way sees the table
        // turned by half a circle, not just mirrored.
        for (const Spot& e : kSpots[family]) {
            const float d = AIUTIL_DistSq2D(p.x, p.z, e.x * dir, e.z * dir);
            if (!best || d < bestD) {
                best = &e;
                bestD = d;
            }
        }
        // bestD is a squared distance, so the limit is squared too. A carrier who already has the
        // nearest spot's key and is within reach gets the next key, otherwise the nearest one.
        const bool there = bestD <= STRAT_SPOT_REACHED * STRAT_SPOT_REACHED;
        carrier->role->strategyKey =
            carrier->role->strategyKey == best->key && there ? best->next : best->key;
    }
    // Read after the ordering above, so that a leader chosen there is the one used. The
    // assignments that follow also replace the carrier's key if he fills a position they write.
    const Skater* leader = STRAT_GetRushLeader();
    const float d = posZOf(leader);
    const float lx = leader && leader->actor ? AIOBJ_GetPosition(leader->actor).x : 0.0f;
    const bool cyc = leaderCycling();
    if (family == 0)
        assignA(coach, d, lx, pp, cyc);
    else if (family == 1)
        assignB(coach, d, lx, pp, cyc);
    else
        assignC(coach, d, lx, pp, cyc);
}

void STRAT_StartRush(Coach* coach) {
    if (!coach)
        return;
    const std::int32_t strategy = g_TeamAIStrategyCode;
    // The leader's key is drawn only in the call that finds no leader; later calls leave it alone,
    // so the random choice is not repeated during the rush.
    if (!STRAT_GetRushLeader()) {
        STRAT_OrderPositionsA(coach);
        Skater* leader = STRAT_GetRushLeader();
        if (leader && leader->role && leader->actor) {
            const float ax = std::fabs(AIOBJ_GetPosition(leader->actor).x);
            const bool middle = ax < 720.0f;
            std::int32_t key = -1;
            if (s_coverage == 0) {
                key = AIUTIL_Random(100) < 51 ? 43 : 46;
            } else if (strategy == 1) {
                key = middle || s_coverage == 1 ? 44 : AIUTIL_Random(100) < 51 ? 42 : 45;
            } else if (strategy == 2) {
                key = middle ? 43 : 46;
            } else if (strategy == 3) {
                if (middle || s_coverage == 1)
                    key = AIUTIL_Random(100) < 21 ? 46 : 43;
                else
                    key = AIUTIL_Random(100) < 36 ? 44 : 42;
            } else if (strategy >= 4 && strategy <= 6) {
                key = middle || s_coverage == 1 ? 46 : 42;
            }
            // The key is still -1 when coverage is not 0 and the strategy is outside 1 to 6; the
            // leader then keeps the key he had.
            if (key >= 0)
                leader->role->strategyKey = key;
        }
    }
    const int family = familyOf(strategy);
    const Skater* leader = STRAT_GetRushLeader();
    const Skater* p1 = positionPlayer(coach, 1);
    const Skater* p2 = positionPlayer(coach, 2);
    const Skater* p3 = positionPlayer(coach, 3);
    if (family == 0) {
        // These two tests keep a swap made below on an earlier call. Without them positions 2 and
        // 3 would be reset to 35 and 33 each time.
        if (STRAT_GetAssigned(coach, 2) != 34)
            STRAT_Assign(coach, 2, 35);
        if (STRAT_GetAssigned(coach, 3) != 35)
            STRAT_Assign(coach, 3, 33);
        STRAT_Assign(coach, 5, 40);
        STRAT_Assign(coach, 4, 39);
        STRAT_Assign(coach, 6, 36);
        if (s_coverage < 2 && p3 && posZOf(p3) < RINK_GOALLINE - 1440.0f)
            STRAT_Assign(coach, 3, 41);
        // The man ahead drives the net with 34 and the other trails with 35. The margin of 96
        // stops two players who are nearly level from trading jobs: 3000 against 2950 changes
        // nothing.
        if (p2 && p3 && posZOf(p2) > posZOf(p3) + 96.0f && posZOf(leader) > posZOf(p3)) {
            STRAT_Assign(coach, 2, 34);
            STRAT_Assign(coach, 3, 35);
        }
        float leaderSpeed = 0.0f;
        if (leader && leader->actor)
            leaderSpeed = *AI_Traj(leader->actor).speed;
        // Position 2 also goes ahead with 34 when the leader is slow and still more than 1920 from
        // the goal line, or when position 2 has already passed him.
        if (leader && ((posZOf(leader) < RINK_GOALLINE - 1920.0f && leaderSpeed < 20.0f) ||
                       (p2 && posZOf(leader) < posZOf(p2))))
            STRAT_Assign(coach, 2, 34);
    } else if (family == 1) {
        STRAT_Assign(coach, 3, 33);
        if (STRAT_GetAssigned(coach, 2) != 38)
            STRAT_Assign(coach, 2, 34);
        STRAT_Assign(coach, 5, 40);
        STRAT_Assign(coach, 4, 39);
        STRAT_Assign(coach, 6, 36);
        // Applies when position 2 is at most 576 behind position 1 and not much nearer the middle.
        // With position 1 at 2000 and position 2 at 1600 he is close but behind, so he gets 38;
        // from 2100 he would get 34.
        if (p1 && p2 && posZOf(p2) + 576.0f > posZOf(p1) &&
            std::fabs(posXOf(p1)) < std::fabs(posXOf(p2)) + 720.0f)
            STRAT_Assign(coach, 2, posZOf(p2) > posZOf(p1) ? 34 : 38);
    } else if (family == 2) {
        STRAT_Assign(coach, 5, 40);
        STRAT_Assign(coach, 4, 39);
        STRAT_Assign(coach, 6, 36);
        if (STRAT_GetAssigned(coach, 3) != 33)
            STRAT_Assign(coach, 3, 37);
        if (STRAT_GetAssigned(coach, 2) != 37)
            STRAT_Assign(coach, 2, 33);
        // Swaps the two jobs once position 3 is more than 720 ahead; the tests above then keep the
        // swap on later calls.
        if (p2 && p3 && posZOf(p3) > posZOf(p2) + 720.0f) {
            STRAT_Assign(coach, 3, 33);
            STRAT_Assign(coach, 2, 37);
        }
    }
    // Comes last so that it overrides the family's choice: with no position 3, position 2 takes
    // over its net-front key 33.
    if (family >= 0 && !p3 && p2)
        STRAT_Assign(coach, 2, 33);
}

// Takes x and z in rink coordinates. The radius test must come first, because a player it sets to
// speed class 3 is exempt from the blue line stop below.
void STRAT_MoveToSpot(CAIObject* actor, int speedClass, float x, float z, int mode, int flag,
                      float scale, float radius) {
    if (!actor)
        return;
    const float dir = dirOf(actor);
    // Squared distances again. Outside the radius he goes at class 3 with a lower scale, for
    // example 0.85 down to 0.5.
    if (AIUTIL_DistSqToPoint(actor, x, z) > radius * radius) {
        speedClass = 3;
        scale -= 0.35f;
    }
    const float ownZ = AIOBJ_GetPosition(actor).z * dir;
    if (ownZ < RINK_BLUELINE && speedClass != 3)
        z = (RINK_BLUELINE + 192.0f) * dir; // he first enters the zone
    AIOBJ_MoveTo(actor, x, z, speedClass, mode, flag, AI_GetPuck(), scale);
}

// Ignores mode and flag, which are there to match STRAT_MoveToSpot. Distance changes only the
// scale, held at 0 or above: 0.85 becomes 0.35 outside the radius, and 0.25 would become 0.
void STRAT_MoveToSpotNear(CAIObject* actor, int speedClass, float x, float z, int, int, float scale,
                          float radius) {
    if (!actor)
        return;
    if (AIUTIL_DistSqToPoint(actor, x, z) > radius * radius)
        scale = std::fmax(0.0f, scale - 0.5f);
    AIOBJ_CircleAroundNet(actor, speedClass, x, z, scale * 100.0f, scale * 100.0f, 1);
}

// Handles two cases: a slow player with the puck in front of him waits for it or eases towards its
// path, and anyone else skates at full class to a predicted meeting point.
void STRAT_RolePuckChaser(RoleSlot* slot) {
    tCanSkate* a = ROLES_ActorOf(slot);
    const Skater* s = ROLES_SkaterOf(slot);
    CAIObject* puck = AI_GetPuck();
    if (!a || !s || !s->role || !puck)
        return;
    const CFVector3 me = AIOBJ_GetPosition(a);
    const CFVector3 pk = AIOBJ_GetPosition(puck);
    const float speed = *AI_Traj(a).speed;
    const std::int32_t oct = AIOBJ_OctantFromTo(a, me, pk);
    CFVector3 target = me;
    int cls;
    if (speed < 30.0f && (oct == 0 || oct == 1 || oct == 7)) {
        float best = 1e8f;
        CFVector3 near = pk;
        // Samples ticks 0, 2 and so on to 18 and keeps the point nearest to him. Height is added
        // by hand, so a puck passing overhead does not count as close.
        for (int n = 0; n < 20; n += 2) {
            const CFVector3 q = CPuckPath::GetPosition(n, true);
            const float d = AIUTIL_DistSqVec(q, me) + (q.y - me.y) * (q.y - me.y);
            if (d < best) {
                best = d;
                near = q;
            }
        }
        // 46656 is 216 squared: if the puck will come that near, he holds his place.
        target = AIUTIL_DistSqVec(near, me) <= 46656.0f ? me : near;
        cls = 1;
    } else {
        PuckMeeting meet;
        PUCKPATH_PredictMeeting(&meet, a, puck, false);
        target = meet.position;
        cls = 3;
        CFVector3 board{0, 0, 0};
        AIARENA_NearestBoardPoint(&board, me);
        // 451584 is 672 squared. With the boards that close ahead and nearOctants 0, he drops from
        // class 3 to 1 so as not to charge into them.
        if (s->role->nearOctants == 0 && AIUTIL_DistSqVec(board, me) <= 451584.0f) {
            const std::int32_t bo = CAIObject::GetOctantTo(a, &board.x);
            if (bo == 0 || bo == 1 || bo == 7)
                cls = 1;
        }
        if (meet.ticks > 5) {
            // True when he is behind his own blue line, in his defensive end.
            const bool meInNeutral = s->role->posZ < -RINK_BLUELINE;
            const bool puckInside = std::fabs(pk.z) < RINK_BLUELINE;
            const bool outside = std::fabs(target.z) >= RINK_BLUELINE;
            // Two cases where the meeting point lies across a blue line from the puck: he is in
            // his own end, the puck is between the lines and they meet outside, or he is further
            // up, the puck is beyond a line and they meet between them.
            if ((meInNeutral && puckInside && outside) ||
                (!meInNeutral && !puckInside && !outside)) {
                int t = meet.ticks;
                // Looks for an earlier meeting on the puck's side of the line, in growing steps:
                // from 20 ticks it tries 19, 16, 11, 4 and then 0. If no sample fits, the last one
                // tried stays the target.
                for (int k = 0, step = 1; k < 10 && t > 0; ++k, step += 2) {
                    t -= step;
                    const CFVector3 q = CPuckPath::GetPosition(t < 0 ? 0 : t, false);
                    target = q;
                    if ((std::fabs(q.z) < RINK_BLUELINE) == meInNeutral)
                        break;
                }
            }
        }
    }
    // Keeps the target 192 inside the boards, since a predicted point may lie closer to them than
    // he should skate.
    const float w = W() - 192.0f, l = 4800.0f - 192.0f;
    target.x = std::fmax(-w, std::fmin(w, target.x));
    target.z = std::fmax(-l, std::fmin(l, target.z));
    AIOBJ_MoveTo(a, target.x, target.z, cls, 4, 4, puck, 0.35f);
}

// Hands over to the stored key only while the coach's rushTimer runs; once it is 0 the role
// finishes.
void STRAT_RoleRushDispatch(RoleSlot* slot) {
    const Skater* s = ROLES_SkaterOf(slot);
    if (s && s->ownCoach && s->ownCoach->rushTimer != 0 && s->role)
        ROLES_Push(slot, s->role->strategyKey);
    else
        ROLES_Finish(slot);
}

void STRAT_RoleRush(RoleSlot* slot) {
    Skater* s = ROLES_SkaterOf(slot);
    tCanSkate* a = ROLES_ActorOf(slot);
    if (!s || !a || !s->role || !slot->current)
        return;
    Move m;
    if (!rushSpot(slot->current->key, s, a, &m))
        return;
    const float dir = dirOf(a);
    // rushSpot gives x on the rink and z in the attacking frame, so only z is multiplied by dir.
    STRAT_MoveToSpotNear(a, m.cls, m.x, m.z * dir, m.mode, m.flag, m.scale, m.radius);
    // The rush asks with the odd play index after its family's set-play kind.
    const int family = familyOf(g_TeamAIStrategyCode);
    // Families 0, 1 and 2 give 1, 3 and 5; an unknown strategy uses 1 as well.
    PCAI_Decide(family < 0 ? 1 : family * 2 + 1, s->role, s, a);
}

void STRAT_RoleFamilyDispatch(RoleSlot* slot) {
    const Skater* s = ROLES_SkaterOf(slot);
    const std::int32_t key = slot && slot->current ? slot->current->key : -1;
    const int family = familyOf(g_TeamAIStrategyCode);
    // The role's key must fit the current family, so after a change of strategy the old family's
    // role finishes rather than pushing keys meant for another.
    const bool match =
        (key == 47 && family == 0) || (key == 66 && family == 1) || (key == 85 && family == 2);
    if (match && s && s->role)
        ROLES_Push(slot, s->role->strategyKey);
    else
        ROLES_Finish(slot);
}

// Moves the player only; unlike STRAT_RoleRush and STRAT_RoleTableSpot it asks for no decision
// from PCAI_Decide.
void STRAT_RoleSetPlay(RoleSlot* slot) {
    Skater* s = ROLES_SkaterOf(slot);
    tCanSkate* a = ROLES_ActorOf(slot);
    if (!s || !a || !slot->current)
        return;
    Move m;
    if (!setPlaySpot(slot->current->key, s, &m))
        return;
    const float dir = dirOf(a);
    STRAT_MoveToSpot(a, m.cls, m.x, m.z * dir, m.mode, m.flag, m.scale, m.radius);
}

// Serves the keys that STRAT_RunSetPlays gives the carrier. No key occurs twice in the tables, so
// the first match is the only one, and the decision kind follows the table holding the key, not
// the current strategy.
void STRAT_RoleTableSpot(RoleSlot* slot) {
    tCanSkate* a = ROLES_ActorOf(slot);
    Skater* s = ROLES_SkaterOf(slot);
    if (!a || !slot->current)
        return;
    const std::int32_t key = slot->current->key;
    const float dir = dirOf(a);
    for (int family = 0; family < 3; ++family)
        for (const Spot& e : kSpots[family])
            if (e.key == key) {
                AIOBJ_MoveTo(a, e.x * dir, e.z * dir, 2, 3, 4, AI_GetPuck(), 0.85f);
                if (s && s->role)
                    PCAI_Decide(family * 2, s->role, s, a); // kinds 0, 2, 4
                return;
            }
}

// Exposes the coverage count, the one changing variable held here, as block 0; any other index
// gives an empty block.
StateBlock RUSH_State(int index) {
    return index == 0 ? StateBlock{&s_coverage, sizeof s_coverage} : StateBlock{};
}
