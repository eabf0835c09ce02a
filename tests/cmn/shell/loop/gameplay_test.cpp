#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/twoplayeranim.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/eventids.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/matchworld.h"
#include "cmn/ai/match/quit.h"
#include "cmn/ai/match/tick.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/snapshot/milestone.h"
#include "cmn/ai/stats.h"
#include "cmn/ai/team/effectobj.h"
#include "cmn/ai/team/offence/offcoach.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/overlays/statscreens.h"
#include "cmn/render_zqgl/renderinit.h"
#include "cmn/render_zqgl/rensys.h"
#include "cmn/render_zqgl/spray.h"
#include "cmn/render_zqgl/tuning.h"
#include "cmn/replay/camdetail.h"
#include "cmn/replay/director.h"
#include "cmn/replay/gamecam/camera.h"
#include "cmn/replay/presentcam.h"
#include "cmn/replay/replay.h"
#include "cmn/shell/ctrlqueue.h"
#include "cmn/shell/loop/engine.h"
#include "cmn/shell/loop/engine_start.h"
#include "cmn/shell/loop/gameplay.h"
#include "cmn/shell/settings.h"
#include "cmn/shell/userlog.h"
#include "lib/anim/trajectory.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/filesys.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/text/wordapi.h"
#include "support/ai_world.h"
#include "support/ctrl_packet.h"
#include "support/user_folder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace {

using testsupport::ApplyCommand;
using testsupport::Words;

TEST(ShellHooks, TheOptionCommandReplacesTheMatchOptionWord) {
    GAMEDATA_Reset(&g_GameData);
    SHELL_ConnectMatch();
    const std::uint32_t word = (3u << 19) | (2u << 25) | (7u << 2);
    ApplyCommand(20, Words({word}));
    EXPECT_EQ(g_GameData.optionWord, word);
    EXPECT_EQ(GAMEOPT_GetOvertimeMode(), 3);
    EXPECT_EQ(GAMEOPT_GetRefType(), 2);
    EXPECT_EQ(GAMEOPT_GetClockSpeed(), 7);
    SHELL_DisconnectMatch();
    ApplyCommand(20, Words({0}));
    EXPECT_EQ(g_GameData.optionWord, word);
}

TEST(ShellHooks, SetUpCommandsLandInTheMatchSettingsBlock) {
    FakeAIWorld world;
    SHELL_ConnectMatch();
    std::vector<std::uint8_t> record(65);
    for (std::size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<std::uint8_t>(i + 1);
    // The side's line table takes the 65 bytes; the team's head (codes and
    // names) and the byte after the table stay.
    auto* team = reinterpret_cast<std::uint8_t*>(&g_GameData.team[1]);
    auto* lines = reinterpret_cast<std::uint8_t*>(&g_GameData.team[1].forwardLines);
    const std::vector<std::uint8_t> head(team, lines);
    const std::uint8_t beyond = lines[65];
    ApplyCommand(22, record, CTRL_SIDE1);
    EXPECT_EQ(std::memcmp(lines, record.data(), 65), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(team, lines), head);
    EXPECT_EQ(lines[65], beyond);

    std::vector<std::uint8_t> assignment(28, 0);
    assignment[0] = 2;     // slot 0 prefers position 4
    assignment[24] = 0x03; // slots 0 and 1 active
    ApplyCommand(23, assignment);
    EXPECT_EQ(g_GameData.slotFlags[0], 2);
    EXPECT_EQ(g_GameData.activeControllers, 3u);
    // the queue recounts each side's controllers from the active-slot mask
    EXPECT_EQ(CTRL_GetSideControllerCount(0), 2);
    EXPECT_EQ(CTRL_GetSideControllerCount(1), 0);
    assignment[24] = 0x41; // slot 0 and slot 6
    assignment[25] = 0x0C; // slots 10 and 11
    ApplyCommand(23, assignment);
    EXPECT_EQ(CTRL_GetSideControllerCount(0), 1);
    EXPECT_EQ(CTRL_GetSideControllerCount(1), 3);

    ApplyCommand(27, Words({0x11111111, 0x22222222, 0x33333333, 0x44444444}));
    EXPECT_EQ(g_GameData.sliders[0], 0x11111111u);
    EXPECT_EQ(g_GameData.sliders[3], 0x44444444u);

    g_GameData.sideSettings[1] = 0;
    ApplyCommand(21, Words({0x40Fu}), CTRL_SIDE1); // bits 0-3 and bit 10 are taken
    EXPECT_EQ(g_GameData.sideSettings[1], 0x40Fu);

    // the practice command: the clock hold, then a short payload that is refused
    ApplyCommand(26, Words({13, 0, 0, 1}));
    EXPECT_EQ(PRACTICE_Get().clockhold, 1);
    ApplyCommand(26, {13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(PRACTICE_Get().clockhold, 1);
    ApplyCommand(26, Words({13, 0, 0, 0}));
    EXPECT_EQ(PRACTICE_Get().clockhold, 0);
    SHELL_DisconnectMatch();
}

TEST(ShellHooks, TheGameOverStateSetsTheShellsQuitWord) {
    FakeAIWorld world;
    GAMEFLOW_SetQuit(0);
    SHELL_ConnectMatch();
    COACH_Get(0)->matchend = 1; // the match ends without the stars
    GAMESTATE_Set(GAME_STATE_GAME_OVER);
    EXPECT_NE(GAMEFLOW_GetQuit(), 0);
    SHELL_DisconnectMatch();
    GAMEFLOW_SetQuit(0);
}

TEST(ShellHooks, GameplayStartKeepsTheSeedAndTheFirstTickSkipsTheClock) {
    FakeAIWorld world;
    SHELL_ConnectMatch();
    g_GameData.seed = 0xC0FFEE;
    g_GameData.gameMode = 9;
    g_GameData.connectionMode = 2;
    g_GameData.savedGameMode = 1;

    ENGINE_InitGameplay();
    EXPECT_EQ(MATCH().randomstate, 0xC0FFEEu);
    EXPECT_EQ(GAMESTATE_Get(), GAME_STATE_NEW_GAME); // a new game was started
    EXPECT_EQ(ENGINE_FrameState().clockHold, 1);
    EXPECT_EQ(MATCH().ctrlassign, 1); // controllers take players from the first tick

    // Live play with time on the clock: the first tick leaves the clock alone
    // and releases the hold, the next one runs it.
    MATCH().period = 0;
    MATCH().secondsleft = 100;
    MATCH().ticksleft = 5;
    GAME_ClearStoppage();
    RULES().ruleevent.playstate = 0;
    ASSERT_TRUE(GAME_IsPlayLive());
    const std::int32_t frames = MATCH().framecounter;
    GAME_Frame();
    EXPECT_EQ(MATCH().ticksleft, 5);
    EXPECT_EQ(ENGINE_FrameState().clockHold, 0);
    GAME_Frame();
    EXPECT_EQ(MATCH().ticksleft, 4);
    EXPECT_EQ(MATCH().framecounter, frames + 2);
    // The move sets and the effect-object pool live from start to teardown.
    EXPECT_NE(TWOPLAYER_GetCheckSet(0), nullptr);
    EXPECT_EQ(EFFECTOBJ_Acquire(AIOBJ_Get(1)), 0);
    ENGINE_StopGameplay();
    EXPECT_EQ(TWOPLAYER_GetCheckSet(0), nullptr);
    EXPECT_EQ(EFFECTOBJ_Get(0), nullptr);
    SHELL_DisconnectMatch();
}

// The coach's counters are subscribed once per broadcaster: by the gameplay
// start that makes it, and not again by one that finds it made (the world's).
TEST(ShellHooks, GameplayStartSubscribesTheCoachOnce) {
    FakeAIWorld world;
    SHELL_ConnectMatch();
    const int place = static_cast<int>(offsetof(TeamStatsRecord, count94));
    for (const char* start : {"broadcaster made before", "broadcaster made by the start"}) {
        ENGINE_StartGameplay();
        const std::int32_t before = STATS_GetTeamWord(1, place);
        ZRVBC_BroadcastEvent(EV_ZONE_ENTRY, 1, 0);
        EXPECT_EQ(STATS_GetTeamWord(1, place), before + 1) << start;
        ENGINE_StopGameplay(); // destroys the broadcaster
    }
    SHELL_DisconnectMatch();
}

// The new game's first period is period 0 with the ends flag at 1: team 0
// attacks the net at positive z, team 1 the one at negative z, and the period
// starts after none was played.
TEST(ShellHooks, GameplayStartSetsTheEndsForTheFirstPeriod) {
    FakeAIWorld world;
    SHELL_ConnectMatch();
    MATCH().endsflag = 0;
    ENGINE_InitGameplay();
    EXPECT_EQ(GAME_GetEndsFlag(), 1);
    EXPECT_EQ(Coach::AttackDirection(COACH_Get(0)), 1);
    EXPECT_EQ(Coach::AttackDirection(COACH_Get(1)), 0);
    EXPECT_EQ(SKATER_Get(3)->attackdirection, 1);
    EXPECT_EQ(SKATER_Get(23)->attackdirection, 0);
    const auto starts = world.recorder.Of(14);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0]->args[0], 0); // period
    EXPECT_EQ(starts[0]->args[1], 0); // periods played, from -1
    AI_StartPeriod();
    EXPECT_EQ(GAME_GetEndsFlag(), 0); // the ends switch for period 1
    ENGINE_StopGameplay();
    SHELL_DisconnectMatch();
}

// A new game rebuilds the players' records from the set-up: nothing of an
// earlier game survives, the ratings are the set-up's, nobody has the puck.
TEST(ShellHooks, GameplayStartOfANewGameRebuildsThePlayersRecords) {
    FakeAIWorld world;
    SHELL_ConnectMatch();
    GamePlayerRecord& p = g_GameData.team[0].players[2];
    p.rating[1] = (p.rating[1] & ~(0x3Fu << 18)) | 45u << 18; // rating 4: 45 + 50
    Skater* s = SKATER_Get(2);
    s->energy = 12;
    s->place = 3;
    s->current[4] = s->base[4] = 60;
    s->modifiers[4] = 1;
    SKATER_Get(AI_HANDLE_REFEREE)->status = 0;
    RULES().carrier = 2;
    ENGINE_InitGameplay();
    EXPECT_EQ(s->energy, 4096);
    EXPECT_EQ(s->place, 0);
    EXPECT_EQ(s->handle, 2);
    EXPECT_EQ(s->base[4], 95);
    EXPECT_EQ(s->current[4], 95);
    EXPECT_EQ(s->modifiers[4], 0);
    EXPECT_EQ(SKATER_Get(AI_HANDLE_REFEREE)->status, 2);
    EXPECT_EQ(RULES().carrier, -1);
    ENGINE_StopGameplay();
    SHELL_DisconnectMatch();
}

TEST(ShellHooks, ThePeriodEndEventCarriesTheDecisionAndThePeriod) {
    FakeAIWorld world;
    SHELL_ConnectMatch();
    ENGINE_ResetFrameState();
    MATCH().period = 1;
    MATCH().secondsleft = 0;
    MATCH().ticksleft = 0;
    GAME_ClearStoppage();
    RULES().ruleevent.playstate = 0;
    world.recorder.Clear();
    GAME_Frame();
    ASSERT_EQ(world.recorder.Of(53).size(), 1u);
    // play goes on into the next period
    EXPECT_EQ(world.recorder.Of(53)[0]->payload, (std::vector<std::uint8_t>{1, 1}));
    // the period-end whistle stopped play and the rules' step of the same
    // tick blew the whistle, so the event is not raised again
    EXPECT_TRUE(GAME_IsPlayStopped());
    EXPECT_EQ(GAMESTATE_GetStoppageReason(), 3);
    GAME_Frame();
    EXPECT_EQ(world.recorder.Of(53).size(), 1u);
    SHELL_DisconnectMatch();
}

int InitStepNamed(const char* name) {
    for (int step = 0; step < ENGINE_INITSTEPS; ++step)
        if (std::strcmp(ENGINE_InitStepName(step), name) == 0)
            return step;
    ADD_FAILURE() << name;
    return -1;
}

TEST(ShellHooks, TheMatchsInitialisationSteps) {
    FakeAIWorld world;
    SHELL_ConnectMatch();
    g_GameData.sideSettings[0] = 1u << 11;
    g_GameData.sideSettings[1] = 0x5;
    ENGINE_RunInitStep(InitStepNamed("_InitLoop_PostInit"));
    EXPECT_EQ(g_GameData.sideSettings[0], 1u << 20);
    EXPECT_EQ(g_GameData.sideSettings[1], 0x5u | (1u << 20));
    world.recorder.Clear();
    for (const char* name : {"Milestone", "AIARENA_SetRinkSize", "AI_InitObjects", "CLOCK_Init",
                             "_InitLoop_SavedGames", "ZRVBC_BroadcastEvent"})
        ENGINE_RunInitStep(InitStepNamed(name));
    EXPECT_EQ(world.recorder.Ids(), (std::vector<std::int32_t>{19})); // the game start
    ENGINE_StopGameplay();
    SHELL_DisconnectMatch();
}

// The puck's spray hears the puck bounce (event 97) through the scene's own
// step, once the gameplay start has made the match's broadcaster: not from
// the gameplay start itself.
TEST(ShellHooks, TheScenesCrowdStepSubscribesThePucksSpray) {
    FakeAIWorld world;
    SHELL_ConnectMatch();
    ASSERT_TRUE(RENDER_PreInitState()); // where the scene finds the puck
    SPRAY_Create();
    ASSERT_NE(SPRAY_Get(), nullptr);
    CTrajectory puck;
    puck.p = CFVector4(0, 2, 0, 1);
    puck.v = CFVector4(60, -20, 0, 1); // units a tick
    RENDER_SetPuckTraj(&puck);
    ENGINE_StartGameplay();
    ZRVBC_BroadcastEvent(EV_EVENT97);
    EXPECT_EQ(SPRAY_BurstCount(), 0) << "the gameplay start subscribed the spray";
    ENGINE_RunInitStep(InitStepNamed("CrowdControl::Init()"));
    ZRVBC_BroadcastEvent(EV_EVENT97);
    EXPECT_EQ(SPRAY_BurstCount(), 1);
    SPRAY_Destroy();
    CHRSystemState::Destroy();
    ENGINE_StopGameplay();
    SHELL_DisconnectMatch();
}

TEST(ShellHooks, ThePreferencesStepCopiesTheDetailSwitchesToTheRenderLayer) {
    GAMEDATA_Reset(&g_GameData);
    ASSERT_TRUE(TUNING_Create());
    ShellSettings* settings = SHELL_Settings();
    settings->reflectionsEnable = 1;
    settings->offplayArena = 200;
    settings->lightingEnable = 0;
    ENGINE_RunInitStep(InitStepNamed("ENGINE_GetGamePrefs"));
    EXPECT_EQ(settings->viewWord, 3u); // the match's preferences were taken
    const CTuningRegistry* holder = TUNING_Get();
    EXPECT_EQ(holder->detail[RENDER_DETAIL_REFLECTIONS], 1u);
    EXPECT_EQ(holder->detail[RENDER_DETAIL_OFFPLAYARENA], 200u);
    EXPECT_EQ(holder->detail[RENDER_DETAIL_LIGHTING], 0u);
    // no holder is no harm
    TUNING_Destroy();
    ENGINE_RunInitStep(InitStepNamed("ENGINE_GetGamePrefs"));
}

TEST(ShellHooks, TheSnapshotManagerLivesFromItsInitStepToTheTeardown) {
    FakeAIWorld world;
    SHELL_ConnectMatch();
    ENGINE_RunInitStep(InitStepNamed("Milestone"));
    ASSERT_NE(nullptr, CMilestone::Get());
    AI_RequestMilestone();
    CReplay::SetMode(2); // a playback: the pre-tick serves the requests, no match tick
    ENGINE_PreTick();
    EXPECT_TRUE(CMilestone::Get()->Present());
    ENGINE_StopGameplay();
    EXPECT_EQ(nullptr, CMilestone::Get());
    CReplay::SetMode(1);
    SHELL_DisconnectMatch();
}

TEST(ShellHooks, TheAIPostStepRunsTheInjuryTimers) {
    FakeAIWorld world;
    g_GameFlow.state = GAME_STATE_LIVE;
    MATCH().period = 0;
    MATCH().secondsleft = 600;
    GAME_ClearStoppage();
    Skater* injured = SKATER_Get(27);
    injured->injurytimer = 2;
    injured->injuryresult = 2;
    AI_PostStep();
    EXPECT_EQ(injured->injurytimer, 1);
}

class SaveUserRecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(user.ok());
        WORDAPI_setlanguage(0);
        GAMEDATA_Reset(&g_GameData);
        SHELL_ConnectMatch();
    }
    void TearDown() override {
        SHELL_DisconnectMatch();
        WORDAPI_destroy();
    }
    UserRecord* Slot(int i) {
        return reinterpret_cast<UserRecord*>(g_GameData.controllerProfiles[i]);
    }
    testsupport::UserFolder user;
    FakeAIWorld world;
};

TEST_F(SaveUserRecordsTest, UsedSlotsAreWrittenBackUnlessAHighlightOrQuit) {
    ASSERT_NE(USERLOG_ReadRecord(1, Slot(3)), nullptr);
    std::strcpy(Slot(3)->displayName, "Edited");
    Slot(3)->stats[15] = 42;
    // a slot whose record index is 0 is not in use, whatever it holds
    std::memset(Slot(4), 0, sizeof(UserRecord));
    std::strcpy(Slot(4)->name, "Unused");

    struct Case {
        std::uint16_t mode;
        bool written;
    } cases[] = {{2, false}, {3, false}, {0, true}};
    for (const Case& c : cases) {
        g_GameData.savedGameMode = c.mode;
        ENGINE_SaveUserRecords();
        UserRecord back;
        ASSERT_NE(USERLOG_ReadRecord(1, &back), nullptr);
        EXPECT_EQ(std::strcmp(back.displayName, "Edited") == 0, c.written) << c.mode;
        EXPECT_EQ(back.stats[15] == 42, c.written) << c.mode;
        EXPECT_EQ(USERLOG_ReadRecord(0, &back), nullptr); // the placeholder stays
    }
}

} // namespace

// The director's fight shot reaches the camera rows through the match's
// connection: row 0 films the two fighters, both emphasised, and the
// presentation camera keeps them as its fight pair.
TEST(ShellHooks, TheDirectorsFightShotFilmsTheTwoFighters) {
    SHELL_ConnectMatch();
    CM_ClearEmphasis();
    DIR_FightShot(5, 25);
    EXPECT_EQ(CM_Row(0).kind, kCamShot);
    EXPECT_EQ(CM_Row(0).actors[0], 5);
    EXPECT_EQ(CM_Row(0).actors[1], 25);
    EXPECT_EQ(CM_EmphasisEntry(0), 5);
    EXPECT_EQ(CM_EmphasisEntry(1), 25);
    EXPECT_EQ(TASMOR_State().shotActors[0], 5);
    EXPECT_EQ(TASMOR_State().shotActors[1], 25);
    DIR_FightShot(-1, -1); // no fight set up
    EXPECT_EQ(CM_Row(0).kind, kCamShot);
    SHELL_DisconnectMatch();
    CM_ClearEmphasis();
    DIR_FightShot(7, 8);
    EXPECT_EQ(CM_Row(0).actors[0], 5) << "no cameras once the match is gone";
}

TEST(ShellHooks, TheOverlaysSeasonFiguresAreTheLeaguesValuesInTheExecutor) {
    CGameExecutor* executor = GAMEEXEC_GetManager()->CreateExecutor(2);
    ASSERT_NE(executor, nullptr);
    CLeagueContext& c = executor->GetContext();
    c.SetTeamRecordContext(1, 0, 21, 4);   // power-play rank
    c.SetSkaterContext(0, 3, 0, 6, 12);    // this season's penalty minutes
    c.SetSkaterContext(0, 3, 1, 3, 250);   // career goals
    c.SetGoalieContext(1, 18, 0, 12, 275); // goals-against average x 100
    SHELL_ConnectMatch();
    IOverlaySeasonStats& s = OVERLAY_SeasonStats();
    EXPECT_EQ(s.Team(1, 21), 4);
    EXPECT_EQ(s.Skater(0, 3, 0, 7), 12) << "the screens' penalty minutes";
    EXPECT_EQ(s.Skater(0, 3, 1, 3), 250);
    EXPECT_EQ(s.Goalie(1, 18, 0, 12), 275);
    EXPECT_EQ(s.Skater(0, 3, 2, 3), 0) << "no third group";
    EXPECT_EQ(s.Skater(2, 3, 0, 3), 0);
    SHELL_DisconnectMatch();
    EXPECT_EQ(OVERLAY_SeasonStats().Team(1, 21), 0) << "the default knows none";
    GAMEEXEC_GetManager()->ReleaseExecutor();
}
