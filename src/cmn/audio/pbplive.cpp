// The play-by-play of live play: passes, shots, saves, loose pucks, checks,
// line changes and the clock. Each handler reads its event and the match and
// decides with cool-downs whether to queue a line.
#include "cmn/audio/pbphandlers.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/shotrecord.h"
#include "cmn/ai/events/shotevent.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/faceoff.h"
#include "cmn/ai/match/penalty.h"
#include "cmn/ai/match/secondevents.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/team/offence/cpass.h"
#include "cmn/audio/audiomgr.h"
#include "cmn/audio/commentary.h"
#include "cmn/audio/commentzone.h"
#include "cmn/audio/crowdamb.h"
#include "cmn/audio/matchcues.h"
#include "cmn/audio/pbpmemory.h"
#include "cmn/audio/soundevent.h"
#include "cmn/audio/streamchan.h"
#include "cmn/gameinterface/gamedata.h"
#include "lib/platform/math/random.h"

#include <cmath>
#include <cstdlib>

using namespace pbp;

namespace {

constexpr std::int32_t kBlue = std::int32_t(RINK_BLUELINE);

// Handles outside 0..39, such as -1 for nobody or the 255 a save can carry, give a null pointer
// here and do not reach the lookup, so callers test the result.
const Skater* player(std::int32_t handle) {
    return handle >= 0 && handle < 40 ? SKATER_Get(handle) : nullptr;
}

// A handle without a control record yields 0, so each bit test on the result simply fails.
// actionCode and sideFlag fall back the same way.
std::uint32_t actionFlags(std::int32_t handle) {
    const SAIControl* c = handle >= 0 && handle < 40 ? AI_GetControlRecord(handle) : nullptr;
    return c ? c->flags : 0;
}

std::int32_t actionCode(std::int32_t handle) {
    const SAIControl* c = handle >= 0 && handle < 40 ? AI_GetControlRecord(handle) : nullptr;
    return c ? c->actionKind : 0;
}

std::uint8_t sideFlag(std::int32_t handle) {
    const tCanSkate* a = handle >= 0 && handle < 40 ? AI_GetSkating(handle) : nullptr;
    return a ? a->attacksPositive : 0;
}

std::int32_t puckState() {
    const tPuck* p = PUCK_Get();
    return p ? p->state : 0;
}

float puckSpeed() {
    const tPuck* p = PUCK_Get();
    return p ? p->speed : 0;
}

std::int32_t ctx() {
    return PBP_GetPlayContext();
}

std::int32_t id(std::int32_t handle) {
    return PBP_GetHandleSpeechId(handle);
}

std::int32_t teamId(std::int32_t handle) {
    return PBP_GetTeamSpeechId(TeamOf(handle));
}

// The period-length code of the match option word.
std::int32_t periodLengthCode() {
    // Takes bits 2 to 5 of the option word as a number from 0 to 15: a word of 0x28 gives 10. The
    // clock and power-play handlers compare it with 10 and 7 to drop late marks in short periods.
    return std::int32_t((g_GameData.optionWord >> 2) & 15);
}

// The goalie code of a focus team: its goalie in net's story state, which
// the storyteller keeps; none is kept yet, so the code is 0.
std::int32_t goalieCode(int focus, std::int32_t* goalie) {
    // The goalie's id goes out through the pointer, -1 when the team has no goalie in net, while
    // the returned code stays 0.
    const Coach* c = COACH_Get(focus);
    *goalie = c && c->goalieInNet ? PBP_GetHandleSpeechId(c->goalieInNet->handle) : -1;
    return 0;
}

} // namespace

PassPlayCodes PBP_ClassifyPassPlay(std::int32_t first, std::int32_t second, std::int32_t style) {
    PassPlayCodes codes;
    const Skater* a = player(first);
    const Skater* b = player(second);
    if (!a || !b)
        return codes;
    // Distance is measured on the ice plane, from x and z; the height in position[1] is left out.
    const float dx = a->position[0] - b->position[0];
    const float dz = a->position[2] - b->position[2];
    const float d = std::sqrt(dx * dx + dz * dz);
    // Under 1200 gives 3, from 1200 to 3120 gives 1, and beyond that 5. A pass of 3500 units, for
    // example, starts at 1 and gains 4.
    codes.distance = d < 1200 ? 3 : 1;
    if (d > 3120)
        codes.distance += 4;
    const std::uint32_t fa = actionFlags(first);
    const std::uint32_t fb = actionFlags(second);
    const std::uint8_t side = sideFlag(second);
    std::int32_t s = 0x80000;
    // The receiver's action flags outrank his position: with one of these bits set the zone is not
    // looked at. Flags of 0x2000 give 0x80004, then 1 more, so 0x80005.
    if (fb & 0x6180) {
        s = (fb & 0x6080) ? 0x80004 : 0x80002;
        if (side & 0x80)
            s += 0x40;
        if (fb & 0x6000)
            s += 1;
    } else if (b->position[2] < RINK_BLUELINE) {
        // The receiver is short of the positive-z blue line; 0x200 marks a passer who stood beyond
        // it, so the puck came back over the line.
        if (a->position[2] > RINK_BLUELINE)
            s += 0x200;
        if (fb & 0x400)
            s += 2;
        if (fb & 0x800)
            s += 0x80;
    } else {
        // Past the blue line the word is built from single bits of the receiver's side byte. The
        // 0x20 and 0x20000 added here matter later, since PBP_SayPassLine forces context 2 when it
        // finds either.
        s += (side & 1) ? 0x180 : 0x100;
        if (side & 6)
            s += 0x20;
        if (side & 8)
            s += 0x40000;
        if (side & 0x10)
            s += 0x40;
        if (side & 0x20)
            s += 0x20000;
        if (side & 0x40)
            s += 4;
    }
    codes.second = s;
    // Styles 0 and 2 are the ones PBP_OnPass stores; another style keeps the passer word at its
    // default of 128.
    if (style == 0 || style == 2) {
        std::int32_t f = 128;
        // 2176 is the base 128 plus 0x800, given when the two players' action flags share at least
        // one bit.
        if (fa & fb)
            f = 2176;
        if (std::fabs(a->position[0] - b->position[0]) > 2880)
            f += 0x10;
        if (b->position[2] > a->position[2])
            f += 0x100;
        if (fb & 0x6000)
            f += 0x1000;
        // The classification's further word is 0 here: no pass supplies it.
        codes.first = f;
    }
    return codes;
}

void PBP_SayPassLine(std::int32_t first, std::int32_t second) {
    PbpMemory& m = PBP_Memory();
    // A line within the last 100 ticks silences this one. That also keeps a pass and its reception
    // from both being called when they follow closely, as PBP_OnPass and PBP_OnEvent29 both come
    // through here.
    if (Now() - m.line0Time < 100)
        return;
    PassPlayCodes c = PBP_ClassifyPassPlay(first, second, m.classStyle);
    m.lastPasser = first;
    // Stored 150 ticks ahead, because PBP_OnPass compares it with the current time. After a line
    // at tick 1000, a pass back to the same player counts as a return from tick 1151.
    m.lastPassTime = Now() + 150;
    m.line0Time = Now();
    c.first |= 0x80;
    // A return pass replaces the whole passer word, including the bits just worked out, instead of
    // adding to it.
    if (m.returnFlag)
        c.first = 514;
    if (SKATER_IsGoalie(first) && first < 40)
        Say(48, {ctx(), id(first), id(second)});
    else
        Say(0, {id(first), id(second), (c.second & 0x20020) ? 2 : ctx(), c.first, c.distance | 1,
                c.second, m.passStyle});
}

void PBP_OnPass(const MatchEvent* e) {
    const PassEvent* p = Payload<PassEvent>(e);
    PbpMemory& m = PBP_Memory();
    // Cleared before the early exits, so that a return found for an older pass does not carry over
    // to the line PBP_OnEvent29 may say next.
    m.returnFlag = false;
    if (!p || Stopped() || p->passer == p->receiver)
        return;
    m.classStyle = puckState() < 3 ? 2 : 0;
    m.returnFlag = Now() > m.lastPassTime && p->receiver == m.lastPasser;
    m.passStyle = 2;
    // Draws of 0 to 50 say the line at the pass, 51 chances in 100. Otherwise it is left for the
    // reception, where PBP_OnEvent29 draws the style again.
    if (RAND_NextPresentation() % 100 <= 50)
        PBP_SayPassLine(p->passer, p->receiver);
    else
        m.passStyle = 1;
}

void PBP_OnEvent29(const MatchEvent* e) {
    const PassReceivedEvent* p = Payload<PassReceivedEvent>(e);
    PbpMemory& m = PBP_Memory();
    // Drawn before the checks, so the presentation generator moves on by one even when the event
    // is then ignored.
    m.passStyle = RAND_NextPresentation() % 100 <= 50 ? 2 : 1;
    if (!p || Stopped() || p->passer == p->taker)
        return;
    PBP_SayPassLine(p->passer, p->taker);
}

void PBP_OnEvent30(const MatchEvent* e) {
    const PassLostEvent* p = Payload<PassLostEvent>(e);
    if (!p || Stopped() || p->passer == p->actor)
        return;
    const Skater* first = player(p->passer);
    const tPuck* puck = PUCK_Get();
    if (!first || !puck)
        return;
    const float dx = puck->position[0] - first->position[0];
    const float dz = puck->position[2] - first->position[2];
    // Compares squares to spare the root: the puck must still be within 480 units of the passer.
    if (dx * dx + dz * dz > 480.0f * 480.0f)
        return;
    const std::int32_t pairs[2][2] = {{0, id(p->actor)}, {1, id(p->passer)}};
    const std::int32_t t = PBP_FindRecentToken(0, Now() - 200, 2, pairs);
    if (t < 0)
        return;
    PbpMemory& m = PBP_Memory();
    // The fourth word of the last line said here is remembered, so an earlier line carrying the
    // same word does not lead to a repeat.
    if (PBP_GetTokenArg(t, 3) == m.lastLostArg3)
        return;
    m.lastLostArg3 = PBP_GetTokenArg(t, 3);
    Say(0, {id(p->actor), id(p->passer), ctx(), PBP_GetTokenArg(t, 3), PBP_GetTokenArg(t, 4),
            PBP_GetTokenArg(t, 5), 2});
}

void PBP_OnShot(const MatchEvent* e) {
    const ShotEventRecord* r = Payload<ShotEventRecord>(e);
    if (!r || GAME_IsShootout() || Stopped())
        return;
    const Skater* s = player(r->shooter);
    // Shots from the negative-z half, or from exactly the centre line, go without a call.
    if (!s || s->position[2] <= 0)
        return;
    const std::int32_t pace = PBP_GetPace();
    std::int32_t kind = r->powerClass == 1   ? 2
                        : r->powerClass == 2 ? 4
                        : r->powerClass == 3 ? 64
                                             : 1;
    if (pace == 2)
        kind |= 1;
    const float speed = puckSpeed();
    const std::int32_t speedCode = speed <= 100 ? 2 : speed >= 175 ? 5 : 1;
    std::int32_t word = 0;
    // A marked shot keeps its power class only at pace 2. Power class 2 then gives kind 4 with bit
    // 1, so 5, and a word of 13; at another pace the word is plain 8. An unmarked shot sends its
    // kind, with 1024 added while the puck state is 32 or lower.
    if (r->marked) {
        word = pace == 2 ? 8 + kind : 8;
    } else {
        word = kind;
        if (puckState() <= 32)
            word += 1024;
    }
    const std::int32_t flags = std::int32_t(actionFlags(r->shooter) & 0xFFFF);
    const bool wide = std::fabs(s->position[2]) > RINK_GOALLINE && !(sideFlag(r->shooter) & 1);
    Say(2, {id(r->shooter), id(r->shooter), flags <= 16 ? 1 : 2, flags, speedCode | 1, word,
            wide ? 2 : 1});
}

void PBP_OnSave(const MatchEvent* e) {
    const SaveEvent* s = Payload<SaveEvent>(e);
    PbpMemory& m = PBP_Memory();
    // A second save inside 10 ticks is dropped, as is a shooter of 255, which is no player handle.
    if (!s || Stopped() || Now() - m.saveTime < 10 || s->shooter == 255)
        return;
    const std::int32_t shooter = s->shooter;
    // With the clock stopped or in a shoot-out no line is queued: a shot by team 1 gets the sound
    // event and the save time stays as it was.
    if (GAME_IsShootout() || MATCH().clockstopped) {
        if (TeamOf(shooter) == 1)
            AUDIO_PlaySoundEvent(166);
        return;
    }
    if (!SHOT_GetShooter())
        return;
    const bool rebound = s->loose != 0;
    // The flags come out as 2 for a held puck, 6 for a loose one and 8 for style 8. The code, 2
    // for the last two cases and 1 otherwise, also becomes the play context for the lines that
    // follow.
    std::int32_t flags = rebound ? 5 : 1;
    std::int32_t code = rebound ? 2 : 1;
    // The record carries the save's style (4, 2, 1 or 8), not a save type:
    // a style of 8 is the kick save of types 0-1.
    if (s->style == 8) {
        flags = 8;
        code = 2;
    } else {
        flags += 1;
    }
    if (Now() - m.saveTime < 250)
        PBP_SetPace(1);
    m.saveTime = Now();
    Say(4, {id(s->goalie), id(shooter), PBP_GetHandleSpeechIdUnchecked(s->goalie), code, flags, 0});
    PBP_SetPace(0);
    PBP_SetPlayContext(code);
    if (!HoldActive())
        PBP_SaySaveDetail(flags, 0, 0);
    const Coach* own = COACH_Get(TeamOf(s->goalie));
    if ((flags & 1024) && own && own->opponent && own->opponent->team == 0)
        AUDIO_PlaySoundEvent(166);
}

void PBP_SaySaveDetail(std::int32_t flags, std::int32_t shooterValue, std::int32_t saveValue) {
    // No story marks are kept yet: the flag word comes from the play.
    std::int32_t word = shooterValue > 0 ? 0x2002 : shooterValue < 0 ? 0x2001 : 0x2000;
    const bool lastTouchShot = g_MatchSide.puckowner == 6 || g_MatchSide.previousowner == 6;
    const bool close = lastTouchShot && puckState() <= 20;
    // The close case replaces the word instead of adding to it, so the sign of the shooter's value
    // is lost.
    if (close)
        word = 4;
    else if (puckSpeed() < 25)
        word += 8;
    // Order matters, because the loop stops at the first bit found. Save flags of 6 contain 2 and
    // add 0x10, while flags of 8 pass the first two entries and add 0x400.
    constexpr std::int32_t kBits[][2] = {{2, 0x10},       {0x10, 0x20}, {8, 0x400},  {0x200, 0x200},
                                         {0x400, 0x1800}, {0x80, 0x80}, {0x40, 0x40}};
    for (const auto& b : kBits)
        if (flags & b[0]) {
            word += b[1];
            break;
        }
    // looseTime is written by PBP_OnEvent95, so a save up to 174 ticks after that event's line
    // carries the extra bit.
    if (Now() - PBP_Memory().looseTime <= 174)
        word += 0x100;
    if (Colour())
        Say(78, {word, 0, 0, 0, 0, saveValue});
}

void PBP_OnEvent46(const MatchEvent* e) {
    const std::int32_t* a = Args(e);
    if (!a)
        return;
    PBP_SetPace(0);
    Say(2, {id(a[0]), id(a[0]), 0, 0, 0, 32, 0});
}

void PBP_OnEvent90(const MatchEvent* e) {
    const HitRecord* h = Payload<HitRecord>(e);
    PbpMemory& m = PBP_Memory();
    if (!h || Stopped())
        return;
    // Hits within 250 ticks of the last one are skipped unless flaga is set, which gets through
    // the cool-down.
    if (Now() - m.event90Time < 250 && !h->flaga)
        return;
    const std::int32_t carrier = RULES().carrier;
    bool said = false;
    // While someone carries the puck, only a hit on him is called; with no carrier, flagc decides.
    // Type 5 with flagb then gives 5 plus 0x10, so 21.
    if (carrier >= 0 ? h->hit == carrier : h->flagc != 0) {
        std::int32_t flags = h->type == 5 ? 5 : 1;
        if (h->flagb)
            flags += 0x10;
        if (h->flagc)
            flags += 0x20;
        Say(6, {id(h->hitter), id(h->hit), ctx(), flags,
                std::int32_t(ZONE_GetFlags(0, h->position[0], h->position[2]))});
        said = true;
    }
    if (said && Colour()) {
        std::int32_t code =
            h->flaga ? (TeamOf(h->hitter) == 0 ? 70 : 69) : (TeamOf(h->hitter) == 0 ? 98 : 97);
        // The stoppage time is used up here: one hit inside 400 ticks gets the extra 0x10, and the
        // zero stops the next hit from claiming it.
        if (m.stoppage1213Time && Now() - m.stoppage1213Time < 400) {
            code += 0x10;
            m.stoppage1213Time = 0;
        }
        Say(79, {code, 0, 0, id(h->hitter), id(h->hit)});
    }
    // Set even when nothing was said, so a hit that earned no call still starts the 250-tick wait.
    m.event90Time = Now();
}

void PBP_OnEvent40(const MatchEvent* e) {
    const std::int32_t* a = Args(e);
    if (!a || Stopped())
        return;
    PBP_SetPlayContext(2);
    const int t = TeamOf(a[1]);
    Say(20, {PBP_GetActorSpeechId(a[1]), PBP_GetActorSpeechId(a[0]), ctx(), 1,
             PBP_GetTeamSpeechId(t), PBP_GetTeamSpeechId(t < 0 ? -1 : 1 - t)});
    // Speaks at once only if stream 0 has finished, so a line still playing there is not cut
    // short; otherwise the line waits in the queue.
    if (!HoldActive() && AUDIO_IsStreamDone(0))
        SpeakNow();
}

void PBP_OnEvent95(const MatchEvent* e) {
    const std::int32_t* a = Args(e);
    PbpMemory& m = PBP_Memory();
    // The time this event's line was queued serves twice: as the 80-tick cool-down here and as the
    // recent mark in PBP_SaySaveDetail.
    if (!a || Stopped() || Now() - m.looseTime < 80)
        return;
    PBP_SetPlayContext(2);
    Say(20, {id(a[0]), -1, 2, a[1] == 1 ? 4 : 2, teamId(a[0]), -1});
    m.looseTime = Now();
    if (TeamOf(a[0]) == 0)
        AUDIO_PlaySoundEvent(29);
}

void PBP_OnEvent59(const MatchEvent* e) {
    const std::int32_t* a = Args(e);
    PbpMemory& m = PBP_Memory();
    // The hold is tested before the time is stored, so an event dropped under a hold does not use
    // up the 100-tick cool-down.
    if (!a || !a[0] || Stopped() || Now() - m.event59Time < 100 || HoldActive())
        return;
    // The player named comes from the match's last touch, not from the event, whose first word is
    // used only as a switch.
    const std::int32_t toucher = g_MatchSide.lasttouch;
    Say(20, {PBP_GetActorSpeechId(toucher), 0, 2, 8, teamId(toucher), 0});
    if (AUDIO_IsStreamDone(0))
        SpeakNow();
    m.event59Time = Now();
}

void PBP_OnEvent38(const MatchEvent* e) {
    const std::int32_t* a = Args(e);
    if (a && a[0] == 0 && a[1] == 0)
        Say(16, {ctx()});
}

void PBP_OnEvent21(const MatchEvent* e) {
    const ShotOnGoalEvent* s = Payload<ShotOnGoalEvent>(e);
    if (!s)
        return;
    const std::int32_t pairs[1][2] = {{0, id(s->shooter)}};
    const std::int32_t t = PBP_FindRecentToken(2, Now() - 300, 1, pairs);
    if (t < 0)
        return;
    const bool close = (PBP_GetTokenArg(t, 3) & 0x20) || (PBP_GetTokenArg(t, 5) & 0x18);
    PBP_SetPlayContext(close ? 2 : 1);
}

void PBP_OnEvent31(const MatchEvent* e) {
    const std::int32_t* a = Args(e);
    if (!a)
        return;
    Say(11, {ctx(), PBP_GetActorSpeechId(a[0]), PBP_GetActorSpeechId(a[1]), teamId(a[0]),
             std::int32_t(actionFlags(a[0]) & 0xFFFF)});
    SpeakNow();
    PBP_Memory().event31Time = Now();
}

void PBP_OnEvent34(const MatchEvent* e) {
    const std::int32_t* a = Args(e);
    PbpMemory& m = PBP_Memory();
    if (!a)
        return;
    // The flag swallows one event and is cleared, so the event after it is judged normally.
    if (m.faceoffFlag) {
        m.faceoffFlag = false;
        return;
    }
    const std::int32_t taker = a[0];
    const int team = TeamOf(taker);
    if (Now() - m.event31Time < 15 || team < 0 || PENALTY_GetInfractionCount(team) > 0 ||
        SKATER_IsGoalie(taker) || GAME_IsShootout() || MATCH().clockstopped)
        return;
    Say(10, {id(taker), ctx(), teamId(taker)});
}

void PBP_OnEvent35(const MatchEvent* e) {
    const std::int32_t* a = Args(e);
    const std::int32_t handle = a ? a[0] : -1;
    const int possessing = RULES().possessionTeam;
    const int other = possessing == 0 ? 1 : possessing == 1 ? 0 : -1;
    // Older queued lines are dropped first, so that the call spoken at the end is about this play.
    Flush();
    // Missing arguments count as a handle of -1 and take the branch that names no player.
    if (handle >= 0) {
        Say(28, {ctx(), PBP_GetTeamSpeechId(possessing), PBP_GetTeamSpeechId(other), -1, id(handle),
                 TeamOf(handle) == possessing ? 2 : 1});
        if (TeamOf(handle) == 0)
            AUDIO_PlaySoundEvent(165);
    } else {
        Say(61, {ctx(), PBP_GetTeamSpeechId(possessing)});
        if (possessing == 0)
            AUDIO_PlaySoundEvent(166);
    }
    SpeakNow();
}

void PBP_OnEvent36(const MatchEvent* e) {
    const std::int32_t* a = Args(e);
    if (!a || a[1])
        return;
    PBP_SetPlayContext(2);
    Say(12, {id(a[0]), ctx()});
    SpeakNow();
}

void PBP_OnEvent66(const MatchEvent* e) {
    const std::int32_t* a = Args(e);
    PbpMemory& m = PBP_Memory();
    if (!a || Stopped() || e->time - m.event66Time < 60)
        return;
    const tPuck* puck = PUCK_Get();
    // The puck may have moved on since the event was raised; if a[0] no longer owns it, neither
    // the line nor the cool-down starts.
    if (!puck || puck->owner != a[0])
        return;
    m.event66Time = e->time;
    Say(39, {ctx(), PBP_GetActorSpeechId(a[0]), PBP_GetActorSpeechId(a[1]), a[2] == 2 ? 4 : 1});
    if (TeamOf(a[0]) == 0)
        AUDIO_PlaySoundEvent(165);
}

void PBP_OnEvent73(const MatchEvent* e) {
    const std::int32_t* a = Args(e);
    if (a && Colour())
        Say(57, {ctx(), id(a[0]), teamId(a[0])});
}

void PBP_OnEvent74(const MatchEvent* e) {
    const std::int32_t* a = Args(e);
    if (a && Colour())
        Say(56, {ctx(), id(a[0])});
}

void PBP_OnEvent75(const MatchEvent* e) {
    const std::int32_t* a = Args(e);
    if (a && Colour())
        Say(54, {0, 0, id(a[0]), PBP_GetTeamSpeechId(0), PBP_GetTeamSpeechId(1), 0});
}

void PBP_OnEvent83(const MatchEvent* e) {
    // The second's status: shoot-out byte, colour word, count of seconds and
    // each team's energy code.
    const SecondStatusBlock* b = Payload<SecondStatusBlock>(e);
    if (!b || b->shootout == 1 || b->colourCommentary == 0 || b->secondsLeft <= 44)
        return;
    for (int t = 0; t < 2; ++t) {
        const std::int32_t w = b->energyCode[t];
        // Only three exact code values are voiced, and both teams may get a line in the same
        // second.
        const std::int32_t code = w == 819 ? 8 : w == 2048 ? 4 : w == 3072 ? 2 : 0;
        if (code)
            Say(50, {code, 1, PBP_GetTeamSpeechId(t), -1});
    }
}

void PBP_OnEvent2(const MatchEvent* e) {
    const FaceoffWonEvent* w = Payload<FaceoffWonEvent>(e);
    if (!w)
        return;
    const tPuck* puck = PUCK_Get();
    const float z = puck ? puck->position[2] : 0;
    const int direction = Coach::AttackDirection(COACH_Get(0));
    int d = 0;
    if (z > RINK_BLUELINE) {
        d = direction == 0 ? 1 : 0;
    } else if (z < -RINK_BLUELINE) {
        d = direction != 0 ? 1 : 0;
    } else {
        int other = 0;
        d = PBP_PickFocusTeam(&d, &other);
    }
    if (!HoldActive())
        Flush();
    if (RAND_NextPresentation() % 10 == 9)
        Say(76, {id(w->handle), 64, 0});
    else
        Say(21, {PBP_GetTeamSpeechId(d), PBP_GetHandleSpeechId(w->handle), 2,
                 TeamOf(w->handle) == d ? 1 : 2});
    if (AUDIO_GetCommentCounter() == 1)
        AUDIO_PlaySoundEvent(166);
}

void PBP_OnEvent25(const MatchEvent* e) {
    PbpMemory& m = PBP_Memory();
    CROWD_StopChant();
    if (PENALTY_GetInfractionCount(0) + PENALTY_GetInfractionCount(1) == 0)
        return;
    // Within 99 ticks of a goal the event is passed over once; clearing the time lets the next one
    // through.
    if (m.lastGoalTime && Now() - m.lastGoalTime <= 99) {
        m.lastGoalTime = 0;
        return;
    }
    m.skaters[0] = SkatersOnIce(0);
    m.skaters[1] = SkatersOnIce(1);
    if (e->time - m.stoppage62Time < 300)
        return;
    if (m.storyLineTime == 0 || Now() - m.storyLineTime > 399) {
        const std::int32_t s = MATCH().secondsleft;
        const bool close = puckState() == 1 || MATCH().period > 2 || ctx() == 2 ||
                           (MATCH().period == 2 && s <= 119);
        PBP_SetPlayContext(close ? 2 : 1);
        Say(62, {ctx()});
        SpeakNow();
    }
    // Cleared whether or not the line was said: a recent story line holds back one event, not the
    // later ones.
    m.storyLineTime = 0;
}

void PBP_OnClockMark(const MatchEvent* e) {
    const std::int32_t* a = Args(e);
    PbpMemory& m = PBP_Memory();
    if (!a || Now() - m.clockMarkTime < 4000)
        return;
    const std::int32_t period = a[0], b = a[1];
    // Marks from 6 to 120 are taken, but those under 31 need a period-length code of at least 10.
    if (b < 6 || b > 120 || (periodLengthCode() < 10 && b < 31))
        return;
    const tPuck* puck = PUCK_Get();
    // The clock is read out only while the puck lies between the blue lines, away from play near
    // either net.
    if (!puck || std::fabs(puck->position[2]) > RINK_BLUELINE)
        return;
    // The ranges are closed by the limits above: 6 to 10 gives 32, 60 to 70 gives 4, 75 gives 8
    // and 91 to 120 gives 16.
    const std::int32_t time = b <= 10   ? 32
                              : b <= 45 ? 1
                              : b <= 59 ? 2
                              : b <= 70 ? 4
                              : b < 91  ? 8
                                        : 16;
    const bool level = Goals(0) == Goals(1);
    const std::int32_t overtime = GAMEOPT_GetOvertimeMode();
    std::int32_t code = 64;
    if (period == 0 || period == 1)
        code = 2;
    else if (period == 2)
        code = level && overtime != 1 ? 16 : 4;
    else if (period == 3)
        code = overtime == 2 ? 64 : 32;
    int focus = 0, other = 0;
    PBP_PickFocusTeam(&focus, &other);
    std::int32_t goalie = -1;
    const std::int32_t gcode = goalieCode(focus, &goalie);
    if (gcode == 0)
        goalie = -1;
    Say(45, {level ? 1 : 2, time, code, gcode, PBP_GetTeamSpeechId(focus), goalie, 0});
    SpeakNow();
    m.clockMarkTime = Now();
}

void PBP_OnPowerPlayMark(const MatchEvent* e) {
    const std::int32_t* a = Args(e);
    if (!a)
        return;
    const std::int32_t b = a[1];
    if (b < 30 || b > 120 || (b < 60 && periodLengthCode() < 7))
        return;
    const std::int32_t left = AI_GetPowerPlayTimeLeft();
    if (left < 30 || left > 120)
        return;
    // The time left must match one of five exact values, so a mark at 60 says nothing while one at
    // 59 gives code 2. The event's own word only decides whether to look.
    const std::int32_t code = left == 45    ? 1
                              : left == 59  ? 2
                              : left == 70  ? 4
                              : left == 80  ? 8
                              : left == 119 ? 16
                                            : 0;
    if (!code)
        return;
    int focus = 0, other = 0;
    PBP_PickFocusTeam(&focus, &other);
    std::int32_t goalie = -1;
    const std::int32_t gcode = goalieCode(focus, &goalie);
    const std::int32_t sf = SkatersOnIce(focus), so = SkatersOnIce(other);
    // Gives 8 when the focus team has more skaters, or when the numbers are equal and it is team
    // 1. Four against four is thus 8 for team 1 and 1 for team 0.
    const std::int32_t skaters = sf > so || (focus == 1 && sf == so) ? 8 : 1;
    Say(45, {Goals(0) == Goals(1) ? 1 : 2, code, skaters, gcode, PBP_GetTeamSpeechId(focus), goalie,
             ctx()});
}

void PBP_OnLineChange(const MatchEvent* e) {
    const std::int32_t* a = Args(e);
    PbpMemory& m = PBP_Memory();
    if (!a || a[0] < 0 || a[0] > 1)
        return;
    const int team = a[0];
    if (!(g_GameData.sideSettings[team] & 0x300) || a[3] == 0 || a[2] != 0)
        return;
    const Coach* c = COACH_Get(team);
    if (!c || c->line[2 + 1] < 0)
        return;
    std::int32_t b = a[1];
    const std::int32_t s = SkatersOnIce(team), o = SkatersOnIce(1 - team);
    if (s == 5 && o < 5)
        b += 4;
    else if (s == 4 && o < 4)
        b += 6;
    else if (s == 4 && o > 4)
        b += 8;
    else if (s == 3 && o > 3)
        b += 10;
    if (b == 4)
        b = 12;
    const std::int32_t clock = MATCH().secondsleft;
    // At a full or an empty clock the line is only noted, so the players who start a period are
    // not announced as a change.
    if (clock == 1200 || clock == 0) {
        m.lineCode[team] = b;
        return;
    }
    if (b == m.lineCode[team])
        return;
    int elites = 0;
    std::int32_t elite = -1, fast = -1;
    // Looks through line slots 3 to 8. If several players qualify the last one found is named; if
    // none does, the handle stays -1.
    for (int i = 3; i <= 8; ++i) {
        const Skater* p = player(c->line[i]);
        if (!p)
            continue;
        if (Skater::IsElite(p)) {
            ++elites;
            elite = p->handle;
        }
        if (Skater::GetRating(p, 14, 0) > 90)
            fast = p->handle;
    }
    std::int32_t first = 1, second = 64;
    if (b > 11) {
        second = 512;
    } else if (b >= 0 && b <= 3) {
        first = 2 << b;
        second = 1 << b;
    } else if (b == 5 || b == 7) {
        second = 128;
    } else if (b == 8 || b == 10) {
        second = 16;
    } else if (b == 9 || b == 11) {
        second = 32;
    }
    const std::int32_t eliteCode = elites == 2 ? 2 : elites == 3 ? 4 : 1;
    // Leaves before the new code is stored, so a change met during a hold can still be announced
    // by a later event.
    if (HoldActive())
        return;
    PBP_SetPace(0);
    Say(19, {1, PBP_GetTeamSpeechId(team), second, eliteCode, id(fast), id(elite)});
    m.lineCode[team] = b;
    RINKSPEECH_RuleCall(0x8006, first);
}

void PBP_OnGoaliePulled(const MatchEvent* e) {
    const std::int32_t* a = Args(e);
    if (!a)
        return;
    const std::int32_t goalie = a[0];
    const int team = TeamOf(goalie);
    const std::int32_t s = MATCH().secondsleft;
    std::int32_t code = 16;
    if (MATCH().period == 2) {
        if (s > 500) {
            code = 16;
        } else if (s == 500) {
            code = 32;
        } else {
            // Below 500 seconds in period 2 the code follows the score: a team behind 2-4 has a
            // deficit of 2 and gets 2, while a level or leading team keeps 16.
            const std::int32_t deficit = team < 0 ? 0 : Goals(1 - team) - Goals(team);
            code = deficit == 1 ? 1 : deficit == 2 ? 2 : deficit > 2 ? 4 : 16;
        }
    } else if (MATCH().period > 2) {
        code = s > 500 ? 16 : 32;
    }
    Say(34, {id(goalie), teamId(goalie), 0, code});
    SpeakNow();
}

void PBP_OnEvent18(const MatchEvent* e) {
    const std::int32_t* a = Args(e);
    PbpMemory& m = PBP_Memory();
    if (!a || GAME_IsShootout() || MATCH().clockstopped)
        return;
    const std::int32_t h = a[0];
    const Skater* s = player(h);
    const tCanSkate* actor = h >= 0 && h < 40 ? AI_GetSkating(h) : nullptr;
    if (!s || !actor || !actor->trajectory)
        return;
    // Only a carrier moving the way he attacks is followed: the sign of his z velocity must agree
    // with his side.
    const bool forward = (actor->trajectory->velocity.z > 0) == (actor->attacksPositive != 0);
    if (!forward || e->time - m.line247Time < 30)
        return;
    m.line247Time = e->time;
    // Tracked before the puck-state and stoppage checks, so the time in possession keeps counting
    // while nothing may be said.
    if (h != m.carrier)
        m.carrierSince = e->time;
    m.carrier = h;
    if (puckState() < 30 || Stopped())
        return;
    const float x = s->position[0], z = s->position[2];
    const std::uint32_t flags = actionFlags(h);
    const std::int32_t action = actionCode(h);
    // The band reaches from 48 units before the blue line to 144 beyond it, so the entry is caught
    // even though the handler runs at most once in 30 ticks.
    std::int32_t code = (z >= kBlue - 48 && z <= kBlue + 144) ? 1 : 0;
    if (action == 1024)
        code += 2;
    if (z >= kBlue - 1056 && z <= kBlue - 864 && action == 8192)
        code += 0x80;
    if (z > kBlue) {
        if ((flags & 0x10) && std::fabs(x) >= AIARENA_Get().halfwidth - 384)
            code += 8;
        // Within 960 units of both the side and the end boards, which places the carrier in a
        // corner.
        if (std::fabs(x) > AIARENA_Get().halfwidth - 960 &&
            std::fabs(z) > AIARENA_Get().halflength - 960)
            code += 0x10;
    }
    if (flags & 6)
        code += 0x20;
    // This flag overrides whatever was added up so far. The test for 32 below is exact, so it
    // applies only when no other bit was added.
    if (flags & 0x8000)
        code = z < kBlue ? 512 : 256;
    else if (code == 32 && actor->attacksPositive == 0)
        code = 96;
    // After more than 4000 ticks with one carrier, a long-possession code replaces the rest.
    // Restarting the count means the next such call needs another 4000 ticks.
    if (e->time - m.carrierSince > 4000) {
        if (z >= -kBlue && z < kBlue) {
            code = 1024;
            m.carrierSince = e->time;
        } else if ((flags & 0x200) || ((flags & 0x1000) && e->time - m.carrierSince > 8000)) {
            code = 2048;
            m.carrierSince = e->time;
        }
    }
    // Only a change of code speaks. Zero is stored as well, so a carrier who leaves a situation
    // and comes back to it is called again.
    if (code == m.line247Code)
        return;
    m.line247Code = code;
    if (code == 1)
        CCrowdAudioState::SetState(30);
    if (code)
        Say(247, {code, -1, ctx()});
}

namespace {

// The shot line said later: once, 100 ticks on, when the marked player
// still had the puck last, nobody has it and it lies near the net he
// attacks.
std::int32_t sayLaterShot(int which, std::int32_t line, float reach) {
    const PbpMemory::LaterShot& mark = PBP_Memory().later[which];
    const RulesBlock& rules = RULES();
    // A loose puck has no carrier, so the previous one is taken. If somebody else touched it
    // since, the names differ and the line is dropped.
    const std::int32_t last = rules.carrier >= 0 ? rules.carrier : rules.previouscarrier;
    const tPuck* puck = PUCK_Get();
    const tCanSkate* shooter =
        mark.player >= 0 && mark.player < 40 ? AI_GetSkating(mark.player) : nullptr;
    const CAIObject* net = shooter ? shooter->GetAttackNet() : nullptr;
    // Each exit returns 1, which ends the task: the situation is judged once and not tried again.
    if (GAME_IsStoppageFlagSet() || last != mark.player || !puck || puck->owner >= 0 || !net)
        return 1;
    const CFVector3 n = AIOBJ_GetPosition(net);
    const float dx = n.x - puck->position[0], dz = n.z - puck->position[2];
    if (dx * dx + dz * dz >= reach * reach)
        return 1;
    Say(line, {mark.value, mark.team, mark.id, mark.ctx});
    PBP_PlayNewestNow();
    return 1;
}

std::int32_t event41Task() {
    return sayLaterShot(0, 15, 2880);
}

std::int32_t event42Task() {
    return sayLaterShot(1, 14, 3360);
}

// Copies the speech values at the time of the shot, so the delayed line uses that moment's
// context. There is one mark for each of the two events, and a newer shot overwrites the older
// one.
void markLaterShot(int which, const ShotEventRecord& r) {
    PbpMemory::LaterShot& mark = PBP_Memory().later[which];
    mark.value = r.powerClass;
    mark.ctx = ctx();
    mark.id = id(r.shooter);
    mark.player = r.shooter;
    mark.team = teamId(r.shooter);
}

} // namespace

void PBP_OnEvent41(const MatchEvent* e) {
    const ShotEventRecord* r = Payload<ShotEventRecord>(e);
    // Only shots taken with one of the 0x700 action bits are marked; PBP_OnEvent42 asks for 0x6080
    // in the same way.
    if (!r || GAME_IsShootout() || !(actionFlags(r->shooter) & 0x700))
        return;
    markLaterShot(0, *r);
    PBP_Delay(event41Task, 100);
    // The drawn value is not used, but the draw moves the presentation generator on, so removing
    // it would change the later picks.
    RAND_NextPresentation();
    PBP_SaySeasonLine242(0);
}

void PBP_OnEvent42(const MatchEvent* e) {
    const ShotEventRecord* r = Payload<ShotEventRecord>(e);
    if (!r || GAME_IsStoppageFlagSet() || !(actionFlags(r->shooter) & 0x6080))
        return;
    // The mark must be filled before the task is queued, as the task takes no arguments and reads
    // everything from it.
    markLaterShot(1, *r);
    PBP_Delay(event42Task, 100);
}
