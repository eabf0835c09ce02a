#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/matchworld.h"

#include "cmn/ai/core/aisolver.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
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
#include "cmn/ai/team/offence/offcoach.h"
#include "cmn/ai/tutorial/lessonmgr.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/shell/ctrlqueue.h"
#include "cmn/shell/gametimer.h"

#include <cstring>

namespace {
GameFlowSnapshots s_milestones;
GameFlowSnapshots* s_snapshots = &s_milestones;
GameFlowState& F = g_GameFlow;

// The calls of the states: the AI's and the online session's directly, the
// rest are presentation's cues.
void Call(GameFlowCall what, std::int32_t arg = 0) {
    switch (what) {
    case GFC_AI_WHISTLE:
        AI_Whistle();
        break;
    case GFC_AI_STOPPAGE_RESET:
        AI_StoppageReset();
        break;
    case GFC_AI_NEWGAME_RESET:
        AI_NewGameReset();
        break;
    case GFC_COACH_CLEARBOTH:
        COACH_ClearBoth();
        break;
    case GFC_NETS_BACK:
        AI_ResetNets();
        break;
    case GFC_HIDE_PUCK:
        PUCK_SetVisible(false);
        break;
    case GFC_RULE_CHECKING:
        RULES_SetChecking(arg != 0);
        break;
    case GFC_ONLINE_NOTIFY:
        MATCH_Online().NotifyPeer();
        break;
    case GFC_EXECUTOR_NETWORK:
        MATCH_Online().NotifyDecided();
        break;
    default:
        CUE_Post(CUE_FLOW, what, arg);
        break;
    }
}
bool Idle() {
    return MATCH_Presentation().StoryIdle();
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
    Call(GFC_WINDOW_EVENT, 1);
    Call(GFC_WINDOW_EVENT, 0);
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
        const int star = g_GameData.stars[i];
        r.side[i] = static_cast<std::uint8_t>(star / 20);
        r.goalie[i] = star % 20 >= 18 ? 1 : 0;
    }
    ZRVBC_DispatchPayload(EV_STARS, &r);
}

void RaiseShootoutAttempt() {
    const MatchState& m = MATCH();
    ShootoutAttemptRecord r{};
    r.side = static_cast<std::uint8_t>(m.attempts & 1);
    r.attempts = static_cast<std::uint8_t>(m.attempts);
    const Skater* shooter = SKATER_Get(m.shooter);
    r.shooter = static_cast<std::uint8_t>(shooter ? shooter->identifier : 0);
    r.goalie = static_cast<std::uint8_t>(GoalieIdentifier(LINECHG_GetOpposingGoalie(r.side)));
    r.goals[0] = static_cast<std::uint8_t>(COACH_Get(0)->shootoutGoals);
    r.goals[1] = static_cast<std::uint8_t>(COACH_Get(1)->shootoutGoals);
    ZRVBC_DispatchPayload(EV_SHOOTOUT_ATTEMPT, &r);
}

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
    r.period = MATCH().period;
    r.reason = reason;
    ZRVBC_DispatchPayload(EV_STOPPAGE_SUMMARY, &r);
}

// State operations ----------------------------------------------------------

void ShootoutAttemptSetup() {
    MATCH().shootingside = static_cast<std::int8_t>(MATCH().attempts & 1);
    SHOOTOUT_SetupAttempt(MATCH().attempts);
}

void Enter0() {
    if (GAME_IsShootout())
        ShootoutAttemptSetup();
    Call(GFC_DIRECTOR_NEWPLAY);
}
void Update0() {
    Call(GFC_ACTOR_SCENE_RESET);
    if (F.frames > 1) {
        Call(GFC_STORY_BEGINPLAY);
        GAMESTATE_Set(GAME_STATE_WHISTLE);
    }
}
void Exit0() {
    if (GAME_IsShootout()) {
        Call(GFC_AUDIO_VOLUME100);
        ShootoutAttemptSetup();
    }
}

void Enter1() {
    Call(GFC_OVERLAY_EVENT, 2);
    CTRLASSIGN_LoadFromSetup(); // the controllers take their turns afresh at every draw
    AI_FaceoffPrepare();
    BothWindowEvents();
    Call(GFC_STORY_FACEOFF_INTRO);
}
void Update1() {
    if (Idle())
        GAMESTATE_Set(GAME_STATE_FACEOFF_WAIT);
}
void Exit1() {
    Call(GFC_STORY_ENDPLAY);
    ++F.faceoffcount;
    ++F.playcount;
}

void Enter2() {
    if (Online())
        Call(GFC_ONLINE_NOTIFY);
}
void Update2() {
    if (!Online()) {
        GAMEFLOW_ToFaceoff();
        return;
    }
    Call(GFC_STORY_PRESENT_STEP);
    if (!PauseRequested())
        Call(GFC_OVERLAY_EVENT, 47);
}

void Enter3() {
    const MatchState& m = MATCH();
    Call(GFC_REPLAY_DIRECTOR_RESET);
    if (!GAME_IsShootout() && F.reason == 3)
        ZRVBC_BroadcastEvent(EV_PERIOD_FACEOFF, m.period, m.periodsplayed);
    if (F.reason == 2)
        ZRVBC_BroadcastEvent(EV_PERIOD_RESUME, m.period, m.periodsplayed);
    AI_FaceoffSetup();
    Call(GFC_RULE_CHECKING, 1);
    s_snapshots->RequestRestore();
}
void Update3() {
    if (F.frames == 0)
        Call(GFC_CAMERA_GAMEPLAY);
    if (s_snapshots->RestorePending())
        return;
    // A penalty shot or shoot-out attempt has no line-up step, where the
    // face-off clears the rules block; the whistle that ended the last one
    // must not stop this one.
    if (MATCH().clockstopped && MATCH().faceoff.timer == 0)
        RULES_ResetForFaceoff();
    FACEOFF_Update();
}

void Enter4() {
    Call(GFC_STORY_PLAYSTART);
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
    F.flags &= ~GF_PLAYHELD;
    Call(GFC_DIRECTOR_CLEAR_GAMEPLAY);
}
void Update4() {
    if (F.pendingpause)
        GAMEFLOW_ArmPendingPause();
}

void Enter5() {
    Call(GFC_DIRECTOR_STOPPAGE);
    std::memcpy(F.stoppageposition, AI_GetTuning().stoppageposition, sizeof F.stoppageposition);
    Call(GFC_AUTOREPLAY_STOPPAGE);
    Call(GFC_CAMERA_STOPPAGE);
    if (!MATCH_Presentation().StorySuppressesStoppageEvent())
        ZRVBC_BroadcastEvent(EV_STOPPAGE_STATE, F.reason);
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
void Update5() {
    const AITuning& t = AI_GetTuning();
    std::memcpy(F.stoppageposition, t.stoppageposition, sizeof F.stoppageposition);
    const std::int32_t delay = F.reason == 9 ? t.goaldelay : F.reason == 17 ? 30 : t.stoppagedelay;
    // The referee holds off the spot while the delay runs.
    MATCH().refereehold = F.frames <= delay ? 1 : 0;
    if (F.frames <= delay)
        return;
    if (ClockAtZero())
        F.flags |= GF_PERIODENDWHISTLE;
    if (GAMEFLOW_CheckPeriodEnd(0) != 0)
        RequestSnapshot();
    if (!CLOCK_IsStopped())
        GAMEFLOW_OpenLineChanges();
    GAMESTATE_Set(GAME_STATE_WHISTLE);
}
void Exit5() {
    F.overlaystep = -1;
    Call(GFC_CLEAR_INDICATORS);
    ResetStoppageAI();
    if (Decided())
        Call(GFC_ACTOR_SCENE_RESET);
    if (GAMEOPT_GetOvertimeMode() == 3 && MATCH().period == 2 && ClockAtZero()) {
        AI_OvertimePrepare(0);
        AI_OvertimePrepare(1);
    }
    Call(GFC_RULE_CHECKING, 0);
    if (CLOCK_IsStopped())
        AI_ShooterClean();
    Call(GFC_CLOSE_DOORS);
    Call(GFC_HIDE_PUCK);
}

void Enter6() {
    Call(GFC_RULE_CHECKING, 0);
    Call(GFC_HIDE_PUCK);
    BothWindowEvents();
    Call(GFC_STORY_STOP);
}
void Update6() {
    if (Idle())
        GAMESTATE_Set(GAME_STATE_FIGHT);
}

void Enter7() {
    FIGHT_SetUp();
    if (FIGHT_IsInProgress()) {
        Call(GFC_RULE_CHECKING, 1);
        Call(GFC_FIGHT_SHOT);
    }
    Call(GFC_STORY_ENDPLAY);
}
void Exit7() {
    Call(GFC_RULE_CHECKING, 1);
}

void Enter8() {
    Call(GFC_REPLAY_DIRECTOR_RESET);
    Call(GFC_STORY_BEGINPLAY);
    AI_FightClean();
    Call(GFC_FIGHT_STATE8);
    if (FIGHT_GetState() != FIGHT_STATE_NONE)
        FIGHT_SetState(FIGHT_STATE_RELEASE);
    // The stoppage that began the fight left its calls waiting: the fight's
    // end is their whistle.
    AI_PenaltyBox();
    RequestSnapshot();
    GAMEFLOW_OpenLineChanges();
    GAMESTATE_Set(GAME_STATE_WHISTLE);
}
void Update8() {
    GAMESTATE_Set(GAME_STATE_WHISTLE);
}
void Exit8() {
    F.overlaystep = -1;
    ResetStoppageAI();
}

void Enter9() {
    if (GAMEFLOW_LeagueEndTestB())
        ZRVBC_BroadcastEvent(EV_LEAGUE_END);
    if (COACH_Get(0)->matchend != 0) {
        GAMEFLOW_SetQuit(2);
        return;
    }
    GAMEFLOW_ComputeStars(nullptr, nullptr, nullptr);
    if (ConnectionShowsMenus())
        CTRL_Menus().RequestPause(3);
}

void Enter10() {
    F.goaliechoice[0] = 0;
    Call(GFC_STORY_STOP);
}
void Update10() {
    if (F.intermissionwait)
        return;
    const bool goeson = GAMEFLOW_CheckPeriodEnd(0) != 0;
    if (goeson)
        GAMEFLOW_WhistleOverlays();
    if (F.goalieann[0] == F.goaliechoice[0] && goeson) {
        Call(GFC_REPLAY_DIRECTOR_RESET);
        F.goaliechoice[0] = 0;
    }
    if (!(F.flags & GF_PERIODENDWHISTLE) && ClockAtZero()) {
        AI_StartPeriod();
        Call(GFC_SCENE_PERIOD_START);
    }
    GAMEFLOW_UpdateLineChanges();
    if (GAME_IsShootout() && MATCH().attempts == 0 && F.frames == 10) {
        if (F.shootoutoverlays != 0)
            Call(GFC_OVERLAY_EVENT, 30);
        ++F.shootoutoverlays;
    }
    if (!Idle())
        return;
    if (WindowOpen()) {
        Call(GFC_STORY_PRESENT_STEP);
        return;
    }
    Call(GFC_STORY_FINISH_PRESENT);
    if (Decided()) {
        if (!(F.flags & GF_GAMEEND) && !GAMEFLOW_LeagueEndTestA() && !GAMEFLOW_LeagueEndTestB() &&
            !GAMEFLOW_LeagueEndTestC()) {
            GAMEFLOW_ComputeStars(nullptr, nullptr, nullptr);
            F.flags |= GF_GAMEEND;
            Call(GFC_STORY_ENDPLAY);
            RaiseStars();
            Call(GFC_STORY_BEGINPLAY);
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
void Exit10() {
    if (F.pendingpause)
        GAMEFLOW_ArmPendingPause();
    Call(GFC_NETS_BACK);
}

void Nothing() {}

struct StateOps {
    void (*enter)();
    void (*update)();
    void (*exit)();
};
const StateOps kStates[12] = {
    {Enter0, Update0, Exit0},   {Enter1, Update1, Exit1},    {Enter2, Update2, Nothing},
    {Enter3, Update3, Nothing}, {Enter4, Update4, Nothing},  {Enter5, Update5, Exit5},
    {Enter6, Update6, Nothing}, {Enter7, Nothing, Exit7},    {Enter8, Update8, Exit8},
    {Enter9, Nothing, Nothing}, {Enter10, Update10, Exit10}, {Nothing, Nothing, Nothing},
};
bool Valid(std::int32_t s) {
    return s >= 0 && s < 12;
}

void EndPlayAndGoToWhistle(bool notifyonline) {
    Call(GFC_STORY_ENDPLAY);
    Call(GFC_REPLAY_DIRECTOR_RESET);
    if (notifyonline && Online())
        Call(GFC_ONLINE_NOTIFY);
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
    ++F.frames;
}

void GAMEFLOW_NewGame() {
    PRACTICE_Get().Reset();
    GAMEFLOW_ClearGoalieMenuRecord();
    F.pendingpause = 0;
    MATCH().period = -1;
    MATCH().periodsplayed = -1;
    Call(GFC_AI_NEWGAME_RESET);
    TENSION_ResetBoth();
    MATCHSW_Clear();
    PENALTY_ClearBook();
    FACEOFF_NewGame();
    F.flags &= ~0xFFu;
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
    if (!SnapshotSuppressed())
        RequestSnapshot();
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
    if (CLOCK_IsStopped() && !GAME_IsShootout()) {
        SetNextLine(0);
        SetNextLine(1);
    }
    if ((F.flags & GF_PENALTYSHOTCUES) || GAME_IsShootout()) {
        F.flags &= ~GF_PENALTYSHOTCUES;
        const Coach* c = COACH_Get(0);
        ZRVBC_BroadcastEvent(EV_STORY_CUE, c->storyteam, 100);
        ZRVBC_BroadcastEvent(EV_STORY_CUE, c->storyplayer[0], 44);
        ZRVBC_BroadcastEvent(EV_STORY_CUE, c->storyplayer[1], 44);
    } else if (reason == 33) {
        F.flags |= GF_PENALTYSHOTCUES;
    }
    if (reason == 3 || (m.period > 2 && reason == 9)) {
        BothWindowEvents();
        if (m.period != 255) {
            if (GAMEFLOW_CheckPeriodEnd(1) == 2) {
                AI_ShootoutSetup();
                m.shootoutstarted = 1;
                m.clockstopped = 1;
                SHOOTOUT_SetAttemptCount(-1);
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
    Call(GFC_AI_STOPPAGE_RESET);
    FACEOFF_Setup(true); // the rules chose the spot
    Call(GFC_COACH_CLEARBOTH);
    F.flags &= ~(GF_PLAYHELD | GF_STORYDEFERRED);
    CloseWindows();
    F.reason = reason;
    Call(GFC_STORY_BEGINPLAY);
    if (reason == 20) {
        GAMESTATE_Set(GAME_STATE_FIGHT_START);
    } else {
        if (GAMEFLOW_CheckPeriodEnd(1) == 0) {
            if (Online())
                Call(GFC_EXECUTOR_NETWORK);
            if (GAME_IsShootout())
                Call(GFC_AUDIO_SHOOTOUT_END);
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
    Call(GFC_OVERLAY_HIDE_ALL);
    GAMESTATE_Set(GAME_STATE_FIGHT_OVER);
    GAMEFLOW_OpenLineChanges();
}

void GAMEFLOW_Resume(std::int32_t reason) {
    if (reason == 2) {
        Call(GFC_SCENE_PERIOD_RESET);
        if (!GAME_IsShootout()) {
            SetNextLine(0);
            SetNextLine(1);
        }
        Call(GFC_STORY_ENDPLAY);
        Call(GFC_REPLAY_DIRECTOR_RESET);
        ZRVBC_BroadcastEvent(EV_STORY_CUE, StoryTeam(), 82);
        Call(GFC_STORY_BEGINPLAY);
        F.intermission = 2;
        GAMESTATE_Set(GAME_STATE_WHISTLE);
    } else if (WindowOpen()) {
        F.window[0] = F.window[1] = 1;
        Call(GFC_STORY_ENDPLAY);
        Call(GFC_REPLAY_DIRECTOR_RESET);
        GAMESTATE_Set(GAME_STATE_WHISTLE);
    }
    F.intermissionwait = 0;
    if (F.goalieann[2]) {
        const Skater* s = SKATER_Get(F.goalieann[0]);
        ZRVBC_BroadcastEvent(EV_GOALIE_ANNOUNCE, s ? s->identifier : F.goalieann[0]);
        F.goalieann[2] = 0;
    }
    if (F.flags & GF_AUDIOCUE) {
        Call(GFC_AUDIO_CUE);
        F.flags &= ~GF_AUDIOCUE;
    }
    if (F.flags & GF_REOPENLINES) {
        GAMEFLOW_OpenLineChanges();
        F.flags &= ~GF_REOPENLINES;
    }
}

bool GAMEFLOW_TryStartStory() {
    if ((F.flags & GF_PLAYHELD) || FightActive() || MATCH_Presentation().StoryPresenting())
        return false;
    if (!(F.flags & GF_STORYDEFERRED) || WindowOpen()) {
        if (F.replayrequest == 1)
            F.replayrequest = 2;
        if (F.replayrequest == 2)
            F.flags |= GF_STORYDEFERRED;
        return false;
    }
    if (MATCH_Presentation().AutoReplayStoppable() || GAME_IsPlayStopped())
        Call(GFC_STOP_AUTOREPLAY);
    ZRVBC_BroadcastEvent(EV_STORY_PERMITTED);
    F.flags &= ~GF_STORYDEFERRED;
    return true;
}

static void ApplyWhistle(bool aihook) {
    BothWindowEvents();
    F.flags |= GF_PLAYHELD;
    CloseWindows();
    Call(GFC_STOP_DIRECTOR_SCRIPT);
    if (F.state != GAME_STATE_STOPPAGE) {
        if (aihook)
            Call(GFC_AI_WHISTLE);
        GAMESTATE_Set(GAME_STATE_WHISTLE);
    }
}

void GAMEFLOW_RequestGoalieWhistle() {
    if (F.state == GAME_STATE_LIVE || !CLOCK_HasPeriodStarted() || ClockAtZero() || FightActive() ||
        F.state == GAME_STATE_FACEOFF || Decided())
        return;
    F.flags |= GF_PLAYHELD | GF_GOALIEWHISTLE;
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
    Call(GFC_STORY_BEGINPLAY);
    GAMESTATE_Set(GAME_STATE_WHISTLE);
}

void GAMEFLOW_GoalieChangeWhistle(std::int32_t handle, std::int32_t value) {
    EndPlayAndGoToWhistle(true);
    const GoalieChangeRecord r{handle / 20, handle, value};
    ZRVBC_DispatchPayload(EV_GOALIE_CHANGE, &r);
    Call(GFC_STORY_BEGINPLAY);
    if (F.state != GAME_STATE_STOPPAGE)
        GAMESTATE_Set(GAME_STATE_WHISTLE);
    SetNextLine(handle / 20 ? 1 : 0);
}

void GAMEFLOW_ForceFaceoffState() {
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
    GAMESTATE_Set(GAME_STATE_FACEOFF_WAIT);
    MATCHSTATE_Reset();
    PRACTICE_Get().Reset();
    Call(GFC_REPLAY_RESETS);
    ++F.restartserial;
    Call(GFC_SPEECH_SLICES);
}

void GAMEFLOW_OpenLineChanges() {
    if (F.reason == 3)
        return;
    const bool manual0 = Manual(0), manual1 = Manual(1);
    F.window[0] = F.window[1] = 1;
    if (!manual1) {
        SetNextLine(1);
        F.window[1] = 0;
    }
    if (manual0)
        Call(GFC_LINECHANGE_SCREEN, 0);
    if (manual1)
        Call(GFC_LINECHANGE_SCREEN, 1);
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
    if (F.window[1]) {
        if (elapsed <= 30000)
            return;
        F.window[1] = 0;
        Call(GFC_WINDOW_EVENT, 1);
    }
    if (F.window[0]) {
        if (!Manual(0))
            SetNextLine(0);
        if (elapsed > 50000) {
            F.window[0] = 0;
            Call(GFC_WINDOW_EVENT, 0);
        }
    }
}

void GAMEFLOW_WhistleOverlays() {
    const std::int32_t items = AI_GetTuning().stoppageitems;
    if (Decided()) {
        Call(GFC_OVERLAY_HIDE_ALL);
        F.overlaystep = items;
        return;
    }
    const std::int32_t k = F.frames >= 5 ? (F.frames - 5) / 90 : -1;
    if (k == F.overlaystep || k == -1)
        return;
    F.overlaystep = k;
    if (k < items && F.reason != 9) {
        Call(GFC_OVERLAY_SHOW_ITEM, k);
        Call(GFC_OVERLAY_EVENT, 31);
    }
}

void GAMEFLOW_RequestReplay() {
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
void GAMEFLOW_ApplyPendingPause() {
    if (F.pendingarmed)
        CTRL_SetPauseLevel(F.pendingpause);
    if (F.pendingarmed) {
        F.pendingpause = 0;
        F.pendingarmed = 0;
    }
}
void GAMEFLOW_DisarmPendingPause() {
    F.pendingarmed = 0;
}
void GAMEFLOW_ArmPendingPause() {
    if (F.pendingpause)
        F.pendingarmed = 1;
}
