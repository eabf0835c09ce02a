/*
 * Judges offside, icing, two-line passes, goalie freezes and penalty-shot attempts, and turns
 * infractions into whistles. Touches and releases of the puck update a shared rule block: the last
 * team to play it, the touch zones and the icing and two-line stages. RULES_Update advances those
 * stages each tick and raises or lowers the referee's arm. Direct calls go straight to
 * RULES_CallStoppage, while RULES_SignalInfraction stores a call in playstate for RULES_Update to
 * whistle. A touch has to be reported before the match records the new toucher, because the
 * judgement compares him with the player before.
 */
#include "cmn/ai/match/rules.h"
#include "lib/platform/core/fieldtable.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/evreact.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/penalty.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/team/referee.h"
#include "lib/platform/core/debugflags.h"
#include "lib/platform/threads/synctask.h"

#include <cmath>
#include <cstring>

namespace {
// Handed from RULES_CallStoppage to the announce task, which runs later and gets no bit through
// its arguments; it therefore belongs to the state exposed by RULES_AnnounceState.
std::uint32_t s_announcebit = 0;

constexpr float kPi = 3.14159265358979f;

RuleEventBlock& R() {
    return RULES().ruleevent;
}

// Bit 9 switches offside, bit 10 icing and bit 11 the two-line pass.
bool OptionBit(int bit) {
    return GAMEOPT_Field(GAMEOPT_GetWord(), bit, 1) != 0;
}

bool ClockAtZero() {
    return MATCH().secondsleft == 0 && MATCH().ticksleft == 0;
}

// Without a puck a default-built one stands in, so callers can read its fields with no null test
// of their own.
const tPuck* Puck() {
    static const tPuck none;
    const tPuck* p = PUCK_Get();
    return p ? p : &none;
}
// A negative handle means that the puck is loose.
std::int32_t Owner() {
    return Puck()->owner;
}
Skater* OwnerSkater() {
    return SKATER_Get(Owner());
}

// The puck's (x, z) in the possession frame pair: 0 (-x, z), 1 (x, -z).
void PuckInPair(std::int32_t pair, float* x, float* z) {
    const float* p = Puck()->position;
    *x = pair == 0 ? -p[0] : p[0];
    *z = pair == 0 ? p[2] : -p[2];
}
// Positive in the half the team attacks, negative in its own: at z = -500 a team with direction 1
// gets -500, its opponents get 500.
float PuckZInFrameOf(int attackdirection) {
    float x, z;
    PuckInPair(attackdirection == 1 ? 0 : 1, &x, &z);
    return z;
}

// Has to hold before a player's team is used, since team indexes touchzone and 1 - team picks the
// opponents.
bool OnATeam(const Skater* p) {
    return p->team == 0 || p->team == 1;
}

Coach* CoachOf(const Skater* p) {
    return p ? COACH_Get(p->team) : nullptr;
}

// The line position 0..7 that p holds in his team's on-ice line record, -1 none.
int LinePosition(const Skater* p) {
    const Coach* c = CoachOf(p);
    if (!c)
        return -1;
    // The positions start at element 2 of the line record, so position 3 is line[5].
    for (int n = 0; n < 8; ++n)
        if (c->line[2 + n] == p->handle)
            return n;
    return -1;
}

int ColumnByX(float x) {
    return x < 0 ? 0 : 2;
}
// Rows run from the negative end to the positive one. Row 2 is never returned, because it belongs
// to the centre spot {1, 2} alone.
int RowByZ(float z) {
    if (z < -RINK_BLUELINE)
        return 0;
    if (z < 0)
        return 1;
    if (z < RINK_BLUELINE)
        return 3;
    return 4;
}

// Reason 10's rule: a stoppage in the zone a team attacks moves out to the
// neutral-zone spot.
FaceoffSpot SpotByPlayer(float x, float z, int attackdirection) {
    FaceoffSpot s{ColumnByX(x), 0};
    // With direction 0 the team attacks negative z, so a stoppage beyond the positive blue line is
    // in its own end and stays at row 4; with direction 1 the same place is its attacking zone and
    // becomes row 3.
    if (z > RINK_BLUELINE)
        s.row = attackdirection == 0 ? 4 : 3;
    else if (z > 0)
        s.row = 3;
    else if (z > -RINK_BLUELINE)
        s.row = 1;
    else
        s.row = attackdirection == 0 ? 1 : 0;
    return s;
}

void StoreSpot(FaceoffSpot spot) {
    MATCH().faceoff.column = spot.column;
    MATCH().faceoff.row = spot.row;
}

void RaiseArm() {
    REFEREE_RaiseWhistleFlag(AI_GetReferee());
}
void LowerArm() {
    REFEREE_ClearWhistleFlag(AI_GetReferee());
}

void SendPending(std::int32_t id) {
    ZRVBC_BroadcastEvent(id);
}

// The two-line call on a touch by the passing team; true when it called.
bool TwoLineCall(const Skater* p, std::int32_t previous) {
    RuleEventBlock& r = R();
    bool called = false;
    const int n = LinePosition(p);
    // A set bit n means that the player in line position n was already over the red line when the
    // pass crossed it and has not come back since.
    if (p->team == r.team && n >= 0 && (r.twolineflags >> n & 1)) {
        ZRVBC_BroadcastEvent(EV_STOPPAGE_CALL, previous, RULE_TWO_LINE_PASS);
        RULES_CallStoppage(COACH_Get(r.lasttouchteam), RULE_TWO_LINE_PASS);
        called = true;
    }
    // Any touch that gets here ends the watch, called or not, so an onside receiver also frees his
    // flagged team-mates.
    r.twolineflags = 0;
    r.twoline = 0;
    return called;
}

// Stage 1 waits for the pass to cross the red line, stage 2 keeps the list of flagged players up
// to date, and 0 is idle. TouchZone arms stage 1 whatever the options say, so a switched-off rule
// is cancelled here.
void TwoLineWatch() {
    RuleEventBlock& r = R();
    if (!OptionBit(11)) {
        r.twoline = 0;
        return;
    }
    const Coach* c = COACH_Get(r.team);
    if (!c || r.twoline == 0)
        return;
    if (r.twoline == 1) {
        r.twolineflags = 0;
        float x, z;
        PuckInPair(r.puckframe, &x, &z);
        // Armed until the pass crosses the red line; then the players of the
        // passing team already beyond it are flagged.
        if (r.puckframe < 0 || z <= 56)
            return;
        // Bits are gathered once, at the crossing; a player who skates over the line after the
        // puck is never added.
        for (int n = 0; n < 8; ++n)
            if (RULES_IsPlayerOverLine(SKATER_Get(c->line[2 + n]), 0, true))
                r.twolineflags |= static_cast<std::uint8_t>(1u << n);
        r.twoline = r.twolineflags ? 2 : 0;
    } else if (r.twoline == 2) {
        // Flags can only be dropped here. The near edge is used, so a player flagged beyond 56
        // keeps his flag until a skate is back behind -21, which stops it flickering on the line.
        // An empty position loses its flag too.
        for (int n = 0; n < 8; ++n)
            if (!RULES_IsPlayerOverLine(SKATER_Get(c->line[2 + n]), 0, false))
                r.twolineflags &= static_cast<std::uint8_t>(~(1u << n));
        if (!r.twolineflags)
            r.twoline = 0;
    }
}

// Resets the judgement but leaves the pending bit alone; CheckOffside or RULES_ResetForFaceoff
// later sends the matching cleared event.
void ClearOffside() {
    R().offside = 0;
    R().offsideplayer = -1;
}
// Bit 2 records that the raised event went out, so the cleared event is sent once and never
// without it.
void ClearOffsidePending() {
    if (R().pendingevents & 2) {
        SendPending(EV_OFFSIDE_CLEARED);
        R().pendingevents &= static_cast<std::uint8_t>(~2u);
    }
}

// The flag found while the puck was outside the zone is judged on the tick the puck enters.
// Attacker over the line on tick 10, puck in on tick 11: offside. If nobody was ahead on tick 10,
// attackers may follow the puck in freely.
void CheckOffside() {
    RuleEventBlock& r = R();
    if (!OptionBit(9) || DEBUGFLAGS_IsSet(5)) {
        ClearOffsidePending();
        ClearOffside();
        return;
    }
    const Coach* attackers = COACH_Get(r.lasttouchteam);
    const float puckz = Puck()->position[2];
    const bool attackinghalf = Coach::AttackDirection(attackers) == 1 ? puckz > 0 : puckz < 0;
    // The zone test looks at both ends alike, so the half has to be matched with the attackers'
    // direction first.
    if (attackinghalf && RULES_IsPuckInAttackZone()) {
        if (r.offside) {
            std::int32_t who = Owner();
            if (who < 0)
                who = GAME_GetLastTouchHandle();
            ZRVBC_BroadcastEvent(EV_STOPPAGE_CALL, who, RULE_OFFSIDE, r.offsideplayer);
            RULES_CallStoppage(COACH_Get(r.lasttouchteam), RULE_OFFSIDE);
        } else {
            ClearOffsidePending();
            r.offsideplayer = -1;
        }
        ClearOffside();
        return;
    }
    // Worked out afresh each tick, so the offside lifts as soon as the attackers have come back
    // out.
    ClearOffside();
    for (int n = 0; n < 8 && attackers; ++n) {
        const Skater* p = SKATER_Get(attackers->line[2 + n]);
        // The carrier is exempt: he may cross the line ahead of the puck he holds. The first
        // offender found is enough.
        if (p && p->handle != Owner() && RULES_IsPlayerOverLine(p, RINK_BLUELINE, true)) {
            r.offside = 1;
            r.offsideplayer = p->handle;
            break;
        }
    }
    if (r.offside) {
        if (!(r.pendingevents & 2)) {
            SendPending(EV_OFFSIDE_RAISED);
            r.pendingevents |= 2;
        }
    } else {
        ClearOffsidePending();
    }
}
} // namespace

std::uint32_t RULES_PenaltyAnnounceBit(std::int32_t reason) {
    static constexpr std::uint32_t kBits[12] = {0x2,  0x200, 0x100, 0x4,      0x40, 0x1000,
                                                0x80, 0x20,  0x8,   0x200000, 0x1,  0x10};
    // The table starts at reason 21, so reason 23 reads entry 2 and gives 0x100.
    return reason >= 21 && reason <= 32 ? kBits[reason - 21] : 0;
}

// Geometry ------------------------------------------------------------------

bool RULES_IsPuckInAttackZone() {
    const float z = Puck()->position[2];
    // The two ends are judged with different margins.
    return z > 0 ? z > RINK_BLUELINE - 6 : -z > RINK_BLUELINE - 21;
}

// True when p is wholly past the line in his attacking direction. More than 144 away his body
// position decides; closer in, both the edge and his skates matter. A null player or one outside
// the rink's half width is never over.
bool RULES_IsPlayerOverLine(const Skater* p, float line, bool far) {
    if (!p || std::fabs(p->position[0]) > AIARENA_Get().halfwidth)
        return false;
    float x, z;
    SKATER_FramePosition(p, true, &x, &z);
    if (z < line - 144)
        return false;
    if (z > line + 144)
        return true;
    const float edge = far ? line + 56 : line - 21;
    const bool flip = SKATER_AttackDirection(p) == 0;
    for (const float* skate : p->skate) {
        const float sz = flip ? -skate[2] : skate[2];
        // A skate raised above 56 counts as over wherever it is; a single other skate short of the
        // edge keeps the player onside.
        if (!(sz > edge || skate[1] > 56))
            return false;
    }
    return true;
}

// Zones 1 to 4 run across the deep part of the end and 5 to 7 across the part nearer the blue
// line, both by rising x; 8 is everything short of the blue line. A null player gives -1.
std::int32_t RULES_GetPlayerZone(const Skater* p, int team) {
    if (!p)
        return -1;
    bool ownframe;
    if (team == -1)
        ownframe = p->team == g_PuckPossession.team;
    else
        ownframe = team != p->team;
    float x, z;
    SKATER_FramePosition(p, ownframe, &x, &z);
    // The deep part starts 96 short of halfway between the blue line and 4800; the inner columns
    // reach 96 short of a quarter of the rink's width.
    const float d = RINK_BLUELINE + (4800 - RINK_BLUELINE) * 0.5f - 96;
    const float e = AIARENA_Get().width * 0.25f - 96;
    if (z < RINK_BLUELINE)
        return 8;
    if (z >= d) {
        if (x >= -e && x <= 0)
            return 2;
        if (x >= 0 && x <= e)
            return 3;
        return x < -e ? 1 : 4;
    }
    if (z > RINK_BLUELINE) {
        if (std::fabs(x) <= e)
            return 6;
        return x < -e ? 5 : 7;
    }
    return -1;
}

// Counts the opposing skaters, goalies left out, who are further along than p. With team -1 the
// answer is 0 unless p's own team has the puck.
std::int32_t RULES_CountDefendersAhead(const Skater* p, int team) {
    if (!p)
        return 0;
    if (team == -1) {
        if (p->team != g_PuckPossession.team)
            return 0;
        team = p->team;
    }
    const Coach* other = COACH_Get(1 - p->team);
    if (!other)
        return 0;
    float px, pz;
    SKATER_FramePosition(p, true, &px, &pz);
    const int dir = Coach::AttackDirection(COACH_Get(team));
    std::int32_t count = 0;
    for (int n = 0; n < 7; ++n) {
        const Skater* d = SKATER_Get(other->line[2 + n]);
        if (!d || AI_IsGoalie(d))
            continue;
        const float z = dir == 1 ? d->position[2] : -d->position[2];
        if (z > pz)
            ++count;
    }
    return count;
}

// Touches -------------------------------------------------------------------

namespace {
// The player of a pickup's touch and the toucher before him. The pickup
// reports its touch, records it and then sends the possession note, all in
// one call, so the note reads the toucher before from here. Nothing else
// reads it, and no tick ends between the two, so it is no match state.
struct ReportedTouch {
    std::int32_t handle = -1;
    std::int32_t previous = -1;
};
ReportedTouch s_reported;

// Where p played the puck: his team's touch zone, and icing and the two-line
// watch armed when he played it deep enough in his own half.
void TouchZone(const Skater* p) {
    // Earlier stages are dropped first, because each new play of the puck is judged only from
    // where it happens.
    RuleEventBlock& r = R();
    r.icing = 0;
    r.twoline = 0;
    r.attemptloose = 0;
    r.touchzone[p->team] = 0;
    const float z = PuckZInFrameOf(SKATER_AttackDirection(p));
    if (z <= -160) {
        r.touchzone[p->team] = 1;
        // A short-handed team may ice the puck.
        const Coach* own = CoachOf(p);
        const Coach* other = COACH_Get(1 - p->team);
        // Five skaters against five arms icing; four against five does not.
        if (own && other && own->skatersAllowed >= other->skatersAllowed)
            r.icing = 1;
    }
    // This line lies deeper than the one above, so zone 2 replaces zone 1 and both watches can be
    // armed by one play.
    if (z <= -(RINK_BLUELINE + 48) - 21) {
        r.twoline = 1;
        r.touchzone[p->team] = 2;
    }
}

// p plays the puck; previous is the handle of the toucher before him.
void Touch(Skater* p, std::int32_t previous) {
    RuleEventBlock& r = R();
    MatchState& m = MATCH();

    r.touchzone[p->team] = 0;
    r.puckframe = SKATER_AttackDirection(p) == 1 ? 0 : 1;
    r.team = p->team;

    if (GAME_IsShootout() || m.clockstopped) {
        // Counts the shooter's own touches in an attempt. His first, with no toucher before him,
        // gives 1; touching it again gives 2, which RULES_CheckAttemptEnd takes as the end once
        // somebody holds the puck.
        if ((previous == p->handle || previous < 0) && !AI_IsGoalie(p))
            ++r.attempttouches;
        return;
    }
    // A touch after the whistle leaves lasttouchteam as it was; GAME_NotePuckReleased catches up
    // when the puck is next let go.
    if (GAME_IsStoppageFlagSet())
        return;

    if (p->team == r.lasttouchteam) {
        // The two-line call comes first, and when it is made the icing event is not sent.
        if (!TwoLineCall(p, previous) && r.icing == 2)
            ZRVBC_BroadcastEvent(EV_ICING_TOUCH, p->handle); // the icing team reached it first
        r.icing = 0;
    } else {
        ClearOffside();
        r.twoline = 0;
        r.twolineflags = 0;
        if (r.icing == 2) {
            // The opponents got to an iced puck. A touch from line position 0 waves the icing off;
            // one from any other position, or from outside the line, completes it.
            if (LinePosition(p) != 0) {
                ZRVBC_BroadcastEvent(EV_ICING_TOUCH, p->handle);
                ZRVBC_BroadcastEvent(EV_STOPPAGE_CALL, previous, RULE_ICING);
                RULES_CallStoppage(CoachOf(p), RULE_ICING);
            } else {
                r.icing = 0;
            }
        }
    }
    // Changed only now, since the comparisons above need the team that played the puck before.
    // TouchZone then clears what is left of the old icing and judges the new play.
    r.lasttouchteam = static_cast<std::uint8_t>(p->team);
    TouchZone(p);
}
} // namespace

void RULES_OnPuckTouched(Skater* p) {
    // The referee (handle 40) plays no part in the rules.
    if (!p || !OnATeam(p))
        return;
    // Say player 7 touched last and player 12 picks the puck up. {12, 7} is kept here, the puck
    // code records 12, and GAME_NoteTeamPossession still gets 7 as the toucher before; asking the
    // match by then would give 12.
    if (Owner() >= 0) {
        // A carried puck, or a pickup: the possession note judges that.
        s_reported = {p->handle, GAME_GetLastTouchHandle()};
        return;
    }
    // A loose touch is judged at once, so an older report is dropped before a later possession
    // note can match it.
    s_reported = {};
    Touch(p, GAME_GetLastTouchHandle());
}

void GAME_NoteTeamPossession(Skater* p) {
    if (!p || !OnATeam(p))
        return;
    // Without a reported touch of his own the match's last toucher is still
    // the one before him.
    const std::int32_t previous =
        s_reported.handle == p->handle ? s_reported.previous : GAME_GetLastTouchHandle();
    s_reported = {};
    Touch(p, previous);
}

void GAME_NotePuckReleased() {
    const Skater* p = OwnerSkater();
    if (!p || !OnATeam(p) || GAME_IsShootout() || MATCH().clockstopped || GAME_IsStoppageFlagSet())
        return;
    RuleEventBlock& r = R();
    // The carrier's team played the puck last; a face-off winner takes it
    // while play is still stopped, when his touch moved nothing.
    if (r.lasttouchteam != p->team) {
        ClearOffside();
        r.twolineflags = 0;
        r.lasttouchteam = static_cast<std::uint8_t>(p->team);
    }
    r.puckframe = SKATER_AttackDirection(p) == 1 ? 0 : 1;
    r.team = p->team;
    // The puck is played from where he lets it go: a dump from his own half
    // may be icing, a pass from behind his blue line a two-line pass.
    TouchZone(p);
}

// The tick ------------------------------------------------------------------

void RULES_IcingWaveOff() {
    // Three things cancel an armed icing: a puck close to a net, a puck nearly dead on the goal
    // line, or a defender who could have played it.
    RuleEventBlock& r = R();
    const tPuck* puck = Puck();
    const float* pp = puck->position;
    const float absz = std::fabs(pp[2]);
    for (int h = 44; h <= 45; ++h) {
        const tNet* net = NET_Get(h);
        const bool sameend = (net->position[2] < 0) == (pp[2] < 0);
        // 147456 is 384 squared, because AIUTIL_DistSq returns the squared distance.
        if (sameend && AIUTIL_DistSq(pp, net->position) < 147456.0f && absz < RINK_GOALLINE + 48) {
            r.icing = 0;
            return;
        }
    }
    if (absz >= RINK_GOALLINE - 48 && absz <= RINK_GOALLINE + 48 && puck->speed < 24) {
        r.icing = 0;
        return;
    }
    const Coach* icers = COACH_Get(r.lasttouchteam);
    const Coach* defenders = COACH_Get(1 - r.lasttouchteam);
    const Skater* toucher = icers ? SKATER_Get(icers->touchers[0]) : nullptr;
    if (!toucher || !defenders)
        return;
    float tx, tz;
    SKATER_FramePosition(toucher, true, &tx, &tz);
    const float puckz = PuckZInFrameOf(SKATER_AttackDirection(toucher));
    // The defender test needs a playable puck: past the player who iced it, lower than 32 and
    // slower than 70.
    if (tz > puckz || pp[1] >= 32 || puck->speed >= 70)
        return;
    float nearest = -1;
    for (int n = 0; n < 8; ++n)
        if (const Skater* d = SKATER_Get(defenders->line[2 + n])) {
            const float dist = AIUTIL_DistSq(pp, d->position);
            if (nearest < 0 || dist < nearest)
                nearest = dist;
        }
    // -1 means no defender was found, which leaves the icing armed.
    if (nearest >= 0 && nearest < 336.0f * 336.0f)
        r.icing = 0;
}

// Stage 1 is a puck on its way, stage 2 one that has crossed the far goal line. Leaving stage 2 by
// any route sends the cleared event once, by way of pending bit 1.
void RULES_CheckIcing() {
    RuleEventBlock& r = R();
    if (!GAME_IsPlayLive()) {
        r.icing = 0;
        return;
    }
    if (!OptionBit(10) || Owner() >= 0)
        r.icing = 0;
    if (r.icing == 1) {
        // The wave-off goes first, so a puck that qualifies for it on this tick cannot move on to
        // stage 2.
        RULES_IcingWaveOff();
        if (r.icing == 1 && r.puckframe >= 0) {
            float x, z;
            PuckInPair(r.puckframe, &x, &z);
            if (z > RINK_GOALLINE + 40)
                r.icing = 2;
        }
    }
    if (r.icing == 2) {
        const int reftype = GAMEOPT_GetRefType();
        // Here the whistle goes without a touch, hence the toucher of -1. Otherwise the icing
        // stays pending until Touch sees which team reaches the puck.
        if (reftype == 1 || (reftype == 2 && AIARENA_IsWideRink())) {
            const Coach* c = COACH_Get(r.lasttouchteam);
            ZRVBC_BroadcastEvent(EV_ICING_TOUCH, -1);
            ZRVBC_BroadcastEvent(EV_STOPPAGE_CALL, c ? c->touchers[0] : -1, RULE_ICING);
            RULES_CallStoppage(COACH_Get(r.lasttouchteam), RULE_ICING);
        } else if (!(r.pendingevents & 1)) {
            SendPending(EV_ICING_PENDING);
            r.pendingevents |= 1;
        }
    } else if (r.pendingevents & 1) {
        SendPending(EV_ICING_CLEARED);
        r.pendingevents &= static_cast<std::uint8_t>(~1u);
    }
}

// Returns 1 while play is stopped. The watches rest once the clock is at zero, but a stored call
// is still whistled then.
std::int32_t RULES_Update() {
    MatchState& m = MATCH();
    RuleEventBlock& r = R();
    if (GAME_IsStoppageFlagSet())
        return 1;
    // The increment stands last so that it runs only on ticks when a touched puck is loose; the
    // 46th such tick ends the attempt.
    if (m.clockstopped && r.attempttouches != 0 && Owner() < 0 && ++r.attemptloose > 45)
        RULES_SignalInfraction(SKATER_Get(GAME_GetShooter()), RULE_ATTEMPT_OVER, 0);
    if (!ClockAtZero()) {
        TwoLineWatch();
        const Skater* carrier = OwnerSkater();
        if (AI_IsGoalie(carrier) && GOALIEHOLD_Get().counter > GOALIEHOLD_Get().limit) {
            ZRVBC_BroadcastEvent(EV_STOPPAGE_CALL, carrier->handle, RULE_GOALIE_FREEZE);
            RULES_CallStoppage(CoachOf(carrier), RULE_GOALIE_FREEZE);
            return GAME_IsStoppageFlagSet() ? 1 : 0;
        }
        if (r.playstate != 1 && !m.clockstopped && GAME_IsPlayLive()) {
            CheckOffside();
            RULES_CheckIcing();
        }
    }
    if (GAME_IsStoppageFlagSet())
        return 1;
    // 1 stops play now; 2 and 3 wait for team 0 and team 1. A penalty on team 1 stores 3, and play
    // goes on until somebody holds the puck with team 1 the last to play it, as 1 + 2 = 3.
    if (r.playstate == 1 || (r.playstate > 1 && Owner() >= 0 && r.lasttouchteam + 2 == r.playstate))
        RULES_CallStoppage(COACH_Get(r.pendingteam), r.reason);
    if (GAME_IsPlayLive() && (r.offside == 1 || r.icing == 2 || r.playstate > 1)) {
        RaiseArm();
        return 0;
    }
    LowerArm();
    return GAME_IsStoppageFlagSet() ? 1 : 0;
}

// Ends an attempt after 600 ticks, on a goalie's hold or a second touch, or when the shooter turns
// away or carries the puck behind the goal line. A nonzero playstate means that a call is already
// waiting.
void RULES_CheckAttemptEnd() {
    const RuleEventBlock& r = R();
    if (!MATCH().clockstopped || GAME_IsPlayStopped() || r.playstate != 0)
        return;
    Skater* shooter = SKATER_Get(GAME_GetShooter());
    const tPuck* puck = Puck();
    const bool over = puck->tickcounter > 600 || puck->tickcounter < -600;
    bool end = over;
    if (puck->owner >= 0) {
        end = end || AI_IsGoalie(SKATER_Get(puck->owner)) || r.attempttouches >= 2;
        if (shooter && puck->owner == shooter->handle) {
            float x, z;
            SKATER_FramePosition(shooter, true, &x, &z);
            const float h = shooter->heading;
            // A deke may swing his heading away without him giving up.
            const SAIControl* c = AI_GetControlRecord(shooter->handle);
            const bool deking = c && (c->flags & AICTL_DEKE);
            if (z >= RINK_BLUELINE && z <= RINK_GOALLINE && !deking) {
                // Turned away from the net he attacks.
                const bool away = SKATER_AttackDirection(shooter) == 0
                                      ? h < kPi / 3 || h > 1.75f * kPi
                                      : h > 0.75f * kPi && h < 1.25f * kPi;
                end = end || away;
            } else if (z > RINK_GOALLINE) {
                end = true;
            }
        }
    }
    if (end)
        RULES_SignalInfraction(shooter, RULE_ATTEMPT_OVER, 0);
}

bool RULES_IsCallPending() {
    return R().playstate != 0;
}

// True for the opponents of the team that played the puck, and only until it crosses the goal
// line, when the stage becomes 2.
bool RULES_IsIcingArmedAgainst(int team) {
    return R().icing == 1 && R().team != team;
}

// Calls ---------------------------------------------------------------------

void RULES_SignalInfraction(Skater* p, std::int32_t reason, std::int32_t flags) {
    RuleEventBlock& r = R();
    if (p && !OnATeam(p))
        p = nullptr;
    r.reason = static_cast<std::uint8_t>(reason);
    r.pendingteam = p ? p->team : -1;
    // Returns before the penalty list, so a penalty shot puts nobody in the box from here.
    if (reason == RULE_PENALTY_SHOT) {
        r.playstate = 1;
        return;
    }
    // A call against one team waits for it to touch the puck; calls against
    // both stop play at once.
    const auto delayed = [&r, p] {
        const std::uint8_t mine = static_cast<std::uint8_t>(p->team + 2);
        // With 2 stored for team 0, another call on team 0 keeps 2, while one on team 1 would want
        // 3 and so gives 1.
        r.playstate = r.playstate == 0 || r.playstate == mine ? mine : 1;
    };
    if (reason <= RULE_FIGHT_OVER) {
        if (reason == RULE_INJURY_DELAYED && p)
            delayed();
        else
            r.playstate = 1;
        return;
    }
    if (!p) {
        r.playstate = 1;
        return;
    }
    ++p->penaltycount;
    ZRVBC_BroadcastEvent(EV_INFRACTION, p->handle, reason, flags);
    delayed();
    PenaltyList& list = PENALTY_GetList();
    const std::int32_t index = p->handle % AI_SKATERS_PER_TEAM;
    // Bit 0x10 gets an entry of its own: flags 0x12 are listed as 0x02 and then 0x10.
    if (flags & 0x10) {
        list.Add(p->team, index, reason, flags & ~0x10);
        list.Add(p->team, index, reason, 0x10);
    } else {
        list.Add(p->team, index, reason, flags);
    }
    if (reason == RULE_FIGHT_PENALTY_A || reason == RULE_FIGHT_PENALTY_B)
        return;
    RaiseArm();
    InfractionRecord rec{};
    const std::int32_t owner = Owner();
    // Reads playstate, so it has to follow delayed(). The others play on with a loose puck in live
    // play unless the call stops it at once, or when one of them holds the puck.
    const bool keeps = (GAME_IsPlayLive() && r.playstate != 1 && owner < 0) ||
                       (owner >= 0 && (owner < AI_SKATERS_PER_TEAM ? 0 : 1) != p->team);
    // Handle 5 with the others playing on gives 1 | 5 << 1 = 11.
    rec.bits = (keeps ? 1u : 0u) | (static_cast<std::uint32_t>(p->handle) & 0x3F) << 1;
    rec.reason = reason;
    rec.flags = flags;
    rec.team = p->team;
    const Coach* other = COACH_Get(1 - p->team);
    rec.othergoalie = COACH_GoalieInNetHandle(other);
    if (const void* hit = EVENT_GetLast90())
        std::memcpy(rec.lasthit, hit, sizeof rec.lasthit);
    ZRVBC_DispatchPayload(EV_PENALTY, &rec);
}

void RULES_CallStoppage(Coach* team, std::int32_t reason, std::int32_t) {
    (void)team; // the call is recorded with the infraction; the whistle needs only the reason
    // The stoppage ends a penalty shot's stopped clock: note the attempt first.
    REFEREE_OnStoppage(reason);
    // The spot is chosen before the game flow handles the stoppage, from the puck and the last
    // touch as they are at the whistle.
    RULES_ChooseFaceoffSpot(reason);
    GAMEFLOW_SetStoppageDetail(reason);
    GAMEFLOW_OnStoppage(reason);
    if (reason == RULE_PUCK_FROZEN)
        REFEREE_Get().takepuck = 1;
    if (reason <= RULE_FIGHT_OVER)
        return;
    ZRVBC_BroadcastEvent(EV_PENALTY_CALLED, reason);
    if (const std::uint32_t bit = RULES_PenaltyAnnounceBit(reason)) {
        s_announcebit = bit;
        SYNCTASK_add(RULES_PenaltyAnnounceTask, 5, 0);
    }
}

std::int32_t RULES_PenaltyAnnounceTask(std::int32_t, std::int32_t) {
    PBP_AnnounceRuleEvent(0x8005, static_cast<std::int32_t>(s_announcebit));
    // The task removes itself, so one scheduling gives one announcement.
    SYNCTASK_remove(RULES_PenaltyAnnounceTask);
    return 0;
}

void RULES_ChooseFaceoffSpot(std::int32_t reason) {
    const float* puck = Puck()->position;
    const FaceoffSpot centre{1, 2};
    // The puck's own place is the fallback, kept where a rule below finds no toucher or no
    // carrier.
    FaceoffSpot spot{ColumnByX(puck[0]), RowByZ(puck[2])};
    const Skater* toucher = SKATER_Get(GAME_GetLastTouchHandle());
    const float tx = g_MatchSide.lasttouchx, tz = g_MatchSide.lasttouchz;
    if (GAME_IsShootout() || reason == RULE_PERIOD_END || reason == RULE_GOAL ||
        reason == RULE_PENALTY_SHOT) {
        spot = centre;
    } else if (reason == RULE_ICING) {
        // Back to the end the puck was shot from: iced at positive z, it is dropped at row 0 on
        // the same side.
        spot.row = puck[2] > 0 ? 0 : 4;
    } else if (reason == RULE_OFFSIDE) {
        const int zone =
            toucher && toucher->team >= 0 && toucher->team <= 1 ? R().touchzone[toucher->team] : 0;
        // Normally the neutral-zone spot outside the blue line the attackers crossed.
        spot.row = puck[2] < 0 ? 1 : 3;
        if (zone != 0 && Owner() < 0) {
            // Back to where the puck was played.
            const int dir = SKATER_AttackDirection(toucher);
            spot.column = ColumnByX(tx);
            // Zone 2 was played from behind the team's own blue line and goes to its end spot;
            // zone 1 goes to the neutral spot nearest its own end. For direction 1 these are rows
            // 0 and 1.
            if (zone == 2)
                spot.row = dir == 0 ? 4 : 0;
            else
                spot.row = dir == 1 ? 1 : 3;
        }
    } else if (reason == RULE_TWO_LINE_PASS) {
        if (toucher)
            spot = {ColumnByX(tx), SKATER_AttackDirection(toucher) == 0 ? 4 : 0};
    } else if (reason == RULE_PUCK_FROZEN) {
        if (toucher)
            spot = SpotByPlayer(tx, tz, SKATER_AttackDirection(toucher));
    } else if (reason == RULE_GOALIE_FREEZE || reason == RULE_END_ZONE_STOPPAGE) {
        spot.row = puck[2] < 0 ? 0 : 4;
    } else if (const Skater* carrier = OwnerSkater()) {
        spot = SpotByPlayer(carrier->position[0], carrier->position[2],
                            SKATER_AttackDirection(carrier));
    }
    StoreSpot(spot);
}

// lasttouchteam and the touch zones are left as they are, so the first touch after the face-off is
// still compared with the last team to play the puck.
void RULES_ResetForFaceoff() {
    RuleEventBlock& r = R();
    if (r.pendingevents & 2)
        SendPending(EV_OFFSIDE_CLEARED);
    if (r.pendingevents & 1)
        SendPending(EV_ICING_CLEARED);
    // Cleared with the events they stand for, so that neither is sent twice.
    r.pendingevents = 0;
    r.offside = 0;
    r.icing = r.twoline = r.twolineflags = r.playstate = r.reason = 0;
    r.attempttouches = r.attemptloose = 0;
    r.offsideplayer = -1;
}

void RULES_ResetAfterRestore() {
    RuleEventBlock& r = R();
    r.playstate = r.reason = 0;
    r.pendingteam = -1;
    r.attempttouches = r.attemptloose = 0;
}

// Any index but 0 gives an empty block.
StateBlock RULES_AnnounceState(int index) {
    return index == 0 ? StateBlock{&s_announcebit, sizeof s_announcebit} : StateBlock{};
}
