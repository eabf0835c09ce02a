/*
 * Sends the events due when a second of live play runs out: the carrier's rule event, a status
 * record with line-energy codes, the second ticks and a reading of the situation around the puck.
 * AI_BroadcastSecondEvents drives it all in a fixed order. The energy codes compare this second
 * with the last through two small arrays, so asking for them also moves that memory on. The
 * situation part reports the puck's place, then what the carrier and the controlled defender could
 * do.
 */
#include "cmn/ai/match/secondevents.h"
#include "lib/platform/core/fieldtable.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/eventids.h"
#include "cmn/ai/match/clock.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/team/linechg.h"
#include "cmn/ai/team/offence/cshoot.h"
#include "cmn/shell/settings.h"

#include <cstring>
#include <iterator>

namespace {
constexpr std::int32_t kFull = 4096;
// The energy seen at the last call and the line it belonged to. They are kept together, because a
// reading means nothing for another line.
std::int32_t s_energy[2] = {kFull, kFull};
std::int32_t s_line[2] = {0, 0};

// Above 3072 the answer is always kFull; below that a code comes only on the call where the energy
// falls past a step. From 3100 to 3000 gives 3072, and from 3000 to 2950 gives 0. A fall past
// several steps reports the highest one.
std::int32_t Code(std::int32_t previous, std::int32_t e) {
    if (e >= 3073)
        return kFull;
    if (previous >= 3073 && e <= 3071)
        return 3072;
    if (previous >= 2049 && e <= 2047)
        return 2048;
    if (previous >= 820 && e <= 818)
        return 819;
    return 0;
}
} // namespace

void SECONDEVENTS_Reset() {
    for (int team = 0; team < 2; ++team) {
        s_energy[team] = kFull;
        s_line[team] = 0;
    }
}

// Call it once a second: the readings are stored on the way out, so a second call straight after
// would no longer see the fall.
void SECONDEVENTS_EnergyCodes(std::int32_t out[2]) {
    std::int32_t energy[2];
    for (int team = 0; team < 2; ++team) {
        const std::int32_t e = LINECHG_GetLineEnergy(team, 5);
        const std::int32_t line = COACH_Get(team)->lineOnIce;
        energy[team] = e;
        // A fresh line is compared with itself. Otherwise a change from a line at 3500 to one at
        // 2000 would look like a fall past 3072.
        const std::int32_t previous = line != s_line[team] ? e : s_energy[team];
        out[team] = Code(previous, e);
    }
    for (int team = 0; team < 2; ++team) {
        s_energy[team] = energy[team];
        s_line[team] = COACH_Get(team)->lineOnIce;
    }
}

SecondStatusBlock SECONDEVENTS_Status(std::int32_t colourCommentary) {
    SecondStatusBlock b;
    // Clears any padding as well as the fields, so the record has no stray bytes when it is
    // dispatched.
    std::memset(&b, 0, sizeof b);
    b.shootout = GAME_IsShootout() ? 1 : 0;
    b.secondsLeft = static_cast<std::int16_t>(MATCH().secondsleft);
    b.colourCommentary = colourCommentary;
    SECONDEVENTS_EnergyCodes(b.energyCode);
    return b;
}

namespace {
constexpr float kHalfLength = 4800.0f;
// A team list holds at most a team's players; a walk never goes further.
constexpr int kListBound = 20;

void SendRecord(std::int32_t id, std::uint8_t b0, std::uint8_t b1 = 0, std::uint8_t b2 = 0) {
    SituationRecord r{};
    r.bytes[0] = b0;
    r.bytes[1] = b1;
    r.bytes[2] = b2;
    ZRVBC_DispatchPayload(id, &r);
}

// The puck as the team lists and the players' puck distances read it.
CFVector3 PuckAt() {
    if (const tPuck* p = PUCK_Get())
        return CFVector3(p->position[0], p->position[1], p->position[2]);
    return AIOBJ_GetPosition(AI_GetPuck());
}

// A player without an actor counts as far away, so he never blocks a carrier or passes for a near
// defender.
float PuckDistance(const Skater* s) {
    return s->actor ? s->actor->GetPuckDistance() : TEAMLIST_FAR;
}

// Open ice ahead of the carrier: the nearest opponent is not on the puck and
// (in his own half) the deepest one is well behind him.
void CarrierStep(Skater* carrier) {
    const int other = 1 - carrier->team;
    Skater* nearest = TEAMLIST_First(other, TEAMLIST_PUCK);
    if (nearest && PuckDistance(nearest) < 576.0f)
        return;
    const CPlayerRole* role = ROLE_Get(carrier->handle);
    if (!role)
        return;
    const float z = role->posZ;
    // The split lies 288 beyond the blue line. Short of it a pass may be reported, further on a
    // shot, and from 4800 - 288 = 4512 onwards nothing.
    if (z < RINK_BLUELINE + 288.0f) {
        int left = kListBound;
        for (Skater* s = TEAMLIST_First(other, TEAMLIST_DEPTH); s && left-- > 0;
             s = TEAMLIST_Next(s, TEAMLIST_DEPTH)) {
            if (AI_IsGoalie(s))
                continue;
            const CPlayerRole* deep = ROLE_Get(s->handle);
            // A carrier at 1000 needs an oppZ above 1480. Only the first man in the depth list who
            // is not a goalie is judged, as the loop stops after him.
            if (deep && z + 480.0f < deep->oppZ)
                SendRecord(EV_ACTOR_PASS, static_cast<std::uint8_t>(carrier->handle));
            break;
        }
    } else if (z < kHalfLength - 288.0f) {
        SendRecord(EV_ACTOR_SHOT, static_cast<std::uint8_t>(carrier->handle));
    }
}

// The defender a person controls, against the carrier.
void DefenderStep(const Skater* carrier) {
    const int other = 1 - carrier->team;
    Skater* nearest = TEAMLIST_First(other, TEAMLIST_PUCK);
    Skater* d = nearest;
    int left = kListBound;
    // Finds the controlled opponent nearest the head of the puck list; the count ends the walk
    // even if the list does not.
    while (d && !(d->actor && d->actor->controller >= 0))
        d = left-- > 0 ? TEAMLIST_Next(d, TEAMLIST_PUCK) : nullptr;
    if (!d || !nearest)
        return;
    const float toNearest = PuckDistance(nearest);
    if (toNearest > 960.0f)
        return;
    const auto handle = static_cast<std::uint8_t>(d->handle);
    if (d != nearest) {
        const float diff = PuckDistance(d) - toNearest;
        // With the nearest man at 300, a controlled player at 800 is 500 behind and gets the
        // switch event; at 900 he is 600 behind and gets none.
        if (diff <= 576.0f && diff >= -576.0f)
            SendRecord(EV_ACTOR_SWITCH, handle);
        return;
    }
    const CPlayerRole* role = ROLE_Get(d->handle);
    const float* frame = AI_GetAttackFrame();
    if (!role || !frame)
        return;
    const float dx = role->oppX - frame[0], dz = role->oppZ - frame[1];
    const CFVector3 at = AIOBJ_GetPosition(d->actor);
    const CAngle toPuck = AIUTIL_AngleToPoint(at, PuckAt());
    const float off = CAngle::Magnitude(AIOBJ_GetFacing(d->actor) - toPuck);
    const bool facing = off < CAngle::FromDegrees(45).value;
    // The check is the fallback: it is sent whenever the distances or the 45-degree facing test
    // rule out a poke.
    SendRecord(dz > 480.0f && dx < 480.0f && facing ? EV_ACTOR_POKE : EV_ACTOR_CHECK, handle);
}

void SituationStep() {
    if (CLOCK_IsStopped())
        return;
    Skater* carrier = AI_GetPuckCarrier();
    // The place is taken from the carrier, else from the receiver of a pass under way, else from
    // the puck itself.
    const CAIObject* reference = carrier ? carrier->actor : nullptr;
    if (!reference && PASS_HasReceiver())
        reference = PASS_GetReceiver();
    const float z = reference ? AIOBJ_GetPosition(reference).z : PuckAt().z;
    const bool inside = z < 3312.0f && z > -3312.0f;
    // Sent even with nobody on the puck; 255 then stands for both the team and the handle.
    SendRecord(EV_ACTOR_MOVE, inside ? 1 : 0,
               carrier ? static_cast<std::uint8_t>(carrier->team) : 255,
               carrier ? static_cast<std::uint8_t>(carrier->handle) : 255);
    if (!carrier || (carrier->team != 0 && carrier->team != 1)) // none, or a damaged restore
        return;
    CarrierStep(carrier);
    DefenderStep(carrier);
}
} // namespace

void AI_BroadcastSecondEvents() {
    const MatchState& m = MATCH();
    // Passes only when no ticks are left of the current second.
    if (m.ticksleft != 0 || !GAME_IsPlayLive())
        return;
    const std::int32_t shootout = GAME_IsShootout() ? 1 : 0;
    if (const Skater* carrier = AI_GetPuckCarrier())
        ZRVBC_BroadcastEvent(EV_LIVE_SECOND_RULES, carrier->handle, shootout);
    ZRVBC_DispatchPayload(EV_ZONE_WATCH, nullptr);
    const ShellSettings* settings = SHELL_Settings();
    // Building the block uses up this second's energy codes, so it is built once and sent as it
    // is.
    const SecondStatusBlock block =
        SECONDEVENTS_Status(settings ? static_cast<std::int32_t>(settings->colour) : 0);
    ZRVBC_DispatchPayload(EV_EVENT83, &block);
    ZRVBC_BroadcastEvent(EV_SECOND, m.period, m.secondsleft);
    ZRVBC_BroadcastEvent(EV_LIVE_SECOND);
    SituationStep();
}

// Both arrays have to be carried together, or a restored energy would be compared under the wrong
// line.
StateBlock SECONDEVENTS_State(int index) {
    const StateBlock blocks[] = {{&s_energy, sizeof s_energy}, {&s_line, sizeof s_line}};
    return index >= 0 && index < int(std::size(blocks)) ? blocks[index] : StateBlock{};
}
