/*
 * Runs a fight between two players on one shared record, RULES().fight, from the offer to the
 * penalties. FIGHT_Update advances its state one step per call: with no fight it checks whether
 * both sides agree to one, then it calls the stoppage and waits until FIGHT_SetUp moves it on.
 * While the fight runs, inputs are stored first, then matched against a table keyed by fighter
 * state and animation frame, and the matching row starts or queues a paired move whose timed
 * events take health away. A knock-down or the time limit leads to penalties, a result event and
 * the release of both players. The record must survive until release, since later steps read the
 * fighters' handles from it.
 */
#include "cmn/ai/match/fight.h"
#include "cmn/ai/core/aistate.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/core/tension.h"
#include "cmn/ai/core/twoplayeranim.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/ctrlassign.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/rules.h"
#include "cmn/ai/match/situation.h"
#include "cmn/ai/matchstate.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/ctrlqueue.h"
#include "cmn/shell/gametimer.h"
#include "lib/platform/math/angle.h"
#include "lib/platform/math/trig.h"

#include <cstring>

namespace {

// Sound ids of the fight: the crowd at a knock-down, the crowd while the
// fight runs (a sound event), and the prompt's once-per-fight call.
constexpr std::int32_t kSoundKnockdownCrowd = 1116;
constexpr std::int32_t kSoundEventFightCrowd = 35;
constexpr std::int32_t kSoundFightPrompt = 1120;

// RunEvents switches on the kind. Strength, spread and critical are read for EV_HIT alone, which
// is why the other rows leave them zero.
enum EventKind : std::uint8_t { EV_VOICE, EV_HIT, EV_CONTACT, EV_HELMET, EV_CROWD };

struct FightEvent {
    EventKind kind;
    std::uint8_t target; // 0 the mover, 1 the other
    // Compared for equality with the animation frame of fighter 0, even when fighter 1 is the
    // mover.
    std::int16_t frame;
    std::int16_t strength; // percent; 10000 knocks out
    std::int16_t spread;   // percent
    bool critical;
};

// A view of one of the static event arrays. A move without events has a null pointer and count 0,
// so loops over it end before reading the pointer.
struct EventList {
    const FightEvent* events;
    int count;
};

constexpr FightEvent kGrunts[] = {{EV_VOICE, 0, 0, 0, 0, false}, {EV_VOICE, 1, 0, 0, 0, false}};
constexpr FightEvent kHitA[] = {{EV_HIT, 1, 8, 100, 25, false},
                                {EV_CONTACT, 1, 9, 0, 0, false},
                                {EV_CONTACT, 1, 10, 0, 0, false}};
constexpr FightEvent kHitB[] = {{EV_HIT, 1, 7, 100, 20, false}};
// The hit and contacts have target 0 here, so the mover of this move is the one who takes the
// blow.
constexpr FightEvent kHitC[] = {{EV_HIT, 0, 8, 100, 30, false},
                                {EV_CONTACT, 0, 9, 0, 0, false},
                                {EV_CONTACT, 0, 10, 0, 0, false}};
// The helmet event comes three frames after the hit, so its health test in RunEvents sees the
// damage already taken.
constexpr FightEvent kHitD[] = {{EV_HIT, 1, 6, 100, 45, true},
                                {EV_HELMET, 1, 9, 0, 0, false},
                                {EV_CONTACT, 1, 10, 0, 0, false},
                                {EV_CONTACT, 1, 11, 0, 0, false}};
// Strength 10000 makes Hit set the health to 0, which an ordinary blow cannot do. Only the two
// knock-down lists carry it.
constexpr FightEvent kKnockA[] = {{EV_CROWD, 1, 11, 0, 0, false},
                                  {EV_HIT, 1, 11, 10000, 0, false},
                                  {EV_CONTACT, 1, 12, 0, 0, false},
                                  {EV_CONTACT, 1, 13, 0, 0, false}};
constexpr FightEvent kKnockB[] = {{EV_CROWD, 1, 10, 0, 0, false},
                                  {EV_HIT, 1, 11, 10000, 0, false},
                                  {EV_CONTACT, 1, 12, 0, 0, false},
                                  {EV_CONTACT, 1, 13, 0, 0, false}};

// Takes the count from the array type, so a list can grow without a separate number to keep in
// step.
template <std::size_t N> constexpr EventList List(const FightEvent (&e)[N]) {
    return {e, static_cast<int>(N)};
}
constexpr EventList kNone = {nullptr, 0};

struct Move {
    std::int16_t anim[2]; // the mover's, the other's
    std::int16_t blend;
    EventList events;
};

// Indexed by move number, in step with kStatePairs: a move added or moved here needs the same
// change there, and in CounterRemap, kInputs and the move numbers tested in FIGHT_StartMove. Move
// 1, for example, plays 476 on the mover and 477 on the other with a blend of 4, and leaves them
// in states 1 and 8.
const Move kMoves[25] = {
    {{490, 491}, 7, List(kGrunts)}, {{476, 477}, 4, List(kHitA)}, {{500, 501}, 3, List(kHitA)},
    {{476, 485}, 3, kNone},         {{476, 476}, 3, kNone},       {{478, 479}, 4, kNone},
    {{484, 485}, 4, List(kHitB)},   {{498, 499}, 4, List(kHitB)}, {{486, 487}, 4, kNone},
    {{484, 484}, 3, kNone},         {{484, 476}, 3, kNone},       {{483, 482}, 6, kNone},
    {{487, 487}, 4, kNone},         {{487, 479}, 4, kNone},       {{487, 486}, 4, kNone},
    {{499, 498}, 3, List(kHitC)},   {{481, 480}, 6, kNone},       {{479, 479}, 5, kNone},
    {{479, 487}, 5, kNone},         {{479, 478}, 5, kNone},       {{499, 498}, 3, List(kHitC)},
    {{492, 493}, 5, List(kHitD)},   {{489, 488}, 3, List(kHitD)}, {{495, 494}, 5, List(kKnockA)},
    {{496, 497}, 5, List(kKnockB)},
};

// The fight states of the mover and the other fighter after each move.
constexpr std::int8_t kStatePairs[25][2] = {
    {0, 0}, {1, 8}, {1, 13}, {1, 3},   {1, 1},   {2, 4},   {3, 9},   {3, 13}, {2, 6},
    {3, 3}, {3, 1}, {7, 11}, {7, 7},   {7, 5},   {6, 2},   {13, 1},  {5, 10}, {5, 5},
    {5, 7}, {4, 2}, {13, 3}, {12, 13}, {12, 13}, {14, 15}, {14, 16},
};

// A move whose hit would finish the other fighter becomes a knock-down.
std::int32_t CounterRemap(std::int32_t move) {
    // Moves outside these two groups come back unchanged, so the caller may pass a move that has
    // no knock-down form.
    switch (move) {
    case 1:
    case 2:
    case 21:
        return 23;
    case 6:
    case 7:
    case 22:
        return 24;
    default:
        return move;
    }
}

using Chooser = std::int32_t (*)(const FighterRecord& f, std::int32_t input, bool nonidle);

// Gives 0 for a handle without a skater, so the choosers then work from the tuning values alone.
std::int32_t Rating15(const FighterRecord& f) {
    const Skater* s = SKATER_Get(f.actor);
    return s ? s->current[15] : 0;
}

// Chooser A: the opening exchange and the mover's own follow-ups.
std::int32_t ChooseA(const FighterRecord& f, std::int32_t input, bool nonidle) {
    const AITuning& t = AI_GetTuning();
    const std::int32_t d = AIUTIL_Random(1600);
    const std::int32_t r = Rating15(f);
    // Inputs 1 and 2 gain from the rating while 3 and 4 lose a quarter of it: a rating of 80 adds
    // 80 to the punch chance but takes 20 from the defence chance. The result is weighed against a
    // draw over 1600.
    std::int32_t chance = input <= 2 ? t.fightpunch + r : t.fightdefence - r / 4;
    // Set for rows outside state 0, so a follow-up is twice as likely as the same input from idle.
    if (nonidle)
        chance *= 2;
    return d < chance ? input : 0;
}
// Chooser B: grabs and dodges after being hit or knocked down.
std::int32_t ChooseB(const FighterRecord& f, std::int32_t input, bool) {
    const AITuning& t = AI_GetTuning();
    // Drawn before the input is tested, so the number of random draws does not depend on the row's
    // input. ChooseC keeps the same order.
    const std::int32_t d = AIUTIL_Random(1600);
    if (input != 3 && input != 4)
        return 0;
    // With a rating of 80 and fightdefence at 100 the limit is 80 + 150 + 30 = 260 out of 1600.
    return d < Rating15(f) + t.fightdefence * 3 / 2 + 30 ? input : 0;
}
// Chooser C: counter punches.
std::int32_t ChooseC(const FighterRecord& f, std::int32_t input, bool) {
    const AITuning& t = AI_GetTuning();
    const std::int32_t d = AIUTIL_Random(1600);
    if (input != 1 && input != 2)
        return 0;
    return d < t.fightcounter + Rating15(f) ? input : 0;
}

// One rule: a fighter in this state, within these frames and with this input, brings on this move.
// MatchRow uses the rows for given inputs, and FIGHT_AIChooseInput uses the same rows to find what
// a computer fighter may try.
struct InputRow {
    std::int8_t state;
    std::int16_t first, last; // frames; -1, -1 any frame
    std::int32_t input;
    std::int8_t move;
    std::int16_t at; // frame the queued move starts, -1 at once
    Chooser chooser;
};

constexpr std::int16_t ANY = -1;
// Order is priority, because both searches run from the top. Button rows stand before the
// animation-end rows, so a button pressed near the end beats the return to move 0. States 14 to
// 16, left by the knock-downs, have no end row. The one going down, in state 15 or 16, can still
// escape: input 3 by frame 4 queues move 19 for frame 5, ahead of the knock-out on frame 11.
const InputRow kInputs[] = {
    {0, ANY, ANY, 1, 1, -1, ChooseA},
    {0, ANY, ANY, 3, 16, -1, ChooseA},
    {0, ANY, ANY, 2, 6, -1, ChooseA},
    {0, ANY, ANY, 4, 11, -1, ChooseA},
    {8, 0, 4, 3, 19, 5, ChooseB},
    {1, 15, 18, 1, 1, 19, ChooseA},
    {9, 0, 4, 4, 14, 4, ChooseB},
    {3, 14, 17, 2, 6, 18, ChooseA},
    {4, 17, 22, 1, 21, 23, ChooseC},
    {10, 0, 2, 1, 5, 3, ChooseC},
    {10, 10, 15, 2, 7, 16, ChooseC},
    {10, 14, 16, 1, 1, -1, ChooseC},
    {6, 14, 18, 2, 22, 19, ChooseC},
    {11, 0, 2, 2, 8, 3, ChooseC},
    {11, 7, 12, 1, 2, 13, ChooseC},
    {11, 15, 20, 2, 6, -1, ChooseC},
    {15, 0, 4, 3, 19, 5, ChooseB},
    {15, 0, 4, 4, 14, 5, ChooseB},
    {16, 0, 4, 3, 19, 5, ChooseB},
    {16, 0, 4, 4, 14, 5, ChooseB},
    {0, ANY, ANY, FIGHT_INPUT_ANIMEND, 0, -1, nullptr},
    {1, ANY, ANY, FIGHT_INPUT_ANIMEND, 0, -1, nullptr},
    {2, ANY, ANY, FIGHT_INPUT_ANIMEND, 0, -1, nullptr},
    {3, ANY, ANY, FIGHT_INPUT_ANIMEND, 0, -1, nullptr},
    {4, ANY, ANY, FIGHT_INPUT_ANIMEND, 0, -1, nullptr},
    {5, ANY, ANY, FIGHT_INPUT_ANIMEND, 0, -1, nullptr},
    {6, ANY, ANY, FIGHT_INPUT_ANIMEND, 0, -1, nullptr},
    {7, ANY, ANY, FIGHT_INPUT_ANIMEND, 0, -1, nullptr},
    {8, ANY, ANY, FIGHT_INPUT_ANIMEND, 0, -1, nullptr},
    {9, ANY, ANY, FIGHT_INPUT_ANIMEND, 0, -1, nullptr},
    {10, ANY, ANY, FIGHT_INPUT_ANIMEND, 0, -1, nullptr},
    {11, ANY, ANY, FIGHT_INPUT_ANIMEND, 0, -1, nullptr},
    {12, ANY, ANY, FIGHT_INPUT_ANIMEND, 0, -1, nullptr},
    {13, ANY, ANY, FIGHT_INPUT_ANIMEND, 0, -1, nullptr},
};
// Pins the table at 20 button rows and 14 end rows, so a row added or dropped has to be
// acknowledged here.
static_assert(sizeof(kInputs) / sizeof(kInputs[0]) == 34);

// Both bounds are inclusive, and ANY in first alone opens the whole range.
bool FrameIn(const InputRow& r, std::int32_t frame) {
    return r.first == ANY || (frame >= r.first && frame <= r.last);
}
// An end row looks at the flag alone, whatever button comes with it. A button row ignores the
// flag, so button 1 matches with or without it.
bool InputMatches(const InputRow& r, std::int32_t input) {
    if (r.input == FIGHT_INPUT_ANIMEND)
        return (input & FIGHT_INPUT_ANIMEND) != 0;
    return (input & ~FIGHT_INPUT_ANIMEND) == r.input;
}

// Every function here goes through this one record, so only one fight can exist at a time.
FightRecord& R() {
    return RULES().fight;
}

std::int32_t NowTime() {
    return g_ZRVTimer.m_sim.GetRaw();
}
// Whole ticks, for the fight's start, end and time limit. Request times use the raw units of
// NowTime, so the two must not be compared with each other.
std::int32_t NowTick() {
    return g_ZRVTimer.m_sim.GetRaw() / CGameTimer::kUnitsPerTick;
}

// The fighter's current animation as the animation code keeps it on his
// actor; none reads as frame 0 of length 0.
float FighterFrame(std::int32_t handle) {
    const CAIObject* a = AIOBJ_Get(handle);
    return a && a->anim.playing ? a->anim.frame : 0.0f;
}
float FighterLength(std::int32_t handle) {
    const CAIObject* a = AIOBJ_Get(handle);
    return a && a->anim.playing ? a->anim.endframe : 0.0f;
}
// No animation counts as at its end.
bool NearEnd(std::int32_t handle, float time) {
    return ANIMTIME_IsNearEnd(FighterFrame(handle), FighterLength(handle), time);
}

// Has two users: it keeps goalies out in FIGHT_Start and turns on the extra penalties in
// FIGHT_AssessPenalties, so a change here moves both.
bool GoalieFightsForbidden() {
    const std::uint8_t type = g_GameData.gameType;
    return (type >= 2 && type <= 5) || GAMEOPT_GetRefType() == 1;
}

// Fight penalties bypass the referee's call gates (a second call by chance,
// the forced split of kind 39): they go straight to the rules.
void Signal(std::int32_t handle, std::int32_t kind, std::int32_t flags) {
    RULES_SignalInfraction(SKATER_Get(handle), kind, flags);
}
void FoulPair(std::int32_t a, std::int32_t b) {
    SITUATION_SetFoulPair(a, b);
}

// Leaves promptsound set, so a prompt that lapses and returns stays silent until the record is
// next zeroed.
void ClearRequests() {
    FightRecord& f = R();
    f.requested = 0;
    f.fighter[0].requesttime = f.fighter[1].requesttime = 0;
}

void StoreRequest(std::int32_t team) {
    FightRecord& f = R();
    // Computer sides ask again on each check. Keeping the first time preserves who asked first,
    // which FIGHT_Start uses to pick the instigator.
    if (f.requested & (1u << team))
        return;
    // Bit 0 stands for team 0 and bit 1 for team 1, so 3 means both have agreed.
    f.requested = static_cast<std::uint8_t>(f.requested | (1u << team));
    f.fighter[team].requesttime = NowTime();
}

// The team's toughest skater of its on-ice line, -1 when none rates above 50.
std::int32_t Candidate(std::int32_t team) {
    const Coach* c = COACH_Get(team);
    std::int32_t best = -1, bestrating = 50;
    for (int pos = 0; pos < 7; ++pos) {
        const std::int32_t h = c->line[pos + 2]; // line positions start at word 2
        const Skater* s = SKATER_Get(h);
        if (!s || SKATER_IsGoalie(h))
            continue;
        // Strictly greater: a rating of 50 does not qualify, and of two equal ratings the earlier
        // line position wins.
        if (s->current[13] > bestrating) {
            bestrating = s->current[13];
            best = h;
        }
    }
    return best;
}

int AttackDirection(std::int32_t team) {
    return team != MATCH().endsflag ? 1 : 0;
}

void InitFighter(std::int32_t index, std::int32_t actor, bool instigator) {
    FighterRecord& r = R().fighter[index];
    // Saved across the memset, which clears the rest of the record, including fightstate, input
    // and guard left from before.
    const std::int32_t requesttime = r.requesttime;
    std::memset(&r, 0, sizeof r);
    r.requesttime = requesttime;
    r.actor = actor;
    // An index into the fighter array, not an actor handle.
    r.opponent = 1 - index;
    r.health = 100;
    const Skater* s = SKATER_Get(actor);
    // Scales the rating by 0.12 and drops the fraction: 80 gives 9.6, stored as 9.
    // FIGHT_CalcDamage takes this as the base of a blow.
    r.skill =
        static_cast<std::uint8_t>(static_cast<std::int32_t>((s ? s->current[15] : 0) * 0.12f));
    r.instigator = instigator ? 1 : 0;
}

// Moves a value lying inside the band from -limit to limit out to its edge and leaves others
// alone. With limit 825, 300 becomes 825, -300 becomes -825 and 840 stays. Values from just above
// -0.1 go to the positive edge, so 0 has a definite side.
float PushOut(float v, float limit) {
    if (v < 0 ? -v < limit : v < limit)
        return v > -0.1f ? limit : -limit;
    return v;
}
float Clamp(float v, float lo, float hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

void PlaceFighters() {
    FightRecord& f = R();
    Skater* a = SKATER_Get(f.fighter[0].actor);
    Skater* b = SKATER_Get(f.fighter[1].actor);
    if (!a || !b)
        return;
    float x = (a->position[0] + b->position[0]) * 0.5f;
    float z = (a->position[2] + b->position[2]) * 0.5f;
    // Clamping first and pushing out second leaves x between 825 and 850 on one side or the other.
    // The next line does the same for z with 2875 and 2900.
    x = PushOut(Clamp(x, -850, 850), 825);
    z = PushOut(Clamp(z, -2900, 2900), 2875);
    f.spotx = x;
    f.spotz = z;
    // A second z, 2000 back towards the middle: 2875 gives 875, and -2875 gives -875.
    f.spotz2 = z > 0 ? z - 2000 : z + 2000;
    f.heading[0] = 0;
    f.heading[1] = CAngle::FromDegrees(180).value;
    // Whoever already has the larger z keeps that side, so the two do not swap places. With z at
    // 2875 they stand at 2984 and 2766, the first heading 180 degrees and the second 0.
    const bool zeroahead = a->position[2] > b->position[2];
    FighterRecord& r0 = f.fighter[0];
    FighterRecord& r1 = f.fighter[1];
    r0.x = r1.x = x;
    r0.z = zeroahead ? z + 109 : z - 109;
    r1.z = zeroahead ? z - 109 : z + 109;
    r0.heading = zeroahead ? f.heading[1] : f.heading[0];
    r1.heading = zeroahead ? f.heading[0] : f.heading[1];
}

// Puts both fighters back on the places PlaceFighters chose, on each MoveStep. While the fight
// runs, the record's x, z and heading decide, so moving a fighter means changing them there.
void KeepOnSpot() {
    for (const FighterRecord& r : R().fighter) {
        Skater* s = SKATER_Get(r.actor);
        if (!s)
            continue;
        AI_PlaceActor(r.actor, r.x, r.z, r.heading, s->speed);
    }
}

std::int32_t Actor(std::int32_t index) {
    return R().fighter[index & 1].actor;
}

void Hit(std::int32_t target, const FightEvent& e) {
    FightRecord& f = R();
    FighterRecord& victim = f.fighter[target];
    const FighterRecord& attacker = f.fighter[1 - target];
    if (e.strength == 10000) {
        victim.health = 0;
        return;
    }
    // Rolled before the health test below, so the random draws are the same whether or not the
    // victim is already down.
    const std::int32_t damage = FIGHT_CalcDamage(attacker.skill, e.strength, e.spread, e.critical);
    if (victim.health == 0)
        return; // knocked down already: a later blow does not bring him back
    // An ordinary blow stops at 1: health 12 less damage 12 gives 1, not 0. The fight is therefore
    // decided only by a knock-down move's 10000 hit.
    victim.health = static_cast<std::uint8_t>(victim.health > damage ? victim.health - damage : 1);
}

void RunEvents(std::int32_t frame) {
    FightRecord& f = R();
    const EventList& list = kMoves[f.move].events;
    for (int i = 0; i < list.count; ++i) {
        const FightEvent& e = list.events[i];
        if (e.frame != frame)
            continue;
        // Turns the event's mover or other into a fighter index: with fighter 1 moving, target 1
        // is fighter 0.
        const std::int32_t target = e.target == 0 ? f.moveside : 1 - f.moveside;
        const std::int32_t handle = Actor(target);
        switch (e.kind) {
        case EV_VOICE:
            CUE_Post(CueVoice{handle, 2});
            break;
        case EV_HIT:
            Hit(target, e);
            break;
        case EV_CONTACT:
            CUE_Post(CueContact{handle});
            break;
        case EV_HELMET: {
            const std::uint8_t type = g_GameData.gameType;
            if (f.fighter[target].health < 50 && !SKATER_IsGoalie(handle) &&
                !(type >= 3 && type <= 5))
                CUE_Post(CueHelmetOff{handle});
            break;
        }
        case EV_CROWD:
            if (f.state == FIGHT_STATE_FIGHTING)
                CUE_Post(CueSound{kSoundKnockdownCrowd, 0, {-1, -1, -1, -1}});
            break;
        }
    }
}

// Lets FIGHT_StartMove weigh a move's blow before the move begins. Null means the move has no hit.
const FightEvent* FirstHit(std::int32_t move) {
    const EventList& list = kMoves[move].events;
    for (int i = 0; i < list.count; ++i)
        if (list.events[i].kind == EV_HIT)
            return &list.events[i];
    return nullptr;
}

const InputRow* MatchRow(const FighterRecord& r, std::int32_t frame, std::int32_t input) {
    for (const InputRow& row : kInputs)
        if (row.state == r.fightstate && FrameIn(row, frame) && InputMatches(row, input))
            return &row;
    return nullptr;
}

// One step of the exchange: hold the places, run the events of the current frame, start a due
// queued move, then match fresh inputs. Events come first so that a blow due on this frame still
// lands before a new move replaces the one that carries it.
void MoveStep() {
    FightRecord& f = R();
    KeepOnSpot();
    const std::int32_t frame0 = static_cast<std::int32_t>(FighterFrame(Actor(0)));
    // Runs the events once per frame even if several ticks see the same one. FIGHT_StartMove
    // resets eventframe to -1, so events on frame 0 of a new move also fire.
    if (frame0 != f.eventframe) {
        f.eventframe = frame0;
        RunEvents(frame0);
    }
    if (f.queuedmove >= 0 &&
        static_cast<std::int32_t>(FighterFrame(Actor(f.queuedowner))) >= f.queuedframe)
        FIGHT_StartMove(f.queuedowner, f.queuedmove);
    // Fighter 0 goes first and his move changes both states. If both press 1 in state 0, he starts
    // move 1, fighter 1 lands in state 8, and his input 1 finds no row there.
    for (std::int32_t i = 0; i < 2; ++i) {
        FighterRecord& r = f.fighter[i];
        const std::int32_t frame = static_cast<std::int32_t>(FighterFrame(r.actor));
        const InputRow* row = r.input ? MatchRow(r, frame, r.input) : nullptr;
        if (!row)
            continue;
        // A row's -1 is never above the frame, so it starts at once. State 8 with input 3 on frame
        // 2 waits instead: move 19 is queued for frame 5.
        if (row->at > frame) {
            // There is a single queue slot for both fighters, so a later match replaces what was
            // waiting.
            f.queuedmove = row->move;
            f.queuedowner = i;
            f.queuedframe = row->at;
        } else {
            FIGHT_StartMove(i, row->move);
        }
    }
    // Inputs last one step. Clearing inputset is what lets GiveInputs tell next time whether a
    // human input has arrived since.
    for (FighterRecord& r : f.fighter) {
        r.input = 0;
        r.inputset = 0;
    }
}

bool HumanFighter(const FighterRecord& r) {
    const Skater* s = SKATER_Get(r.actor);
    return s && s->controllerslot >= 0;
}

// Must run before MoveStep, which consumes the inputs. Computer fighters choose here, while a
// human's input, if set, is left as it is.
void GiveInputs() {
    FightRecord& f = R();
    for (std::int32_t i = 0; i < 2; ++i) {
        FighterRecord& r = f.fighter[i];
        if (!HumanFighter(r))
            FIGHT_SetInput(r.actor, FIGHT_AIChooseInput(i));
        else if (!r.inputset)
            FIGHT_SetInput(r.actor, 0); // no button: still watch for the animation's end
    }
}

// Results are 1 for the time limit, 2 when fighter 1 is down and 3 when fighter 0 is down.
void Finish(std::uint8_t result) {
    FightRecord& f = R();
    f.result = result;
}

void RaiseResult() {
    const FightRecord& f = R();
    FightResultRecord r{};
    for (int i = 0; i < 2; ++i) {
        const Skater* s = SKATER_Get(f.fighter[i].actor);
        r.human[i] = CTRL_SideHasController(i) ? 1 : 0;
        r.instigator[i] = f.fighter[i].instigator;
        r.handle[i] = f.fighter[i].actor;
        r.fightcount[i] = s ? s->fightcount : 0;
    }
    r.result = f.result;
    // The unsigned bytes are promoted to int before the subtraction, so 1 against 100 gives -99
    // and the absolute value 99.
    const std::int32_t d = f.fighter[0].health - f.fighter[1].health;
    r.healthdiff = d < 0 ? -d : d;
    ZRVBC_DispatchPayload(EV_FIGHT_RESULT, &r);
}

void WriteOutcomes() {
    const FightRecord& f = R();
    for (int i = 0; i < 2; ++i) {
        Skater* s = SKATER_Get(f.fighter[i].actor);
        if (!s)
            continue;
        // The time limit writes 4 to both. Otherwise the loser gets 2 and the winner 8: with
        // result 3 and fighter 0, both comparisons are true and he gets 2.
        if (f.result == 1)
            s->fightoutcome = 4;
        else
            s->fightoutcome = (f.result == 3) == (i == 0) ? 2 : 8;
    }
}

void EnterFighting() {
    FightRecord& f = R();
    f.state = FIGHT_STATE_FIGHTING;
    AI_OthersLeaveAction();
    f.move = 0;
    f.moveside = 0;
    // -1 marks the queue as empty. MoveStep tests this before it looks at the owner or the frame.
    f.queuedmove = -1;
    f.queuedowner = 0;
    f.queuedframe = 999;
    f.eventframe = -1;
    for (const FighterRecord& r : f.fighter)
        CUE_Post(CueFightRender{r.actor, 1});
    CUE_Post(CueChannelMessage{19, 39});
    CUE_Post(CueChannelMessage{18, 39});
    CTRLASSIGN_Update();
    f.starttick = NowTick();
    for (const FighterRecord& r : f.fighter)
        if (SKATER_IsGoalie(r.actor))
            CUE_Post(CueGoalieFightSwitch{r.actor});
    CUE_Post(CueHideOverlays{});
    // Counted at the start, so the fightcount test in FIGHT_AssessPenalties already includes this
    // fight.
    for (const FighterRecord& r : f.fighter)
        if (Skater* s = SKATER_Get(r.actor))
            ++s->fightcount;
    CUE_Post(CueFightAudio{1});
}

void Fighting() {
    FightRecord& f = R();
    CUE_Post(CueSoundEvent{kSoundEventFightCrowd, -1, -1, -1});
    GiveInputs();
    MoveStep();
    // Tested before health, so a knock-out on the very tick the limit runs out still ends with
    // result 1.
    if (NowTick() - f.starttick >= FIGHT_TIMELIMIT) {
        Finish(1);
        f.state = FIGHT_STATE_END;
    } else if (f.fighter[0].health < 1 || f.fighter[1].health < 1) {
        Finish(f.fighter[0].health < 1 ? 3 : 2);
        // A knock-down waits in this state for the loser's animation to finish, while the time
        // limit goes straight to the end state.
        f.state = FIGHT_STATE_DOWN;
        f.endtick = NowTick();
    }
}

void End() {
    FightRecord& f = R();
    CUE_Post(CueFightAudio{0});
    // FIGHT_Update has no case for this state, so End runs once. The record stays filled until
    // release.
    f.state = FIGHT_STATE_ENDED;
    FIGHT_AssessPenalties();
    CUE_Post(CueCamera{CameraCall::GameplayCoverage});
    RaiseResult();
    WriteOutcomes();
    GAMEFLOW_EndFight();
    for (const FighterRecord& r : f.fighter) {
        FIGHT_RestoreFighter(r.actor);
        CUE_Post(CueFightRender{r.actor, 0});
    }
    CTRLASSIGN_Update();
}
} // namespace

// Also resets the count of fights, which FIGHT_Destroy leaves alone.
void FIGHT_Create() {
    std::memset(&R(), 0, sizeof(FightRecord));
    FIGHT_ResetCount();
}
void FIGHT_Destroy() {
    std::memset(&R(), 0, sizeof(FightRecord));
}
FightRecord& FIGHT_Record() {
    return R();
}

std::int32_t FIGHT_Threshold() {
    return GAMEOPT_GetFrequencyThreshold();
}

void FIGHT_CheckStart() {
    // The count rises in FIGHT_AssessPenalties, when a fight has been settled, not when it is
    // offered.
    if (FIGHT_GetCount() >= FIGHT_MAXPERGAME)
        return;
    const std::int32_t threshold = FIGHT_Threshold();
    // Checked on each update while no fight exists, so an agreement already given lapses as soon
    // as either side's tension drops or play stops.
    if (TENSION_Get(0) < threshold || TENSION_Get(1) < threshold || !GAME_IsPlayLive()) {
        ClearRequests();
        return;
    }
    const std::int32_t candidate[2] = {Candidate(0), Candidate(1)};
    if (candidate[0] < 0 || candidate[1] < 0) {
        ClearRequests();
        return;
    }
    FightRecord& f = R();
    for (std::int32_t team = 0; team < 2; ++team) {
        GAME_SetFightHandle(team, candidate[team]);
        // A side without a controller agrees at once. With no controllers on either side the fight
        // starts on this same call.
        if (!CTRL_SideHasController(team))
            StoreRequest(team);
        const bool accepted = (f.requested & (1u << team)) != 0;
        CUE_Post(CueFightPrompt{team, candidate[team], accepted ? 1 : 0});
        if (!accepted && !f.promptsound) {
            f.promptsound = 1;
            CUE_Post(CueSound{kSoundFightPrompt, 0, {-1, -1, -1, -1}});
        }
    }
    if (f.requested == 3)
        FIGHT_Start();
}

void FIGHT_Accept(std::int32_t team) {
    if ((team == 0 || team == 1) && R().state == FIGHT_STATE_NONE)
        StoreRequest(team);
}

void FIGHT_Start() {
    FightRecord& f = R();
    const AITuning& t = AI_GetTuning();
    std::int32_t fighter[2] = {GAME_GetFightHandle(0), GAME_GetFightHandle(1)};
    // A goalie fight needs the chance to come up and both goalies to pass the test below.
    // Otherwise the two skaters picked earlier stay.
    const bool goalies = AIUTIL_Random(100) < t.goaliefightchance && !GoalieFightsForbidden();
    if (goalies) {
        const std::int32_t g0 = COACH_GoalieInNetHandle(COACH_Get(0)),
                           g1 = COACH_GoalieInNetHandle(COACH_Get(1));
        const Skater* s0 = SKATER_Get(g0);
        const Skater* s1 = SKATER_Get(g1);
        if (s0 && s1 && s0->faceoffrole < 2 && s1->faceoffrole < 2) {
            fighter[0] = g0;
            fighter[1] = g1;
        }
    }
    // The fighter of the side that did not start it is named instigator when
    // the first side's carrier was closing on the net.
    const std::int32_t first = f.fighter[0].requesttime <= f.fighter[1].requesttime ? 0 : 1;
    bool instigator[2] = {false, false};
    const Skater* carrier = SKATER_Get(g_PuckPossession.carrier);
    // Names an instigator only if the carrier is a skater of the side that asked first. Equal
    // request times count as team 0 first.
    if (carrier && !SKATER_IsGoalie(carrier->handle) && carrier->team == first) {
        const float netz = AttackDirection(first) ? t.goallinez : -t.goallinez;
        const float dx = carrier->position[0], dz = carrier->position[2] - netz;
        // The limit is 4320 squared, so the distance is compared without taking a root.
        if (dx * dx + dz * dz < 18662400.0f &&
            g_PuckPossession.frameswithpuck > t.instigatorticks &&
            AIUTIL_Random(100) < t.instigatorchance)
            instigator[1 - first] = true;
    }
    // Stores the handles again because goalies may have replaced the candidates. The lock and hand
    // set here are undone by FIGHT_RestoreFighter.
    for (std::int32_t i = 0; i < 2; ++i) {
        InitFighter(i, fighter[i], instigator[i]);
        GAME_SetFightHandle(i, fighter[i]);
        CTRLASSIGN_ReleasePlayer(fighter[i]);
        if (Skater* s = SKATER_Get(fighter[i])) {
            s->fightlock = 1;
            s->hand = 1;
        }
        AI_FightLock(fighter[i], true);
    }
    f.state = FIGHT_STATE_START;
    // Needs the actors that InitFighter has just written, so it cannot move above the loop.
    PlaceFighters();
    ZRVBC_BroadcastEvent(EV_FIGHT_PAIR, fighter[0], fighter[1], FIGHT_GetCount());
}

// Only a started fight is set up: a fight state entered without one (state 0)
// would otherwise fight with the empty record's actors.
void FIGHT_SetUp() {
    if (R().state == FIGHT_STATE_START || R().state == FIGHT_STATE_WAIT)
        R().state = FIGHT_STATE_SETUP;
}

void FIGHT_SetState(std::int32_t state) {
    FightRecord& f = R();
    f.state = static_cast<std::uint8_t>(state);
    // The players are released here while their handles are still known, because the next
    // FIGHT_Update zeroes the record.
    if (state == FIGHT_STATE_RELEASE)
        for (const FighterRecord& r : f.fighter)
            FIGHT_RestoreFighter(r.actor);
}

std::int32_t FIGHT_GetState() {
    return R().state;
}
std::int32_t FIGHT_ResultCode() {
    return R().result;
}

FighterRecord* FIGHT_GetFighterRecord(std::int32_t team) {
    return team == 0 || team == 1 ? &R().fighter[team] : nullptr;
}
FighterRecord* FIGHT_GetFighterRecordOf(std::int32_t actor) {
    // A zeroed record holds actor 0 twice, so without the state test handle 0 would be taken for a
    // fighter.
    if (R().state == FIGHT_STATE_NONE || actor < 0)
        return nullptr;
    for (FighterRecord& r : R().fighter)
        if (r.actor == actor)
            return &r;
    return nullptr;
}

std::int32_t FIGHT_GetFighter(std::int32_t team) {
    if (R().state == FIGHT_STATE_NONE || (team != 0 && team != 1))
        return -1;
    return R().fighter[team].actor;
}

// The two outputs are written only when it returns true. With no fight, or no instigator, they
// keep the caller's values.
bool FIGHT_GetInstigation(std::int32_t* instigator, std::int32_t* opponent) {
    const FightRecord& f = R();
    if (f.state == FIGHT_STATE_NONE)
        return false;
    for (int i = 0; i < 2; ++i) {
        if (f.fighter[i].instigator) {
            *instigator = f.fighter[i].actor;
            *opponent = f.fighter[1 - i].actor;
            return true;
        }
    }
    return false;
}

// Undoes the locks of FIGHT_Start and takes the hand back from the roster value. It runs from End
// and again on release, with the same values each time.
void FIGHT_RestoreFighter(std::int32_t handle) {
    Skater* s = SKATER_Get(handle);
    if (!s)
        return;
    s->fightlock = 0;
    s->hand = s->rostershootingside;
    AI_FightLock(handle, false);
}

void FIGHT_Update() {
    FightRecord& f = R();
    switch (f.state) {
    case FIGHT_STATE_NONE:
        FIGHT_CheckStart();
        break;
    case FIGHT_STATE_START:
        // Waiting has no case of its own: the state stays there until FIGHT_SetUp or
        // FIGHT_SetState changes it.
        f.state = FIGHT_STATE_WAIT;
        RULES_CallStoppage(nullptr, RULE_FIGHT_OVER);
        ZRVBC_BroadcastEvent(EV_FIGHT_STARTED);
        break;
    case FIGHT_STATE_SETUP:
        EnterFighting();
        break;
    case FIGHT_STATE_FIGHTING:
        Fighting();
        break;
    case FIGHT_STATE_DOWN: {
        const std::int32_t loser = f.result == 3 ? f.fighter[0].actor : f.fighter[1].actor;
        if (NearEnd(loser, 1.0f))
            f.state = FIGHT_STATE_END;
        break;
    }
    case FIGHT_STATE_END:
        End();
        break;
    case FIGHT_STATE_RELEASE:
        // Zeroing also returns the state to none, so the next update looks for a new fight. The
        // early return skips the fighter updates below, whose handles are gone.
        std::memset(&f, 0, sizeof f);
        GAME_SetFightHandle(0, -1);
        GAME_SetFightHandle(1, -1);
        return;
    default:
        break;
    }
    // Relies on the numeric order of the states: one added between start and ended is included
    // here.
    if (f.state >= FIGHT_STATE_START && f.state <= FIGHT_STATE_ENDED)
        for (const FighterRecord& r : f.fighter)
            AI_FightUpdate(r.actor);
}

// Base plus a random spread, in whole numbers. Skill 9 with strength 100 and spread 25 gives base
// 9 and range 2. A critical blow with spread 45 has range 4, and when the 90 in 1000 chance comes
// up the range becomes 12 and 15 is added.
std::int32_t FIGHT_CalcDamage(std::int32_t skill, std::int32_t strength, std::int32_t spread,
                              bool critical) {
    const std::int32_t base = skill * strength / 100;
    std::int32_t range = base * spread / 100;
    std::int32_t bonus = 0;
    if (critical && AIUTIL_Random(1000) < 90) {
        range *= 3;
        bonus = 15;
    }
    // The mask keeps the low seven bits, so a result above 127 wraps rather than stopping there.
    return (AIUTIL_Random(range) + base + bonus) & 0x7F;
}

void FIGHT_RealignCallback(CAIObject* actor) {
    AIMOTION_AnimDriven(actor);
}

void FIGHT_StartMove(std::int32_t mover, std::int32_t move) {
    FightRecord& f = R();
    if (move < 0 || move >= 25)
        return;
    mover &= 1;
    const std::int32_t other = 1 - mover;
    if (const FightEvent* hit = FirstHit(move)) {
        const std::int32_t target = hit->target == 0 ? mover : other;
        // A trial roll that only decides whether the move becomes a knock-down. Hit rolls again on
        // the event's frame, so the damage finally taken can differ.
        const std::int32_t damage =
            hit->strength == 10000 ? 0
                                   : FIGHT_CalcDamage(f.fighter[1 - target].skill, hit->strength,
                                                      hit->spread, hit->critical);
        if (damage >= f.fighter[other].health)
            move = CounterRemap(move);
    }
    // Read after the remap, so a knock-down leaves its own states, such as 14 and 15 for move 23.
    f.fighter[mover].fightstate = kStatePairs[move][0];
    f.fighter[other].fightstate = kStatePairs[move][1];
    // Kept before f.move is overwritten below, because the start frame and blend depend on which
    // move came before.
    const std::int32_t previous = f.move;
    std::int32_t start = 0, blend = kMoves[move].blend;
    if (move == 0) {
        if (previous == 0)
            blend = 10;
        else
            start = 15;
    } else if ((move == 1 || move == 6) && previous == move) {
        // A repeated blow skips its first two frames. Starts must stay below the move's hit frame,
        // 8 or 7 here, or the blow would not land.
        start = 2;
    } else if ((move == 14 && previous == 6) || (move == 19 && previous == 1)) {
        start = 5;
    } else if ((move == 6 && previous == 1) || (move == 1 && previous == 6)) {
        blend = 4;
        start = 2;
    }
    // Each fighter gets his half of the pair, chosen by role, while the realign callback goes by
    // record index: fighter 1 gets it whether he is the mover or not.
    for (std::int32_t i = 0; i < 2; ++i) {
        const std::int32_t who = i == 0 ? mover : other;
        if (CAIObject* actor = AIOBJ_Get(f.fighter[who].actor))
            actor->PlayAnim(kMoves[move].anim[i], 1, 1.0f, static_cast<float>(start),
                            static_cast<float>(blend), nullptr,
                            who == 1 ? FIGHT_RealignCallback : nullptr);
    }
    f.move = move;
    f.moveside = mover;
    f.queuedmove = -1;
    f.queuedframe = 999;
    f.eventframe = -1;
    // The flag belonged to the replaced animation. If it stayed, the second fighter in MoveStep's
    // loop could match an end row in his new state and cut the new move off with move 0.
    for (FighterRecord& r : f.fighter)
        r.input &= ~FIGHT_INPUT_ANIMEND;
}

std::int32_t FIGHT_AIChooseInput(std::int32_t fighter) {
    const FightRecord& f = R();
    if (f.state != FIGHT_STATE_FIGHTING || AI_IsFightBlocked())
        return 0;
    const FighterRecord& r = f.fighter[fighter & 1];
    const std::int32_t frame = static_cast<std::int32_t>(FighterFrame(r.actor));
    // Each open row makes its own draw, and the first chooser to accept wins, so earlier rows get
    // the first chance. End rows have no chooser and are passed over, since FIGHT_SetInput adds
    // that flag.
    for (const InputRow& row : kInputs) {
        if (row.state != r.fightstate || !FrameIn(row, frame) || !row.chooser)
            continue;
        if (const std::int32_t input = row.chooser(r, row.input, row.state != 0))
            return input;
    }
    return 0;
}

// Stores one input for the next MoveStep and adds the end flag when the animation is running out.
// An actor outside the fight is ignored.
void FIGHT_SetInput(std::int32_t actor, std::int32_t input) {
    FighterRecord* r = FIGHT_GetFighterRecordOf(actor);
    if (!r)
        return;
    const FightRecord& f = R();
    float b = 3.0f;
    if (f.move == 0) {
        b = 10.0f;
    } else {
        // The end is announced early enough for the next move to blend in: in state 1 the end row
        // leads to move 0, whose blend is 7, so the flag comes with 7 frames left. Without a row
        // the 3 above stands.
        const std::int32_t frame = static_cast<std::int32_t>(FighterFrame(actor));
        if (const InputRow* row = MatchRow(*r, frame, FIGHT_INPUT_ANIMEND))
            b = static_cast<float>(kMoves[row->move].blend);
    }
    if (NearEnd(actor, b))
        input |= FIGHT_INPUT_ANIMEND;
    // Counts calls, not time. After a punch with punchguard at 5, further punches are turned into
    // no input on the next five calls and accepted again on the sixth.
    if (r->guard > 0) {
        --r->guard;
        if ((input == 1 || input == 2) && (r->lastpunch == 1 || r->lastpunch == 2))
            input = 0;
    }
    if (input == 1 || input == 2) {
        r->guard = AI_GetTuning().punchguard;
        r->lastpunch = input;
    }
    r->input = input;
    r->inputset = 1;
}

void FIGHT_AssessPenalties() {
    FightRecord& f = R();
    // Counting the fight and resetting both tensions comes first, so the next offer has to wait
    // for tension to build up again.
    FIGHT_IncCount();
    TENSION_Reset(0);
    TENSION_Reset(1);
    const bool strict = GoalieFightsForbidden();
    for (std::int32_t i = 0; i < 2; ++i) {
        const FighterRecord& r = f.fighter[i];
        const Skater* s = SKATER_Get(r.actor);
        if (!s)
            continue;
        const std::int32_t other = f.fighter[1 - i].actor;
        // Tested before this loop signals anything for this fighter, so these penalties do not
        // count against him.
        if (r.instigator && s->penaltycount == 0) {
            const bool flagged =
                !SKATER_IsGoalie(r.actor) &&
                (g_GameData.playerStats[s->team & 1][r.actor % AI_SKATERS_PER_TEAM].flags &
                 0x80000000u) != 0;
            // 18 is 2 with 16 added, the same 16 that the stricter calls below pass.
            Signal(r.actor, 39, flagged ? 18 : 2);
            if (flagged)
                FoulPair(r.actor, other);
        }
        if (strict) {
            Signal(r.actor, 38, 16);
            FoulPair(r.actor, other);
        }
        // True from the third fight on. The calls add up: a third fight under the strict rule
        // signals kind 38 three times, with 16, 16 and 8.
        if (s->fightcount > 2)
            Signal(r.actor, 38, 16);
        Signal(r.actor, 38, 8);
    }
}

// Length 100 at frame 93 is near its end for a time of 7 but not for 6. A length of 0 always is.
bool ANIMTIME_IsNearEnd(float frame, float length, float time) {
    return length <= 0 || length - frame <= time;
}

// From (0, 0) to (0, 200) with value 50, mode 1 reads a percentage and gives z 100, mode 2
// measures back from b and gives 150, and other modes measure from a and give 50. The value is not
// limited to the segment.
FightPoint FIGHT_PointOnSegment(FightPoint a, FightPoint b, float value, int mode) {
    const float dx = b.x - a.x, dz = b.z - a.z;
    if (mode == 1)
        return {a.x + dx * value / 100.0f, a.z + dz * value / 100.0f};
    const float len2 = dx * dx + dz * dz;
    // A segment without length has no direction, so this comes before the division and returns the
    // end the mode measures from.
    if (len2 <= 0)
        return mode == 2 ? b : a;
    // The square root of the platform math module keeps both machines equal.
    const float len = MATH_sqrt(len2);
    const float ux = dx / len, uz = dz / len;
    if (mode == 2)
        return {b.x - ux * value, b.z - uz * value};
    return {a.x + ux * value, a.z + uz * value};
}

// Negates exactly one of the two values: the second when side and flag are both 1 or both
// something else, otherwise the first.
void RINK_FlipForSide(float& first, float& second, int side, int flag) {
    if ((side == 1) == (flag == 1))
        second = -second;
    else
        first = -first;
}

// An unknown player counts as direction 0, so side 1 then flips the first value and other sides
// the second.
void RINK_FlipForTeam(std::int32_t player, float& first, float& second, int side) {
    const Skater* s = SKATER_Get(player);
    RINK_FlipForSide(first, second, side, s ? s->attackdirection : 0);
}

void RINK_MirrorForSide(float& value) {
    value = -value;
}

// The move callbacks' names for the whole-state walk.
namespace {
AIMOVE_NAMED(FIGHT_RealignCallback);
} // namespace
