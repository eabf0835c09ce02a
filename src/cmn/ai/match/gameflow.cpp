/*
 * Drives a match from phase to phase with a table of states, each having an enter, an update and
 * an exit function. GAMEFLOW_OnStoppage ends play: it records the reason, settles whether a
 * shoot-out or the end of the match follows, and enters the stoppage or the fight. Both lead to
 * the whistle state, which waits for line changes and presentation before the next face-off or the
 * game's end. The phases share the global record F, whose reason, flags and line-change windows
 * steer the states that follow.
 */
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/matchworld.h"

#include "cmn/ai/core/aisolver.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aisolver.h"
#include "cmn/ai/core/puckphys.h"
#include "cmn/ai/core/tension.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/clock.h"
#include "cmn/ai/match/ctrlassign.h"
#include "cmn/ai/match/faceoff.h"
#include "cmn/ai/match/fight.h"
#include "cmn/ai/match/gamestate.h"
#include "cmn/ai/match/matchend.h"
#include "cmn/ai/match/matchsw.h"
#include "cmn/ai/match/penalty.h"
#include "cmn/ai/match/quit.h"
#include "cmn/ai/match/rules.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/online.h"
#include "cmn/ai/presentation.h"
#include "cmn/ai/snapshot/milestone.h"
#include "cmn/ai/team/linechg.h"
#include "cmn/ai/team/offence/cpass.h"
#include "cmn/ai/team/offence/offcoach.h"
#include "cmn/ai/tutorial/lessonmgr.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/shell/ctrlqueue.h"
#include "cmn/shell/gametimer.h"

#include <cstring>

namespace {
GameFlowSnapshots s_milestones;
// Never null: GAMEFLOW_SetSnapshots turns null into the default object, so callers use it
// unchecked.
GameFlowSnapshots* s_snapshots = &s_milestones;
GameFlowState& F = g_GameFlow;

bool Idle() {
    return MATCH_Story().Idle();
}
bool Online() {
    return MATCH_Online().SessionActive();
}
bool PauseRequested() {
    return CTRL_IsPauseRequested();
}
bool FightActive() {
    return FIGHT_IsActive();
}
std::int32_t GoalieIdentifier(const Skater* goalie) {
    return goalie ? goalie->identifier : 0;
}
bool Manual(int side) {
    return LINECHG_IsManualSide(side);
}
bool WindowOpen() {
    return F.window[0] || F.window[1];
}
void CloseWindows() {
    F.window[0] = F.window[1] = 0;
}
bool ClockAtZero() {
    return MATCH().secondsleft == 0 && MATCH().ticksleft == 0;
}
// 0 from the period-end check means the match is over, which includes a tie. GAMEFLOW_OnStoppage
// also acts on 2, which starts a shoot-out.
bool Decided() {
    return GAMEFLOW_CheckPeriodEnd(0) == 0;
}
bool ConnectionShowsMenus() {
    const std::int32_t mode = g_GameData.connectionMode;
    return mode == 0 || mode == 1 || mode == 4;
}
void RequestSnapshot() {
    s_snapshots->RequestSnapshot();
}
void BothWindowEvents() {
    CUE_Post(CueLineWindow{1, F.window[1]});
    CUE_Post(CueLineWindow{0, F.window[0]});
}
void SetNextLine(int side) {
    LINECHG_SetLine(side, LINECHG_ChooseNextLine(side));
}
void ResetStoppageAI() {
    AI_ResetStoppage();
}
std::int32_t StoryTeam() {
    return COACH_Get(0)->storyteam;
}
std::int32_t Now() {
    return g_ZRVTimer.m_sim.GetRaw();
}

void RaiseStars() {
    StarsRecord r{};
    for (int i = 0; i < 3; ++i) {
        // A star packs side * 20 + slot, and slots 18 and 19 are goalies: 38 gives side 1 and the
        // goalie mark.
        const int star = g_GameData.stars[i];
        r.side[i] = static_cast<std::uint8_t>(star / 20);
        r.goalie[i] = star % 20 >= 18 ? 1 : 0;
    }
    ZRVBC_DispatchPayload(EV_STARS, &r);
}

void RaiseShootoutAttempt() {
    const MatchState& m = MATCH();
    ShootoutAttemptRecord r{};
    // Attempts alternate between the sides, the even ones belonging to side 0. The goalie below is
    // therefore taken from the other side.
    r.side = static_cast<std::uint8_t>(m.attempts & 1);
    r.attempts = static_cast<std::uint8_t>(m.attempts);
    const Skater* shooter = SKATER_Get(m.shooter);
    r.shooter = static_cast<std::uint8_t>(shooter ? shooter->identifier : 0);
    r.goalie = static_cast<std::uint8_t>(GoalieIdentifier(LINECHG_GetOpposingGoalie(r.side)));
    r.goals[0] = static_cast<std::uint8_t>(COACH_Get(0)->shootoutGoals);
    r.goals[1] = static_cast<std::uint8_t>(COACH_Get(1)->shootoutGoals);
    ZRVBC_DispatchPayload(EV_SHOOTOUT_ATTEMPT, &r);
}

// Searches from the newest entry back for one with bit 0x20 in byte 3, and returns 255 when there
// is none. The cap keeps a larger count from indexing past entry 255.
std::uint8_t LatestScoringLogValue() {
    const int count = g_GameData.logCount < 256 ? g_GameData.logCount : 256;
    for (int i = count - 1; i >= 0; --i)
        if (g_GameData.log[i].bytes[3] & 0x20)
            return g_GameData.log[i].bytes[4];
    return 255;
}

bool SnapshotSuppressed() {
    const CGameExecutor* e = GAMEEXEC_GetManager()->GetActiveExecutor();
    return e && e->Word() == 1;
}

void RaisePeriodSummary() {
    const std::int32_t h = COACH_Get(0)->score, a = COACH_Get(1)->score;
    PeriodSummary r{};
    // 255 marks a level score.
    r.leader = h > a ? 0 : h < a ? 1 : 255;
    r.logvalue = LatestScoringLogValue();
    r.period = MATCH().period;
    r.homescore = static_cast<std::int16_t>(h);
    r.awayscore = static_cast<std::int16_t>(a);
    r.overtimemode = GAMEOPT_GetOvertimeMode();
    r.context[0] = GAMEFLOW_LeagueContext(0);
    r.context[1] = GAMEFLOW_LeagueContext(1);
    ZRVBC_DispatchPayload(EV_PERIOD_SUMMARY, &r);
}

void RaiseStoppageSummary(std::int32_t reason) {
    StoppageSummary r{};
    r.netflag = 1;
    r.period = MATCH().period;
    r.reason = reason;
    AI_FillStoppageSummary(&r);
    // Set again after the fill, so the flow's own period and reason stand whatever the fill wrote.
    r.period = MATCH().period;
    r.reason = reason;
    ZRVBC_DispatchPayload(EV_STOPPAGE_SUMMARY, &r);
}

// State operations ----------------------------------------------------------

void ShootoutAttemptSetup() {
    MATCH().shootingside = static_cast<std::int8_t>(MATCH().attempts & 1);
    SHOOTOUT_SetupAttempt(MATCH().attempts);
}

void EnterNewGame() {
    if (GAME_IsShootout())
        ShootoutAttemptSetup();
    CUE_Post(CueDirector{DirectorCall::NewPlay});
}
void UpdateNewGame() {
    CUE_Post(CueScene{SceneCall::ResetActors});
    // GAMESTATE_Set runs the first update at frame 0 and the ticks that follow see 0, 1 and 2, so
    // after GAMEFLOW_NewGame the third tick leaves this state. The actors are reset on each of
    // these updates.
    if (F.frames > 1) {
        CUE_Post(CueStoryCall{StoryCall::BeginPlay});
        GAMESTATE_Set(GAME_STATE_WHISTLE);
    }
}
void ExitNewGame() {
    if (GAME_IsShootout()) {
        CUE_Post(CueAudio{AudioCall::MasterVolume100});
        ShootoutAttemptSetup();
    }
}

// A penalty shot's face-off (the clock stopped, not a shoot-out) introduces
// its shooter and the goalie he faces; only presentation listens.
void IntroduceShooter() {
    const Skater* shooter = SKATER_Get(GAME_GetShooter());
    if (!CLOCK_IsStopped() || GAME_IsShootout() || !shooter)
        return;
    const std::int32_t side = shooter->handle < AI_SKATERS_PER_TEAM ? 0 : 1;
    ZRVBC_BroadcastEvent(EV_SHOOTER_INTRO, shooter->handle,
                         COACH_GoalieInNetHandle(COACH_Get(1 - side)));
}

void EnterFaceoffSetup() {
    CUE_Post(CueOverlay{2, 0, 0});
    CTRLASSIGN_LoadFromSetup(); // the controllers take their turns afresh at every draw
    AI_FaceoffPrepare();
    BothWindowEvents();
    IntroduceShooter();
    CUE_Post(CueStoryCall{StoryCall::FaceoffIntro});
}
void UpdateFaceoffSetup() {
    if (Idle())
        GAMESTATE_Set(GAME_STATE_FACEOFF_WAIT);
}
void ExitFaceoffSetup() {
    CUE_Post(CueStoryCall{StoryCall::EndPlay});
    ++F.faceoffcount;
    // GAMEFLOW_OnStoppage zeroes the play count at the end of a period but leaves the face-off
    // count running.
    ++F.playcount;
}

void EnterFaceoffWait() {
    if (Online())
        MATCH_Online().NotifyPeer();
}
void UpdateFaceoffWait() {
    // Offline the wait is over within the same GAMESTATE_Set call that began it. Online this state
    // never leaves by itself; the face-off begins when GAMEFLOW_ToFaceoff is called.
    if (!Online()) {
        GAMEFLOW_ToFaceoff();
        return;
    }
    CUE_Post(CueStoryCall{StoryCall::PresentStep});
    if (!PauseRequested())
        CUE_Post(CueOverlay{47, 0, 0});
}

void EnterFaceoff() {
    const MatchState& m = MATCH();
    CUE_Post(CueReplay{ReplayCall::DirectorReset});
    // Reason 3 is the end of a period. Reason 2 is what GAMEFLOW_NewGame leaves behind, so the
    // first face-off of a match takes the second test.
    if (!GAME_IsShootout() && F.reason == 3)
        ZRVBC_BroadcastEvent(EV_PERIOD_FACEOFF, m.period, m.periodsplayed);
    if (F.reason == 2)
        ZRVBC_BroadcastEvent(EV_PERIOD_RESUME, m.period, m.periodsplayed);
    AI_FaceoffSetup();
    RULES_SetChecking(true);
    s_snapshots->RequestRestore();
}
void UpdateFaceoff() {
    if (F.frames == 0)
        CUE_Post(CueCamera{CameraCall::GameplayCoverage});
    // The draw must not advance while the restore requested on entry is pending, since that
    // restore would land on top of it.
    if (s_snapshots->RestorePending())
        return;
    // A penalty shot or shoot-out attempt has no line-up step, where the
    // face-off clears the rules block; the whistle that ended the last one
    // must not stop this one.
    if (MATCH().clockstopped && MATCH().faceoff.timer == 0)
        RULES_ResetForFaceoff();
    FACEOFF_Update();
}

void EnterLive() {
    CUE_Post(CueStoryCall{StoryCall::PlayStart});
    GAME_ClearStoppage();
    if (CLOCK_IsStopped())
        AI_ReleaseShooter();
    if (!GAME_IsShootout()) {
        if (F.reason == 9)
            ZRVBC_BroadcastEvent(EV_PLAY_AFTER_GOAL);
        else
            AI_ResumeAfterWhistle();
    }
    g_MatchSide.injurystoppage = 0;
    ZRVBC_BroadcastEvent(EV_PLAY_LIVE);
    // The hold blocks GAMEFLOW_TryStartStory, so live play lifts it.
    F.flags &= ~GF_PLAYHELD;
    CUE_Post(CueDirector{DirectorCall::ClearGameplay});
}
void UpdateLive() {
    if (F.pendingpause)
        GAMEFLOW_ArmPendingPause();
}

void EnterStoppage() {
    CUE_Post(CueDirector{DirectorCall::Stoppage});
    std::memcpy(F.stoppageposition, AI_GetTuning().stoppageposition, sizeof F.stoppageposition);
    CUE_Post(CueReplay{ReplayCall::Stoppage});
    CUE_Post(CueCamera{CameraCall::Stoppage});
    if (!MATCH_Story().SuppressesStoppageEvent())
        ZRVBC_BroadcastEvent(EV_STOPPAGE_STATE, F.reason);
    // Reason 33 is the penalty shot. It is tested first, so it never advances the shoot-out's
    // attempt count.
    if (F.reason == 33) {
        AI_PenaltyShotSetup();
        MATCH().clockstopped = 1;
        F.flags |= GF_PLAYHELD;
    } else if (GAME_IsShootout()) {
        SHOOTOUT_NextAttempt();
    }
    if (g_MatchSide.injurystoppage > 1)
        F.flags |= GF_PLAYHELD;
}
void UpdateStoppage() {
    const AITuning& t = AI_GetTuning();
    std::memcpy(F.stoppageposition, t.stoppageposition, sizeof F.stoppageposition);
    // The state leaves on the first update whose frame count exceeds the delay: reason 17 waits
    // through frame 30 and goes on at 31. A goal, reason 9, has its own tuned delay.
    const std::int32_t delay = F.reason == 9 ? t.goaldelay : F.reason == 17 ? 30 : t.stoppagedelay;
    // The referee holds off the spot while the delay runs.
    MATCH().refereehold = F.frames <= delay ? 1 : 0;
    if (F.frames <= delay)
        return;
    // While this flag is set, UpdateWhistle does not start a period although the clock reads zero.
    if (ClockAtZero())
        F.flags |= GF_PERIODENDWHISTLE;
    if (GAMEFLOW_CheckPeriodEnd(0) != 0)
        RequestSnapshot();
    // Penalty shots and shoot-out attempts run with the clock stopped and open no line changes.
    if (!CLOCK_IsStopped())
        GAMEFLOW_OpenLineChanges();
    GAMESTATE_Set(GAME_STATE_WHISTLE);
}
void ExitStoppage() {
    // Back to -1 so that GAMEFLOW_WhistleOverlays begins again with item 0.
    F.overlaystep = -1;
    CUE_Post(CueScene{SceneCall::ClearIndicators});
    ResetStoppageAI();
    if (Decided())
        CUE_Post(CueScene{SceneCall::ResetActors});
    // Periods count from 0, so this is the end of the third, with the clock run out.
    if (GAMEOPT_GetOvertimeMode() == 3 && MATCH().period == 2 && ClockAtZero()) {
        AI_OvertimePrepare(0);
        AI_OvertimePrepare(1);
    }
    // Stays off through the whistle; EnterFaceoff turns it on again.
    RULES_SetChecking(false);
    if (CLOCK_IsStopped())
        AI_ShooterClean();
    CUE_Post(CueScene{SceneCall::CloseDoors});
    PUCK_SetVisible(false);
}

void EnterFightStart() {
    RULES_SetChecking(false);
    PUCK_SetVisible(false);
    BothWindowEvents();
    CUE_Post(CueStoryCall{StoryCall::Stop});
}
void UpdateFightStart() {
    if (Idle())
        GAMESTATE_Set(GAME_STATE_FIGHT);
}

// The set-up must come first, because the test after it asks whether a fight is now in progress.
// This state has no update work, so it lasts until GAMEFLOW_EndFight or another state change.
void EnterFight() {
    FIGHT_SetUp();
    if (FIGHT_IsInProgress()) {
        RULES_SetChecking(true);
        CUE_Post(CueDirector{DirectorCall::Fight});
    }
    CUE_Post(CueStoryCall{StoryCall::EndPlay});
}
void ExitFight() {
    RULES_SetChecking(true);
}

void EnterFightOver() {
    CUE_Post(CueReplay{ReplayCall::DirectorReset});
    CUE_Post(CueStoryCall{StoryCall::BeginPlay});
    AI_FightClean();
    CUE_Post(CueScene{SceneCall::FightOver});
    if (FIGHT_GetState() != FIGHT_STATE_NONE)
        FIGHT_SetState(FIGHT_STATE_RELEASE);
    // The stoppage that began the fight left its calls waiting: the fight's
    // end is their whistle.
    AI_PenaltyBox();
    RequestSnapshot();
    GAMEFLOW_OpenLineChanges();
    // Moves on from inside the enter: this state's exit and the whistle's enter and first update
    // run here, and the outer GAMESTATE_Set then updates the whistle once more.
    GAMESTATE_Set(GAME_STATE_WHISTLE);
}
void UpdateFightOver() {
    GAMESTATE_Set(GAME_STATE_WHISTLE);
}
void ExitFightOver() {
    F.overlaystep = -1;
    ResetStoppageAI();
}

void EnterGameOver() {
    if (GAMEFLOW_LeagueEndTestB())
        ZRVBC_BroadcastEvent(EV_LEAGUE_END);
    // A match ended this way quits at once, without stars or a menu.
    if (COACH_Get(0)->matchend != 0) {
        GAMEFLOW_SetQuit(2);
        return;
    }
    GAMEFLOW_ComputeStars(nullptr, nullptr, nullptr);
    if (ConnectionShowsMenus())
        CTRL_Menus().RequestPause(3);
}

void EnterWhistle() {
    F.goaliechoice[0] = 0;
    PASS_OnStoppage();
    CUE_Post(CueStoryCall{StoryCall::Stop});
}
// Holds the match until the presentation is idle and the line-change windows are closed, then
// picks the next state. Each early return means the same checks run again on the next tick.
void UpdateWhistle() {
    // Set when an intermission begins, and cleared by GAMEFLOW_Resume.
    if (F.intermissionwait)
        return;
    const bool goeson = GAMEFLOW_CheckPeriodEnd(0) != 0;
    if (goeson)
        GAMEFLOW_WhistleOverlays();
    if (F.goalieann[0] == F.goaliechoice[0] && goeson) {
        CUE_Post(CueReplay{ReplayCall::DirectorReset});
        F.goaliechoice[0] = 0;
    }
    if (!(F.flags & GF_PERIODENDWHISTLE) && ClockAtZero()) {
        AI_StartPeriod();
        CUE_Post(CueScene{SceneCall::PeriodStart});
    }
    GAMEFLOW_UpdateLineChanges();
    if (GAME_IsShootout() && MATCH().attempts == 0 && F.frames == 10) {
        // The first whistle that gets here only counts; the overlay appears from the second one
        // on.
        if (F.shootoutoverlays != 0)
            CUE_Post(CueOverlay{30, 0, 0});
        ++F.shootoutoverlays;
    }
    if (!Idle())
        return;
    // An open window keeps the presentation stepping, so play cannot go on before the lines are
    // settled.
    if (WindowOpen()) {
        CUE_Post(CueStoryCall{StoryCall::PresentStep});
        return;
    }
    CUE_Post(CueStoryCall{StoryCall::FinishPresentation});
    if (Decided()) {
        // The end takes two passes. The first computes and raises the stars, sets GF_GAMEEND and
        // enters the whistle again so that their presentation can run; the second finds the flag
        // and goes to the game over state. A league end test that holds skips the stars and goes
        // there directly.
        if (!(F.flags & GF_GAMEEND) && !GAMEFLOW_LeagueEndTestA() && !GAMEFLOW_LeagueEndTestB() &&
            !GAMEFLOW_LeagueEndTestC()) {
            GAMEFLOW_ComputeStars(nullptr, nullptr, nullptr);
            F.flags |= GF_GAMEEND;
            CUE_Post(CueStoryCall{StoryCall::EndPlay});
            RaiseStars();
            CUE_Post(CueStoryCall{StoryCall::BeginPlay});
            GAMESTATE_Set(GAME_STATE_WHISTLE);
        } else {
            F.flags |= GF_GAMEEND;
            GAMESTATE_Set(GAME_STATE_GAME_OVER);
        }
        return;
    }
    if (F.reason == 3) {
        if (g_GameData.gameMode == 9) {
            GAMEFLOW_SetQuit(2);
            return;
        }
        // The intermission runs through three values: 0 begins the break and asks for the menu, 1
        // waits, and 2, set by GAMEFLOW_Resume, lets the code fall through and resets it to 0 for
        // the next period.
        if (F.intermission == 0) {
            F.intermissionwait = 1;
            F.intermission = 1;
            if (ConnectionShowsMenus())
                CTRL_Menus().RequestPause(2);
            return;
        }
        if (F.intermission == 1)
            return;
        F.intermission = 0;
    }
    if (WindowOpen())
        return;
    if (GAME_IsShootout()) {
        RaiseShootoutAttempt();
        GAMESTATE_Set(GAME_STATE_FACEOFF_SETUP);
    } else if (Decided()) {
        GAMESTATE_Set(GAME_STATE_GAME_OVER);
    } else if (!LINECHG_IsChangePending()) {
        GAMESTATE_Set(GAME_STATE_FACEOFF_SETUP);
    }
}
void ExitWhistle() {
    if (F.pendingpause)
        GAMEFLOW_ArmPendingPause();
    AI_ResetNets();
}

void Nothing() {}

// The three pointers are called without a null check, so a phase with no work uses Nothing.
struct StateOps {
    void (*enter)();
    void (*update)();
    void (*exit)();
};
// Indexed by GAME_STATE_*.
const StateOps kStates[12] = {
    {EnterNewGame, UpdateNewGame, ExitNewGame},
    {EnterFaceoffSetup, UpdateFaceoffSetup, ExitFaceoffSetup},
    {EnterFaceoffWait, UpdateFaceoffWait, Nothing},
    {EnterFaceoff, UpdateFaceoff, Nothing},
    {EnterLive, UpdateLive, Nothing},
    {EnterStoppage, UpdateStoppage, ExitStoppage},
    {EnterFightStart, UpdateFightStart, Nothing},
    {EnterFight, Nothing, ExitFight},
    {EnterFightOver, UpdateFightOver, ExitFightOver},
    {EnterGameOver, Nothing, Nothing},
    {EnterWhistle, UpdateWhistle, ExitWhistle},
    {Nothing, Nothing, Nothing},
};
// The bound must match the length of kStates. F.state holds -1 when there is no state.
bool Valid(std::int32_t s) {
    return s >= 0 && s < 12;
}

// Does not change the state itself; callers set the whistle after posting their own events.
void EndPlayAndGoToWhistle(bool notifyonline) {
    CUE_Post(CueStoryCall{StoryCall::EndPlay});
    CUE_Post(CueReplay{ReplayCall::DirectorReset});
    if (notifyonline && Online())
        MATCH_Online().NotifyPeer();
}
} // namespace

void GameFlowSnapshots::RequestSnapshot() {
    AI_RequestMilestone();
}
void GameFlowSnapshots::RequestRestore() {
    MILESTONE_RequestRestore();
}
bool GameFlowSnapshots::RestorePending() {
    return MILESTONE_IsRestoreRequested();
}
void GAMEFLOW_SetSnapshots(GameFlowSnapshots* snapshots) {
    s_snapshots = snapshots ? snapshots : &s_milestones;
}

// Runs the old state's exit, the new state's enter and one update, and may be called again from
// inside any of them. During the enter, F.frames still holds the old state's count. An invalid
// number is stored as -1, and then nothing runs until the next valid state is set.
void GAMESTATE_Set(std::int32_t state) {
    if (Valid(F.state))
        kStates[F.state].exit();
    F.state = Valid(state) ? state : -1;
    if (Valid(F.state))
        kStates[F.state].enter();
    F.frames = 0;
    // The enter may have moved on: run the update of the state current now.
    if (Valid(F.state))
        kStates[F.state].update();
}

void GAMESTATE_Update() {
    if (Valid(F.state))
        kStates[F.state].update();
    // When the update above changed the state, this increment already counts for the new one: it
    // had frame 0 inside GAMESTATE_Set and sees 1 on its next tick. A state set from elsewhere
    // sees frame 0 twice.
    ++F.frames;
}

void GAMEFLOW_NewGame() {
    PRACTICE_Get().Reset();
    GAMEFLOW_ClearGoalieMenuRecord();
    F.pendingpause = 0;
    // One step before period 0, which the broadcast further down announces.
    MATCH().period = -1;
    MATCH().periodsplayed = -1;
    AI_NewGameReset();
    TENSION_ResetBoth();
    MATCHSW_Clear();
    PENALTY_ClearBook();
    FACEOFF_NewGame();
    // Clears the low eight flag bits only; higher ones survive a new game.
    F.flags &= ~0xFFu;
    // Written directly, so no exit or enter runs while the rest of the match is still being reset.
    F.state = GAME_STATE_NEW_GAME;
    F.replayrequest = 0;
    CloseWindows();
    F.reason = 2;
    F.frames = F.faceoffcount = F.playcount = F.shootoutoverlays = 0;
    F.hitcounter = 0;
    F.intermission = F.intermissionwait = 0;
    F.goalieann[0] = F.goalieann[1] = -1;
    F.goalieann[2] = 0;
    AI_StartPeriod();
    ZRVBC_BroadcastEvent(EV_PERIOD_FACEOFF, 0, 0);
    if (!SnapshotSuppressed()) {
        RequestSnapshot();
    } else {
        // The actors' reset leaves every player at controller 0, a person's;
        // the restore of this snapshot at the first face-off hands them back
        // to the computer. Without one (a league game) that is done here: the
        // controllers' slots take their players again at their next update.
        for (std::int32_t h = 0; h < AI_SKATER_HANDLES; ++h)
            AIOBJ_SetHumanControl(h, false);
    }
    // With no valid state, the GAMESTATE_Set below skips the exit and runs just the enter and the
    // first update.
    F.state = -1;
    AI_NewGameSetup();
    AISOLVER_Init();
    GAMEFLOW_UpdateExtraAttacker();
    GAMESTATE_Set(GAME_STATE_NEW_GAME);
}

void GAMEFLOW_OnStoppage(std::int32_t reason) {
    MatchState& m = MATCH();
    F.reason = reason;
    F.flags &= ~(GF_GAMEEND | GF_REOPENLINES);
    GAMEFLOW_UpdateExtraAttacker();
    // The clock flag still describes the play that has just ended, as it is renewed further down.
    // This branch therefore moves the lines on after a penalty shot.
    if (CLOCK_IsStopped() && !GAME_IsShootout()) {
        SetNextLine(0);
        SetNextLine(1);
    }
    // A penalty shot raises the flag at the stoppage that awards it, and the next stoppage finds
    // it and sends the cues. In a shoot-out they go out at each stoppage.
    if ((F.flags & GF_PENALTYSHOTCUES) || GAME_IsShootout()) {
        F.flags &= ~GF_PENALTYSHOTCUES;
        const Coach* c = COACH_Get(0);
        ZRVBC_BroadcastEvent(EV_STORY_CUE, c->storyteam, 100);
        ZRVBC_BroadcastEvent(EV_STORY_CUE, c->storyplayer[0], 44);
        ZRVBC_BroadcastEvent(EV_STORY_CUE, c->storyplayer[1], 44);
    } else if (reason == 33) {
        F.flags |= GF_PENALTYSHOTCUES;
    }
    // A period ends when its time is up, reason 3, or with a goal, reason 9, in overtime.
    if (reason == 3 || (m.period > 2 && reason == 9)) {
        BothWindowEvents();
        if (m.period != 255) {
            if (GAMEFLOW_CheckPeriodEnd(1) == 2) {
                AI_ShootoutSetup();
                m.shootoutstarted = 1;
                m.clockstopped = 1;
                // One before the first attempt, because entering the stoppage state below calls
                // SHOOTOUT_NextAttempt.
                SHOOTOUT_SetAttemptCount(-1);
                // 255 stands for the shoot-out, so its later stoppages do not come through this
                // block again.
                m.period = 255;
                m.shootingside = 0;
                ZRVBC_BroadcastEvent(EV_STORY_CUE, StoryTeam(), 98);
            }
            F.playcount = 0;
            RaisePeriodSummary();
        }
    } else {
        RaiseStoppageSummary(reason);
    }
    m.clockstopped = reason == 33 || GAME_IsShootout() ? 1 : 0;
    if (reason != 3 && reason != 4 && reason != 9 && reason != 33)
        LESSONMGR_PickHint();
    GAME_SetStoppage();
    AI_StoppageReset();
    FACEOFF_Setup(true); // the rules chose the spot
    COACH_ClearBoth();
    // Cleared before the state is set, because EnterStoppage and the league end below may raise
    // GF_PLAYHELD again.
    F.flags &= ~(GF_PLAYHELD | GF_STORYDEFERRED);
    CloseWindows();
    // Written a second time, so the stoppage's own reason holds whatever the calls above did to
    // it.
    F.reason = reason;
    CUE_Post(CueStoryCall{StoryCall::BeginPlay});
    // A fight skips the end-of-match check here; UpdateWhistle makes it after the fight.
    if (reason == 20) {
        GAMESTATE_Set(GAME_STATE_FIGHT_START);
    } else {
        if (GAMEFLOW_CheckPeriodEnd(1) == 0) {
            if (Online())
                MATCH_Online().NotifyDecided();
            if (GAME_IsShootout())
                CUE_Post(CueAudio{AudioCall::ShootoutEnd});
            if (GAMEFLOW_LeagueEndTestA() || m.afterwhistle || GAMEFLOW_LeagueEndTestB() ||
                GAMEFLOW_LeagueEndTestC()) {
                AI_HideCrowdActor();
                F.flags |= GF_PLAYHELD;
                ZRVBC_BroadcastEvent(EV_GAME_END_HELD);
            }
            GAMEFLOW_ComputeStars(nullptr, nullptr, nullptr);
            ZRVBC_BroadcastEvent(COACH_Get(0)->score != COACH_Get(1)->score ? EV_GAME_DECIDED
                                                                            : EV_GAME_TIED);
        }
        GAMESTATE_Set(GAME_STATE_STOPPAGE);
    }
    AI_PenaltyBox();
}

void GAMEFLOW_ToFaceoff() {
    GAMESTATE_Set(GAME_STATE_FACEOFF);
}
void GAMEFLOW_ToLivePlay() {
    GAMESTATE_Set(GAME_STATE_LIVE);
}

void GAMEFLOW_EndFight() {
    CUE_Post(CueHideOverlays{});
    GAMESTATE_Set(GAME_STATE_FIGHT_OVER);
    // The whistle is already the current state here, because EnterFightOver passes straight
    // through to it.
    GAMEFLOW_OpenLineChanges();
}

void GAMEFLOW_Resume(std::int32_t reason) {
    if (reason == 2) {
        CUE_Post(CueScene{SceneCall::PeriodReset});
        if (!GAME_IsShootout()) {
            SetNextLine(0);
            SetNextLine(1);
        }
        CUE_Post(CueStoryCall{StoryCall::EndPlay});
        CUE_Post(CueReplay{ReplayCall::DirectorReset});
        ZRVBC_BroadcastEvent(EV_STORY_CUE, StoryTeam(), 82);
        CUE_Post(CueStoryCall{StoryCall::BeginPlay});
        // Lets UpdateWhistle past the intermission it is waiting in.
        F.intermission = 2;
        GAMESTATE_Set(GAME_STATE_WHISTLE);
    } else if (WindowOpen()) {
        // The time stamp is left alone, so the limits in GAMEFLOW_UpdateLineChanges still count
        // from the original opening.
        F.window[0] = F.window[1] = 1;
        CUE_Post(CueStoryCall{StoryCall::EndPlay});
        CUE_Post(CueReplay{ReplayCall::DirectorReset});
        GAMESTATE_Set(GAME_STATE_WHISTLE);
    }
    // Cleared after the state change: while it is set, the update run inside GAMESTATE_Set returns
    // at once, and the whistle's work starts with the next tick.
    F.intermissionwait = 0;
    if (F.goalieann[2]) {
        const Skater* s = SKATER_Get(F.goalieann[0]);
        ZRVBC_BroadcastEvent(EV_GOALIE_ANNOUNCE, s ? s->identifier : F.goalieann[0]);
        F.goalieann[2] = 0;
    }
    if (F.flags & GF_AUDIOCUE) {
        CUE_Post(CueAudio{AudioCall::PendingCue});
        F.flags &= ~GF_AUDIOCUE;
    }
    // GAMEFLOW_QuickWhistle leaves this flag so that line changes open on resuming. A new stoppage
    // in between drops it.
    if (F.flags & GF_REOPENLINES) {
        GAMEFLOW_OpenLineChanges();
        F.flags &= ~GF_REOPENLINES;
    }
}

// A replay request needs two calls. The first turns 1 into 2 and sets GF_STORYDEFERRED; the next
// one, if no window is open, broadcasts the permission and returns true. The 2 stays until
// GAMEFLOW_ClearReplayRequest, so without that the flag is set again on the following call.
bool GAMEFLOW_TryStartStory() {
    if ((F.flags & GF_PLAYHELD) || FightActive() || MATCH_Story().Presenting())
        return false;
    if (!(F.flags & GF_STORYDEFERRED) || WindowOpen()) {
        if (F.replayrequest == 1)
            F.replayrequest = 2;
        if (F.replayrequest == 2)
            F.flags |= GF_STORYDEFERRED;
        return false;
    }
    if (MATCH_Replays().AutoReplayStoppable() || GAME_IsPlayStopped())
        CUE_Post(CueReplay{ReplayCall::EndReplay});
    ZRVBC_BroadcastEvent(EV_STORY_PERMITTED);
    F.flags &= ~GF_STORYDEFERRED;
    return true;
}

static void ApplyWhistle(bool aihook) {
    BothWindowEvents();
    F.flags |= GF_PLAYHELD;
    CloseWindows();
    CUE_Post(CueDirector{DirectorCall::StopScript});
    // A running stoppage is left to finish its delay, since UpdateStoppage goes to the whistle by
    // itself.
    if (F.state != GAME_STATE_STOPPAGE) {
        if (aihook)
            AI_Whistle();
        GAMESTATE_Set(GAME_STATE_WHISTLE);
    }
}

void GAMEFLOW_RequestGoalieWhistle() {
    if (F.state == GAME_STATE_LIVE || !CLOCK_HasPeriodStarted() || ClockAtZero() || FightActive() ||
        F.state == GAME_STATE_FACEOFF || Decided())
        return;
    F.flags |= GF_PLAYHELD | GF_GOALIEWHISTLE;
    // While a pause is requested only the flags are set, and GF_GOALIEWHISTLE marks the whistle as
    // still due.
    if (PauseRequested())
        return;
    F.flags &= ~GF_GOALIEWHISTLE;
    ApplyWhistle(true);
}

void GAMEFLOW_ForceWhistle() {
    ApplyWhistle(false);
}

void GAMEFLOW_QuickWhistle(std::int32_t cue) {
    if (FightActive() || Decided())
        return;
    EndPlayAndGoToWhistle(true);
    ZRVBC_BroadcastEvent(EV_STORY_CUE, StoryTeam(), 86, cue);
    F.flags |= GF_REOPENLINES;
    CUE_Post(CueStoryCall{StoryCall::BeginPlay});
    GAMESTATE_Set(GAME_STATE_WHISTLE);
}

void GAMEFLOW_GoalieChangeWhistle(std::int32_t handle, std::int32_t value) {
    EndPlayAndGoToWhistle(true);
    // Handles run 20 to a team, so 25 belongs to team 1.
    const GoalieChangeRecord r{handle / 20, handle, value};
    ZRVBC_DispatchPayload(EV_GOALIE_CHANGE, &r);
    CUE_Post(CueStoryCall{StoryCall::BeginPlay});
    if (F.state != GAME_STATE_STOPPAGE)
        GAMESTATE_Set(GAME_STATE_WHISTLE);
    SetNextLine(handle / 20 ? 1 : 0);
}

void GAMEFLOW_ForceFaceoffState() {
    // Writes the state alone: no exit, enter or update runs, and the frame count carries on.
    F.state = GAME_STATE_FACEOFF;
}

void GAMEFLOW_ResetForRestart() {
    F.replayrequest = 0;
    F.reason = 0;
    F.frames = 0;
    F.overlaystep = -1;
    F.goalieann[0] = F.goalieann[1] = -1;
    F.goalieann[2] = 0;
    F.flags &= ~(GF_PLAYHELD | GF_PERIODENDWHISTLE);
    // Offline this runs straight through the wait into the face-off, so the resets below come
    // after EnterFaceoff. With the reason at 0, neither period event is sent there.
    GAMESTATE_Set(GAME_STATE_FACEOFF_WAIT);
    MATCHSTATE_Reset();
    PRACTICE_Get().Reset();
    CUE_Post(CueReplay{ReplayCall::Restart});
    ++F.restartserial;
    CUE_Post(CueAudio{AudioCall::SpeechSlices});
}

void GAMEFLOW_OpenLineChanges() {
    if (F.reason == 3)
        return;
    const bool manual0 = Manual(0), manual1 = Manual(1);
    F.window[0] = F.window[1] = 1;
    // A side 1 that is not run by hand chooses at once and its window closes.
    if (!manual1) {
        SetNextLine(1);
        F.window[1] = 0;
    }
    if (manual0)
        CUE_Post(CueLineScreen{0});
    if (manual1)
        CUE_Post(CueLineScreen{1});
    // When only side 1 chooses by hand, side 0 waits and picks in GAMEFLOW_UpdateLineChanges once
    // that window has closed, which gives the home side the last change.
    if (!manual0 && !manual1)
        SetNextLine(0);
    F.windowstamp = Now();
}

void GAMEFLOW_UpdateLineChanges() {
    if (!WindowOpen())
        return;
    std::int32_t elapsed = Now() - F.windowstamp;
    if (elapsed < 0)
        elapsed = 80000;
    // Side 0 is not looked at until side 1 has closed. Both limits count from the same stamp, so
    // side 0 closes once 50000 has passed, not 50000 after side 1.
    if (F.window[1]) {
        if (elapsed <= 30000)
            return;
        F.window[1] = 0;
        CUE_Post(CueLineWindow{1, F.window[1]});
    }
    if (F.window[0]) {
        if (!Manual(0))
            SetNextLine(0);
        if (elapsed > 50000) {
            F.window[0] = 0;
            CUE_Post(CueLineWindow{0, F.window[0]});
        }
    }
}

void GAMEFLOW_WhistleOverlays() {
    const std::int32_t items = AI_GetTuning().stoppageitems;
    if (Decided()) {
        CUE_Post(CueHideOverlays{});
        F.overlaystep = items;
        return;
    }
    // One step every 90 frames after the first five: frames 5 to 94 give 0 and 95 gives 1.
    // Comparing with the last step posts each item once.
    const std::int32_t k = F.frames >= 5 ? (F.frames - 5) / 90 : -1;
    if (k == F.overlaystep || k == -1)
        return;
    F.overlaystep = k;
    // After a goal the steps still advance, but no items are shown.
    if (k < items && F.reason != 9) {
        CUE_Post(CueOverlayItem{k});
        CUE_Post(CueOverlay{31, 0, 0});
    }
}

void GAMEFLOW_RequestReplay() {
    // A request already taken up, 2, is not set back to 1.
    if (F.replayrequest != 2)
        F.replayrequest = 1;
}
void GAMEFLOW_ClearReplayRequest() {
    F.replayrequest = 0;
}
void GAMEFLOW_SetGoalieAnnouncement(std::int32_t handle, std::int32_t side) {
    F.goalieann[0] = handle;
    F.goalieann[1] = side;
    F.goalieann[2] = 1;
}
void GAMEFLOW_ClearGoalieAnnouncement() {
    F.goalieann[0] = -1;
    F.goalieann[2] = 0;
}
void GAMEFLOW_SetAudioCuePending() {
    F.flags |= GF_AUDIOCUE;
}
std::int32_t GAMEFLOW_GetFaceoffCount() {
    return F.faceoffcount;
}
std::int32_t GAMEFLOW_GetPlayCount() {
    return F.playcount;
}
std::int32_t GAMEFLOW_GetStoppageDetail() {
    return F.stoppagedetail;
}
void GAMEFLOW_SetStoppageDetail(std::int32_t value) {
    F.stoppagedetail = value;
}
void GAMEFLOW_SetGoalieChoice(int side, std::int32_t value) {
    // Slot 0 is the one the whistle state clears and compares, so sides 0 and 1 use slots 1 and 2.
    if (side == 0 || side == 1)
        F.goaliechoice[1 + side] = value;
}
std::int32_t GAMEFLOW_GetGoalieChoice(int side) {
    return side == 0 || side == 1 ? F.goaliechoice[1 + side] : 0;
}
void GAMEFLOW_SetPendingPause(std::int32_t level) {
    F.pendingpause = level;
}
std::int32_t GAMEFLOW_GetPendingPause() {
    return F.pendingpause;
}
// Takes effect only once armed, which UpdateLive and ExitWhistle do for a waiting level. Both
// fields are then cleared, so a level is applied once.
void GAMEFLOW_ApplyPendingPause() {
    if (F.pendingarmed)
        CTRL_SetPauseLevel(F.pendingpause);
    if (F.pendingarmed) {
        F.pendingpause = 0;
        F.pendingarmed = 0;
    }
}
void GAMEFLOW_DisarmPendingPause() {
    // The level is kept, so the next update in live play arms it again.
    F.pendingarmed = 0;
}
void GAMEFLOW_ArmPendingPause() {
    if (F.pendingpause)
        F.pendingarmed = 1;
}
