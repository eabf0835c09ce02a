// The play-by-play's structure: the goal call and its detail, the score
// recap at the next face-off, the face-off and stoppage calls, fights, the
// period and game summaries and the resume line.
#include "cmn/audio/pbphandlers.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/shotrecord.h"
#include "cmn/ai/events/eventids.h"
#include "cmn/ai/fightrecord.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/faceoff.h"
#include "cmn/ai/match/fight.h"
#include "cmn/ai/match/penalty.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/stats.h"
#include "cmn/ai/tutorial/streamhold.h"
#include "cmn/audio/audiomgr.h"
#include "cmn/audio/commentary.h"
#include "cmn/audio/commentzone.h"
#include "cmn/audio/crowdamb.h"
#include "cmn/audio/ditty.h"
#include "cmn/audio/matchcues.h"
#include "cmn/audio/pbpmemory.h"
#include "cmn/audio/pbpspeech.h"
#include "cmn/audio/soundevent.h"
#include "cmn/audio/streamchan.h"
#include "cmn/gameinterface/gamedata.h"

#include <cmath>
#include <cstdlib>

using namespace pbp;

namespace {

// Read at the moment an argument list is built, so a case that changes the play context has to do
// so before its Say.
std::int32_t ctx() {
    return PBP_GetPlayContext();
}

bool penaltiesListed() {
    return PENALTY_GetInfractionCount(0) + PENALTY_GetInfractionCount(1) > 0;
}

// A goal record's flag byte n (bytes 0..18 are its flags).
std::uint8_t flag(const GoalRecord& g, int n) {
    // Reads the record as raw bytes, so the numbers used below depend on its layout: a field put
    // in front of the flags would shift them. The index is not checked.
    return reinterpret_cast<const std::uint8_t*>(&g)[n];
}

// Kinds 2 and 3 are own goals, credited to the last toucher; every other
// goal is of the plain kind.
std::int32_t goalKind(const GoalRecord& g) {
    return g.owngoal ? 2 : 0;
}

// The arguments of the goal call. The initial values are what is spoken when fillGoalInfo finds
// nothing more special; base keeps its 4 throughout.
struct GoalInfo {
    std::int32_t scorer = -1, assistant = -1;
    std::int32_t base = 4, height = 8;
    // lead turns to 1 just in period 2 when the scorers were already more than four ahead: 6-1
    // before the goal gives 5 and so 1, while 5-1 gives 4 and stays 2.
    std::int32_t team = -1, lead = 2, flags = 1;
};

// Works from the record plus some live state (last toucher, control record, event 59's time), so
// it has to run while these still belong to the goal.
GoalInfo fillGoalInfo(const GoalRecord& g) {
    GoalInfo info;
    const std::int32_t kind = goalKind(g);
    const std::int32_t scorer = kind == 2 || kind == 3 ? g_MatchSide.lasttouch : g.scorer;
    info.scorer = PBP_GetActorSpeechId(scorer);
    info.assistant = PBP_GetActorSpeechId(g.assist1);
    info.height = PBP_GetPuckHeightCode(g.puck[1]);
    info.team = PBP_GetTeamSpeechId(g.team);
    // The record's score words are the scoring side's goals for and against
    // before the goal.
    if (g.period == 2 && g.statword1 - g.statword2 > 4)
        info.lead = 1;
    // Bit 1 is set in all three outcomes; a positive skater difference adds 8, a negative one 4.
    // The tests below add their own bits, so a positive difference with an empty net gives 9 | 2 =
    // 11.
    std::int32_t f = g.skaterdiff > 0 ? 9 : g.skaterdiff < 0 ? 5 : 1;
    const std::int32_t triple = PBP_GetTripleCode(g);
    if (triple)
        f |= triple == 2 ? 0x20 : 0x10;
    // Periods count from 0, so this starts with the fourth; 255 is kept out although it is larger
    // than 2.
    if (g.period > 2 && g.period != 255)
        f |= 0x100;
    // A missing first assist counts as unassisted just for goals in running play, not for shootout
    // or stopped-clock goals.
    if (g.assist1 < 0 && !g.shootout && !g.clockstopped)
        f |= 0x40;
    if (g.emptynet || g.extraattacker)
        f |= 2;
    if (Now() - PBP_Memory().event59Time < 200)
        f |= 0x400;
    // Own goals are credited to the last toucher, so the control record of g.scorer has no bearing
    // on them. The range test comes before the lookup because the scorer may be negative.
    if (kind != 2 && kind != 3) {
        const SAIControl* c =
            g.scorer >= 0 && g.scorer < 40 ? AI_GetControlRecord(g.scorer) : nullptr;
        if (c && c->actionKind == -125)
            f |= 0x200;
    }
    info.flags = f;
    return info;
}

// Runs some time after the goal, so it looks again whether play is still stopped before it starts
// the music.
std::int32_t organTask() {
    if (GAME_IsPlayStopped())
        AUDIO_PlayMusicCue(19);
    return 1;
}

// Gives one bit for the period and the part of it, from the seconds left. Most periods split at
// 900 and 300: with 450 left, period 1 gives 16; with exactly 300 left it gives 32.
std::int32_t timeCode(std::int32_t period, std::int32_t c) {
    const auto three = [c](std::int32_t a, std::int32_t b, std::int32_t d) {
        return c >= 900 ? a : c > 300 ? b : d;
    };
    switch (period) {
    case 0:
        return three(1, 2, 4);
    case 1:
        return three(8, 16, 32);
    case 2:
        // The third period is cut finer towards its end: 121 to 300 seconds give 256, 61 to 120
        // give 512, and 60 or less give 1024.
        return c >= 900 ? 64 : c > 300 ? 128 : c > 120 ? 256 : c > 60 ? 512 : 1024;
    case 3: {
        // Overtime modes 3 and 4 have a single code for the whole period, whatever the clock
        // shows.
        const int mode = GAMEOPT_GetOvertimeMode();
        return mode == 3 || mode == 4 ? 4096 : three(8192, 0x4000, 0x8000);
    }
    case 4:
        return three(0x10000, 0x20000, 0x40000);
    default:
        return 0x80000;
    }
}

} // namespace

std::int32_t PBP_GetPuckHeightCode(float height) {
    // The tests run in order and leave the middle for last: above 184 gives 1, under 20 gives 2,
    // from 20 to below 76.8 gives 4, and the rest, such as 100, gives 8.
    return height > 184 ? 1 : height < 20 ? 2 : height < 76.8f ? 4 : 8;
}

void PBP_SayGoalDetail(GoalRecord& g) {
    std::int32_t a[19] = {};
    a[15] = 2; // argument 16
    // No story marks are kept yet: every argument comes from the play.
    const Skater* s = g.scorer >= 0 && g.scorer < 40 ? SKATER_Get(g.scorer) : nullptr;
    // Without a skater the position counts as 0, which the next test takes as the middle of the
    // rink.
    const float z = s ? s->position[2] : 0;
    // The first match wins: within 240 of the centre line, beyond the blue line on the negative
    // side, within 240 of the one on the positive side, or none of these.
    std::int32_t w = std::fabs(z) < 240                   ? 128
                     : z < -RINK_BLUELINE                 ? 2
                     : std::fabs(z - RINK_BLUELINE) < 240 ? 1
                                                          : 0;
    // The values added from here on are distinct bits that the position code does not use, so
    // adding them works like setting flags.
    if (flag(g, 11))
        w += 0x40;
    if (g.period > 2 && g.period != 255)
        w += 0x10;
    if (flag(g, 2))
        w += 4;
    if (flag(g, 1) == 1 || goalKind(g) == 3)
        w += 8;
    if (flag(g, 5))
        w += 0x200;
    if (flag(g, 15))
        w += 0x400;
    if (flag(g, 10))
        w += flag(g, 0) ? 0x1000 : 0x800;
    // Uneven strength replaces the whole word: the position and the flags gathered so far are
    // dropped.
    if (g.skaterdiff > 0)
        w = 32;
    else if (g.skaterdiff < 0)
        w = 256;
    a[0] = w;
    // Unlike the first word this one is a sum in which parts may combine to a new number: 4 from
    // this test and 4 from the next make 8.
    std::int32_t b = flag(g, 6) == 1 && !flag(g, 16) && !flag(g, 17) ? 4 : 0;
    if (flag(g, 15) && flag(g, 12))
        b += 4;
    if (flag(g, 13))
        b += 0xC;
    if (flag(g, 12) && flag(g, 11))
        b += 7;
    // Adds 18 for a puck lower than 45, otherwise 17. The first test above added nothing in this
    // case, since it requires flag 16 to be clear.
    if (flag(g, 16) && !flag(g, 17))
        b += (g.puck[1] < 45 ? 1 : 0) + 0x11;
    a[1] = b;
    const std::int32_t d = g.secondsleft;
    const std::int32_t before = g.statword1 - g.statword2; // the scorers' lead before
    a[3] = 2;
    // Looks at the side that did not score. Its listed infractions take precedence over the
    // closing-minutes case below.
    if (PENALTY_GetInfractionCount(1 - (g.team & 1)) > 0) {
        a[3] = 1;
        a[2] = 32;
    } else if (g.period == 2 && d < 120) {
        a[3] = 4;
        // The record holds the score before the goal, so one is added. A side that was three
        // behind (-3) is now at -2 and gets 2; one that is now level or ahead gets 8 with under 15
        // seconds left, else 0.
        const std::int32_t after = before + 1;
        a[2] = after == -1 ? 1 : after == -2 ? 2 : after < -2 ? 4 : d < 15 ? 8 : 0;
    }
    // A nonzero triple code takes the place of the position and flag words, which are cleared.
    a[6] = PBP_GetTripleCode(g);
    if (a[6])
        a[0] = a[1] = 0;
    // Nothing has been changed outside the array up to here. Returning now also skips the recap
    // kind and the organ.
    if (!Colour() || HoldActive())
        return;
    PBP_SetPace(0);
    // Comes after the triple code's clearing on purpose of order: with flag 1 set, the first word
    // ends as 8 whatever was worked out before.
    a[17] = flag(g, 1) ? 1 : 2;
    if (a[17] == 1)
        a[0] = 8;
    a[18] = goalKind(g) == 1 ? 1 : 2;
    // Kept for PBP_GetRecapKind. A goal whose detail was turned away above leaves the earlier
    // value in place.
    PBP_Memory().recapKind = a[17];
    // The sides are treated differently: team 1 gets the spoken detail unless flag 10 is set,
    // while team 0 gets the organ after a delay of 360.
    if (g.team == 1 && !flag(g, 10)) {
        PBP_QueueSpeech(77, 19, a);
        SpeakNow();
    } else if (g.team == 0) {
        PBP_Delay(organTask, 360);
    }
}

void PBP_OnGoal(const MatchEvent* e) {
    const GoalRecord* record = Payload<GoalRecord>(e);
    if (!record)
        return;
    GoalRecord g = *record; // the handlers' copy: the match's record is read only
    const GoalInfo info = fillGoalInfo(g);
    // Shootout goals leave here, before anything is spoken or remembered, so they do not cause a
    // recap at a face-off.
    if (g.shootout)
        return;
    // An armed hold keeps other speech back, so it is let go before the goal call.
    CStreamHold::Release();
    Flush();
    // Cuts off what is still being said on stream 0, except when the last started event was 2.
    if (AUDIO_IsStreamPlaying(0) && PBP_GetLastStartedEvent() != 2)
        AUDIO_StopStream(0);
    PBP_SetPace(0);
    const std::int32_t kind = goalKind(g);
    if (kind == 1) {
        Say(37, {info.scorer, info.lead, info.team, 1});
    } else if (kind == 2 || kind == 3) {
        // An own goal off a goalie has its own line, which names no assistant.
        if (SKATER_IsGoalie(g_MatchSide.lasttouch))
            Say(36, {info.scorer, info.lead});
        else
            Say(35, {info.scorer, info.lead, info.assistant});
    } else {
        // With the clock stopped the flags are replaced by the plain 1, so strength, empty net and
        // the other marks go unspoken.
        Say(5, {info.scorer, info.lead, g.clockstopped ? 1 : info.flags, info.base, info.height});
    }
    // The call is started before the detail is worked out, so that the detail's line follows it.
    PBP_PlayNewestNow();
    PBP_SayGoalDetail(g);
    // Left for later handlers: PBP_OnFaceoff speaks the recap from the copied goal, and
    // PBP_OnStoppage uses the time to stay quiet right after a goal.
    PbpMemory& m = PBP_Memory();
    m.lastGoalTime = Now();
    m.recap = true;
    m.goal = g;
    m.goalSaved = true;
}

std::int32_t PBP_GetRecapKind() {
    return PBP_Memory().recapKind;
}

// Speaks the score as the remembered goal left it, seen from the focus team, and not the live
// score.
void PBP_SayScoreRecap() {
    PbpMemory& m = PBP_Memory();
    if (GAME_IsShootout() || !Colour() || !m.goalSaved || flag(m.goal, 0))
        return;
    int focus = 0, other = 0;
    PBP_PickFocusTeam(&focus, &other);
    const int scorer = m.goal.team & 1;
    // The record's words are from before the goal, so the scorers get one more: 2 and 1 become
    // 3-1.
    const std::int32_t scored = m.goal.statword1 + 1, conceded = m.goal.statword2;
    // From here on h is the focus team's goals and g the other team's.
    const std::int32_t h = focus == scorer ? scored : conceded;
    const std::int32_t g = focus == scorer ? conceded : scored;
    const bool fScored = focus == scorer;
    const std::int32_t speaker = fScored ? 1 : 2;
    // 4 and 32 mean the goal put its scorers one ahead, for the focus team or against it. 16 means
    // it cut the gap to one, by either side: the focus team scoring for 2-3 and conceding for 3-2
    // both give it. Margins not listed, such as 5-1, stay 0.
    std::int32_t situation = 0;
    if (h + g == 1)
        situation = 1;
    else if (h == g)
        situation = 2;
    else if (h - g == 1)
        situation = fScored ? 4 : 16;
    else if (g - h == 1)
        situation = fScored ? 16 : 32;
    else if (g - h == 2 && !fScored)
        situation = 64;
    else if (h - g == 2 && fScored)
        situation = 8;
    // The time is that of the goal, not of the face-off at which the recap is heard.
    const std::int32_t time = timeCode(m.goal.period, m.goal.secondsleft);
    if (HoldActive())
        return;
    Flush();
    PBP_SetPace(0);
    Say(162, {speaker, situation, PBP_GetTeamSpeechId(focus), 0, time, 0, 0, 0, 0});
    SpeakNow();
}

void PBP_OnFaceoff(const MatchEvent* e) {
    const FaceoffLinedUpEvent* f = Payload<FaceoffLinedUpEvent>(e);
    PbpMemory& m = PBP_Memory();
    // The recap takes the place of the whole face-off call, including sound event 165 and the
    // face-off time. The mark is cleared even if the recap stayed silent, so it is tried once per
    // goal.
    if (m.recap) {
        PBP_SayScoreRecap();
        m.recap = false;
        return;
    }
    if (!Colour())
        return;
    int focus = 0, other = 0;
    PBP_PickFocusTeam(&focus, &other);
    // Without a payload the line goes out with -1 for the man.
    const std::int32_t man = f ? PBP_GetHandleSpeechId(f->handle[focus]) : -1;
    const std::int32_t code = PBP_GetFaceoffCode(focus, other);
    m.faceoffFlag = true;
    m.faceoffTime = Now();
    // A league season game's first face-offs introduce home's season in a
    // fixed order, the last only in the third period.
    const std::int32_t counter = AUDIO_GetCommentCounter();
    // periodsplayed counts finished periods, so 2 means the third is on.
    const bool third = MATCH().periodsplayed == 2;
    // Counters 0 to 4 speak in whatever period they come up, 6 in the third. At 5 the ordinary
    // call below is heard.
    if (PBP_IsLeagueSeasonGame() && (counter <= 4 || (counter == 6 && third))) {
        switch (counter) {
        case 0:
            PBP_SaySeasonLine237(0);
            break;
        case 1:
            PBP_SaySeasonLine242(0);
            break;
        case 2:
            PBP_SaySeasonLine239(0);
            break;
        case 3:
            PBP_SaySeasonLine245(0);
            break;
        case 4:
            PBP_SaySeasonLine240(0);
            break;
        // Counter 6 arrives here, the closing line of the series.
        default:
            PBP_SaySeasonLine244(0);
            break;
        }
        // Moves on to the next season line for the next face-off; returning here also skips the
        // ordinary call and sound event 165.
        AUDIO_BumpCommentCounter();
        SpeakNow();
        return;
    }
    // The counter waits at 5 until the third period. The first face-off there gets the ordinary
    // call and moves it on, so that a later one can speak the closing line.
    if (counter == 5 && third)
        AUDIO_BumpCommentCounter();
    // The hold silences the line alone; the sound event after it still plays.
    if (!HoldActive()) {
        Flush();
        Say(22, {PBP_GetTeamSpeechId(focus), PBP_GetTeamSpeechId(other), man, ctx(), code, 0});
    }
    AUDIO_PlaySoundEvent(165);
}

void PBP_OnGameStart(const MatchEvent*) {
    PBP_ResetHandlerState();
    PBP_ResetOncePerGameFlags(); // a new game's players may speak again
}

void PBP_OnStoppage(const MatchEvent* e) {
    const std::int32_t* a = Args(e);
    if (!a || GAME_IsShootout() || MATCH().clockstopped)
        return;
    PbpMemory& m = PBP_Memory();
    const std::int32_t handle = a[0], reason = a[1];
    const std::int32_t player = PBP_GetHandleSpeechId(handle);
    const std::int32_t team = PBP_GetTeamSpeechId(TeamOf(handle));
    if (!penaltiesListed()) {
        switch (reason) {
        case 7:
            if (!HoldActive()) {
                Flush();
                // The last argument tells whether the rules still name a carrier: 3 if so, 1 if
                // not.
                Say(29, {ctx(), -1, -1, team, RULES().carrier >= 0 ? 3 : 1});
                PBP_PlayNewestNow();
            }
            break;
        case 8:
            if (!HoldActive()) {
                Flush();
                Say(32, {ctx(), player, team});
                PBP_PlayNewestNow();
            }
            break;
        case 10:
            Flush();
            // With play already stopped nothing is said for this reason, though the queue has been
            // flushed.
            if (GAME_IsPlayStopped())
                break;
            // With a shooter on record and puckowner at 3, the call names both the player and the
            // shooter; otherwise it is the plain stoppage line.
            if (const CAIObject* shooter = SHOT_GetShooter();
                shooter && g_MatchSide.puckowner == 3) {
                // Set before Say because ctx() in the argument list must already give the new
                // context.
                PBP_SetPlayContext(2);
                Say(4, {player, PBP_GetHandleSpeechId(shooter->handle), player, ctx(), 5});
                PBP_PlayNewestNow();
                Flush();
            } else {
                PBP_SetPlayContext(1);
                // A goalie is not named: -1 goes out in his place.
                Say(27, {ctx(), 2, SKATER_IsGoalie(handle) ? -1 : player});
                PBP_PlayNewestNow();
            }
            break;
        case 11:
            PBP_SetPlayContext(1);
            Say(27, {ctx(), 16, player});
            PBP_PlayNewestNow();
            break;
        case 12:
        case 13:
            // Uses the play context as it stands, where reasons 11, 14 and 15 first set it to 1.
            Say(27, {ctx(), 8, player});
            PBP_PlayNewestNow();
            m.stoppage1213Time = Now();
            break;
        case 14:
            PBP_SetPlayContext(1);
            Say(27, {ctx(), 1, player});
            PBP_PlayNewestNow();
            break;
        case 15:
            PBP_SetPlayContext(1);
            Say(27, {ctx(), 4, player});
            PBP_PlayNewestNow();
            break;
        case 33:
            PBP_SetPlayContext(2);
            break;
        default:
            break;
        }
        // Reached for each reason, spoken or not. The cases that speak have already asked for
        // their line to play at once, so this clears what is left in the queue.
        Flush();
        return;
    }
    // A story line less than 300 ago stands in for the call. Zeroing the time makes it silence one
    // stoppage, not a series of them; zero also means that there was none.
    if (m.storyLineTime && Now() - m.storyLineTime < 300) {
        m.storyLineTime = 0;
        return;
    }
    // The same for a goal less than 70 ago: after a goal at 1000, a stoppage at 1050 is passed
    // over, and one at 1060 is no longer held back by that goal.
    if (m.lastGoalTime && Now() - m.lastGoalTime < 70) {
        m.lastGoalTime = 0;
        return;
    }
    // Measured by the events' own times, this keeps two of these lines at least 500 apart.
    if (e->time - m.stoppage62Time >= 500) {
        m.stoppage62Time = e->time;
        Say(62, {ctx()});
        m.storyLineTime = 0;
        SpeakNow();
    }
}

void PBP_OnEvent32(const MatchEvent*) {
    if (Colour() && GAME_IsShootout())
        PBP_SayPeriodSummary();
}

void PBP_OnFightStart(const MatchEvent* e) {
    const std::int32_t* a = Args(e);
    // Set before the checks, so lesson lines are held off during the fight even when no commentary
    // is spoken (see lessonWords).
    PBP_Memory().fightFlag = true;
    if (!Colour() || !a)
        return;
    if (!AUDIO_IsStreamDone(0))
        AUDIO_StopStream(0);
    Flush();
    CStreamHold::Release();
    // No fight mark is kept yet: the line takes the plain form.
    Say(216, {1, 0, PBP_GetHandleSpeechId(a[0]), 2});
    SpeakNow();
    AUDIO_PlaySoundEvent(1115);
}

// Clears the fight mark and fades the music before the checks, so both happen without commentary
// or a result record too.
void PBP_OnFightEnd(const MatchEvent* e) {
    const FightResultRecord* r = Payload<FightResultRecord>(e);
    PBP_Memory().fightFlag = false;
    AUDIO_FadeOutMusic(2000);
    if (!Colour() || !r)
        return;
    // A side is singled out when it is marked as instigator or has more than two fights.
    const bool A = r->instigator[0] || r->fightcount[0] > 2;
    const bool B = r->instigator[1] || r->fightcount[1] > 2;
    int side = 0;
    std::int32_t spoken = r->handle[0];
    // When side 0 is singled out it stays the point of view; otherwise the focus team decides
    // whose fighter is spoken of.
    if (!A) {
        int other = 0;
        PBP_PickFocusTeam(&side, &other);
        spoken = side == 1 ? r->handle[1] : r->handle[0];
    }
    // Results 2 and 3 are turned to the chosen side: result 2 gives 4 seen from side 0 and 1 from
    // side 1, and result 3 the reverse. Result 1 gives 2 for both.
    const std::int32_t outcome = r->result == 1   ? 2
                                 : r->result == 2 ? (side == 1 ? 1 : 4)
                                 : r->result == 3 ? (side == 1 ? 4 : 1)
                                                  : 1;
    // A health difference of 35 still gives 1; 36 gives 2.
    const std::int32_t length = r->healthdiff < 36 ? 1 : 2;
    if (!A && !B)
        Say(217, {outcome, 0, length, PBP_GetHandleSpeechId(spoken), ctx()});
    else
        Say(218, {outcome, length, A ? PBP_GetHandleSpeechId(r->handle[0]) : -1,
                  B ? PBP_GetHandleSpeechId(r->handle[1]) : -1, ctx(), A && B ? 2 : 1});
}

// The sound event and the stopping of streams 1 to 3 do not depend on commentary; stream 0 is left
// alone here.
void PBP_OnEvent89(const MatchEvent*) {
    AUDIO_PlaySoundEvent(1108);
    AUDIO_StopStream(3);
    AUDIO_StopStream(1);
    AUDIO_StopStream(2);
    if (!Colour())
        return;
    CStreamHold::Release();
    Flush();
    const std::int32_t winner = Goals(1) >= Goals(0) ? 1 : 0;
    Say(186, {PBP_GetTeamSpeechId(winner), 0, 2});
    SpeakNow();
}

void PBP_SayPeriodSummary() {
    const std::int32_t f = MATCH().periodsplayed;
    const int mode = GAMEOPT_GetOvertimeMode();
    std::int32_t g = 0;
    switch (f) {
    case 0:
        g = 1;
        break;
    case 1:
        g = 2;
        break;
    case 2:
        if (Goals(0) != Goals(1))
            return; // the game is decided
        // After the third period the overtime mode sets the code: modes 0 and 2 give 8, mode 1
        // gives 16, 5 and up give 0, and 3 and 4 give 4.
        g = mode == 0 || mode == 2 ? 8 : mode == 1 ? 16 : mode >= 5 ? 0 : 4;
        break;
    case 3:
        g = mode == 2 ? 32 : 64;
        break;
    case 4:
        g = 128;
        break;
    default:
        g = 256;
        break;
    }
    int focus = 0, other = 0;
    PBP_PickFocusTeam(&focus, &other);
    const std::int32_t d = Goals(focus) - Goals(other);
    // The tests rely on their order: d >= -8 is reached with -4 or lower, so it covers -4 to -8,
    // and 1024 is left for -9 and worse. A 6-2 lead is 4 and gives 8.
    const std::int32_t h = d == 1             ? 1
                           : d == 2           ? 2
                           : d == 3           ? 4
                           : d >= 4 && d <= 8 ? 8
                           : d >= 9           ? 16
                           : d == 0           ? 32
                           : d == -1          ? 64
                           : d == -2          ? 128
                           : d == -3          ? 256
                           : d >= -8          ? 512
                                              : 1024;
    std::int32_t bits = 0;
    // The statistics are weighed up to the end of the third period; after that the word stays 0.
    if (f <= 2) {
        // Scales the limits below to the length played: in period 2 it is 3, so a limit of 10 * k
        // means 30.
        const std::int32_t k = MATCH().period + 1;
        const auto F = [focus](int n) { return STATS_GetTeamWord(focus, n); };
        const auto O = [other](int n) { return STATS_GetTeamWord(other, n); };
        if (d == 0)
            bits |= 0x40000;
        // Most tests here ask for two things, a total past its limit and a better or worse one
        // than the other team's, so a high count that both share is not remarked on.
        if (O(40) > 3 * k && O(40) > F(40))
            bits |= 1;
        // The focus team's share of word 16: 12 of 18 is 0.67 and sets 2, under 0.4 sets 4. An
        // empty total is caught before the division and also sets 4.
        const std::int32_t won = F(16), all = F(16) + O(16);
        if (all && float(won) / float(all) > 0.6f)
            bits |= 2;
        else if (!all || float(won) / float(all) < 0.4f)
            bits |= 4;
        if (F(48) > 10 * k && F(48) > O(48))
            bits |= 8;
        if (F(48) < 3 * k && F(48) < O(48))
            bits |= 0x10;
        if (F(0) > 12 * k && F(0) > O(0))
            bits |= 0x20;
        if (F(0) < 10 * k && F(0) < O(0))
            bits |= 0x40;
        if (F(50) > 25 * k)
            bits |= 0x80;
        // The else belongs to this test and not to the one above, so a high count can carry both
        // bits: in the first period 30 with 15 in word 52 sets 0x80 and, at a ratio of 0.5, 0x200.
        if (F(50) < 15 * k)
            bits |= 0x100;
        else if (F(50) == 0 || float(F(52)) / float(F(50)) < 0.6f)
            bits |= 0x200;
        if (F(28) > 3 * k && F(28) > O(28))
            bits |= 0x400;
        else if (F(28) < 2 * k && F(28) < O(28))
            bits |= 0x800;
        // From two upwards one of the two bits is set: 1 of 3 is just above 0.33 and gives 0x1000,
        // 1 of 4 gives 0x2000.
        if (F(20) >= 2)
            bits |= float(F(22)) / float(F(20)) > 0.33f ? 0x1000 : 0x2000;
        // Word 6 is checked for zero before it divides.
        if (F(10) >= 2 && F(6) > 0 && float(F(10)) / float(F(6)) > 0.6f)
            bits |= 0x8000;
        // A margin of three or more is added just to a word that already has a bit; by itself it
        // leaves the word at 0.
        if (bits && d < -2)
            bits |= 0x10000;
        if (bits && d > 2)
            bits |= 0x20000;
    }
    PBP_SetPace(0);
    if (HoldActive())
        return;
    Flush();
    Say(201, {g, h, bits, PBP_GetTeamSpeechId(focus), ctx()});
    SpeakNow();
}

void PBP_SayResumeLine() {
    if (g_GameData.gameMode < 5) {
        // When team 1 leads by three or more the crowd gets mood 25 and sound event 166 is left
        // out.
        if (Goals(1) - Goals(0) >= 3) {
            CCrowdAudioState::SetState(25);
        } else {
            CCrowdAudioState::SetState(23);
            AUDIO_PlaySoundEvent(166);
        }
    } else {
        AUDIO_PlaySoundEvent(166);
        CROWD_StartChant(g_GameData.matchBytes[2]);
    }
    if (!Colour())
        return;
    Flush();
    const int mode = GAMEOPT_GetOvertimeMode();
    const std::int32_t f = MATCH().periodsplayed;
    // The overtime stages that have their own code are tested first, since the general table below
    // would give the same count of periods another one: two periods played is 16 there, but 128 in
    // mode 1.
    if (mode == 1 && f == 2) {
        Say(68, {128, 4});
    } else if (mode == 2 && f == 3) {
        Say(68, {256, 4});
    } else if ((mode == 3 || mode == 4) && f == 2) {
        Say(68, {8, 4});
    } else {
        PBP_SetPace(0);
        // The size of the gap matters, not who leads: 4-1 after one period gives 2 for the stage
        // and 2 for a gap of three.
        const std::int32_t gap = std::abs(Goals(0) - Goals(1));
        Say(68, {f == 0   ? 1
                 : f == 1 ? 2
                 : f == 2 ? 16
                 : f == 3 ? 32
                          : 64,
                 gap <= 1   ? 4
                 : gap <= 4 ? 2
                            : 1});
    }
    SpeakNow();
}

namespace {

// Line 30 of a fighter and the opponent his fight record names; nothing
// when he has no fight record.
void sayFightPair(const MatchEvent* e, bool stopped) {
    const std::int32_t* a = Args(e);
    const FighterRecord* own = a ? FIGHT_GetFighterRecordOf(a[0]) : nullptr;
    // The opponent is used as an index into the two fighter records, so values other than 0 and 1
    // are turned away.
    if (!own || own->opponent < 0 || own->opponent > 1)
        return;
    const FighterRecord* other = FIGHT_GetFighterRecord(own->opponent);
    if (!other || other->actor < 0)
        return;
    // The opponent comes before the event's own player, in the teams as in the names. With play
    // stopped the context is a fixed 1.
    Say(30, {stopped ? 1 : ctx(), PBP_GetTeamSpeechId(TeamOf(other->actor)),
             PBP_GetTeamSpeechId(TeamOf(a[0])), PBP_GetHandleSpeechId(other->actor),
             PBP_GetHandleSpeechId(a[0]), stopped ? 4 : 2});
}

// The lesson step's words: 11 and 13 send five, 12 four; word 1 is the
// step's line (its value or text number). The step has armed the stream
// hold, which lets this line through and keeps other speech back.
const std::int32_t* lessonWords(const MatchEvent* e) {
    // Gives nothing during a fight, so the three lesson handlers need a single null test for both
    // a fight and a missing payload.
    return PBP_Memory().fightFlag ? nullptr : Payload<std::int32_t>(e);
}

} // namespace

// The counterpart of event 43: this one speaks with play stopped and no fight active, that one
// while play runs.
void PBP_OnEvent33(const MatchEvent* e) {
    if (GAME_IsPlayStopped() && !FIGHT_IsActive())
        sayFightPair(e, true);
}

void PBP_OnEvent43(const MatchEvent* e) {
    if (!GAME_IsPlayStopped())
        sayFightPair(e, false);
}

void PBP_OnEvent101(const MatchEvent* e) {
    const std::int32_t* a = Args(e);
    if (!a)
        return;
    PBP_SetPace(0);
    if (HoldActive())
        return;
    const std::int32_t first = a[0];
    const int team = TeamOf(first);
    // The remainder by 20 turns a handle into the player's place in his team, so 27 is place 7.
    // Without a team the count is taken as 0.
    const std::int32_t b = team >= 0 ? g_GameData.playerStats[team][first % 20].goalsAgainst : 0;
    // Up to two goals against give 1 and five to eight give 32; three, four and more than eight
    // give 0.
    const std::int32_t code = b <= 2 ? 1 : b >= 5 && b <= 8 ? 32 : 0;
    Flush();
    Say(207, {code, 0, PBP_GetHandleSpeechId(first), PBP_GetHandleSpeechId(a[1]),
              PBP_GetTeamSpeechId(team), 0});
    PBP_PlayNewestNow();
}

void PBP_OnTutorialStep11(const MatchEvent* e) {
    const std::int32_t* w = lessonWords(e);
    if (!w)
        return;
    // The fifth word chooses the last argument: 0 becomes 1, 1 becomes 2, and other values 0. The
    // payload must therefore hold five words.
    const std::int32_t kind = w[4] == 0 ? 1 : w[4] == 1 ? 2 : 0;
    Say(215, {w[1], 0, 0, 1, 0, 0, 2, kind});
}

void PBP_OnTutorialStep12(const MatchEvent* e) {
    const std::int32_t* w = lessonWords(e);
    if (!w)
        return;
    Say(214, {w[1]});
}

void PBP_OnTutorialStep13(const MatchEvent* e) {
    const std::int32_t* w = lessonWords(e);
    if (!w)
        return;
    // The same line as step 11, but the step's word goes in the second argument instead of the
    // first, and the last stays 0.
    Say(215, {0, w[1], 0, 1, 0, 0, 2, 0});
}
