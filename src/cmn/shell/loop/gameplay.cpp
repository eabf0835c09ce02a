#include "cmn/shell/loop/gameplay.h"
#include "cmn/ingame_ui/controllers.h"

#include "cmn/ai/clockstate.h"
#include "cmn/ai/core/aituning.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/quit.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/coach.h"
#include "cmn/ai/team/linechg.h"
#include "cmn/ai/tutorial/practice.h"
#include "cmn/automation/menuprefs.h"
#include "cmn/feng_support/fedraw.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/ingame_ui/linemenu.h"
#include "cmn/ingame_ui/menucues.h"
#include "cmn/ingame_ui/menustate.h"
#include "cmn/ingame_ui/settingspages.h"
#include "cmn/online/zrvcomm.h"
#include "cmn/overlays/clockscreen.h"
#include "cmn/overlays/overlaymgr.h"
#include "cmn/overlays/overlaysetup.h"
#include "cmn/overlays/statscreens.h"
#include "cmn/render_zqgl/scenepasses.h"
#include "cmn/replay/director.h"
#include "cmn/replay/gamecam/camera.h"
#include "cmn/replay/gamecam/transplay.h"
#include "cmn/shell/ctrlqueue.h"
#include "cmn/shell/userlog.h"
#include "lib/platform/core/lebytes.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace {

// The controller commands' effects on the match's set-up block and flow.
class MatchCommands final : public CtrlMatch {
public:
    void OptionWord(std::uint32_t word) override { GAMEOPT_SetWord(word); }
    // A line command of the side closes its line-change menu, then puts the
    // line on.
    void SideChangedLines(int side) override {
        side == 0 ? GMENU_CloseHomeLineMenu() : GMENU_CloseAwayLineMenu();
    }
    bool LineChangeBlocked() override { return CLOCK_IsStopped() || GAME_IsShootout(); }
    void SetLine(int side, int line) override { LINECHG_SetLine(side, line, 1); }
    // Two packets after a resume command the match goes on from the pause.
    void ResumeHook(std::int32_t level) override { GAMEFLOW_Resume(level); }
    // Slots side x 6 .. side x 6 + 5 of the set-up's active-slot mask.
    std::int32_t SideControllers(int side) override {
        if (side != 0 && side != 1)
            return 0;
        const std::uint32_t mask = (g_GameData.activeControllers >> (6 * side)) & 0x3F;
        return std::popcount(mask);
    }
    std::uint32_t* ControlWord(int side) override {
        return side == 0 || side == 1 ? &g_GameData.sideSettings[side] : nullptr;
    }
    // The 65 bytes are the side's line table (line slots, goalies, byte 64):
    // its senders, the lines and team-options pages, post that table, and
    // writing it over the record's head would overwrite the team's codes
    // and names.
    void SetupRecord(int side, const std::uint8_t* data65) override {
        if (side != 0 && side != 1)
            return;
        static_assert(offsetof(GameTeamRecord, players) - offsetof(GameTeamRecord, forwardLines) >=
                      65);
        std::memcpy(reinterpret_cast<std::uint8_t*>(&g_GameData.team[side].forwardLines), data65,
                    65);
        LINECHG_ApplyGoalieChoice();
    }
    // Decoded into the coach first, then stored where the snapshots and the
    // next reset read it.
    void StrategyWord(int side, std::uint32_t word) override {
        if (side != 0 && side != 1)
            return;
        if (Coach* coach = COACH_Get(side))
            coach->ApplyStrategyWord(&word);
        g_GameData.team[side].wordD = word;
    }
    // The settings word's restart bit changed (command 21).
    void CoachBit20(int side, bool) override { COACH_RestartForTeam(side); }
    void Assignment(const std::uint8_t* data28) override {
        static_assert(offsetof(GameData, activeControllers) + 4 - offsetof(GameData, slotFlags) ==
                      28);
        std::memcpy(g_GameData.slotFlags, data28, 28);
        // The in-game input hands the positions their devices anew.
        GMENU_AssignControllers();
    }
    void AITuning(const std::uint8_t* data16) override {
        static_assert(sizeof g_GameData.sliders == 16);
        std::memcpy(g_GameData.sliders, data16, 16);
        AITUNE_ApplySliders();
    }
    // The control word's team sliders changed (command 21).
    void ReapplySliders(int) override { AITUNE_ApplySliders(); }
    // The practice command: code, the two teams' player masks and the value,
    // as four words.
    void Tutorial(const std::uint8_t* payload, std::int32_t length) override {
        if (length < 16)
            return;
        PRACTICE_ApplyCommand(static_cast<std::int32_t>(LE_load32(payload)), LE_load32(payload + 4),
                              LE_load32(payload + 8),
                              static_cast<std::int32_t>(LE_load32(payload + 12)));
    }
};

MatchCommands s_commands;

// The frame render's passes of the modules above the scene: the front end's
// drawing opens and closes around the overlays' step.
class ScenePasses final : public ISceneUpperPasses {
public:
    void FrontEndBegin() override { FEDRAW_Begin(); }
    void FrontEndEnd() override { FEDRAW_End(); }
    bool HasOverlayStep() override { return OVERLAY_GetStep() != nullptr; }
    void OverlayFrame(float dt) override {
        OVERLAY_UpdateScreens(dt);
        OVERLAY_FEFrame(dt);
    }
    void DrawTransition(CRenderViewPort* viewPort) override { TRANS_Draw(viewPort); }
    void OverlayFadeCheck(CRenderViewPort* viewPort) override { CClockScreen::FadeCheck(viewPort); }
    bool IsMenuOpen() override { return GMENU_IsMenuActive(); }
    bool IsSessionActive() override { return CZRVComm::IsSessionActive(); }
};

ScenePasses s_scenePasses;

// The overlays tell the in-game menus of each side when they hide.
class OverlayMenus final : public IOverlayMenus {
public:
    void PostSideEvent(int side) override { GMENU_PostSideEvent(side); }
};
OverlayMenus s_overlayMenus;

// The director, below the overlays, runs their manager in its tick and
// queues their events.
class DirectorOverlays final : public IDirectorOverlays {
public:
    void Update() override { COverlayManager::Get().Update(); }
    void QueueEvent(std::int32_t kind, std::int32_t a, std::int32_t b) override {
        COverlayManager::Get().QueueEvent(kind, a, b);
    }
    bool ClockDisplay() override { return OVERLAY_ClockDisplayOn(); }
};
DirectorOverlays s_directorOverlays;

class DirectorCameras final : public IDirectorCameras {
public:
    void FightShot(std::int32_t a, std::int32_t b) override {
        CM_SwitchOff(0);
        CM_SwitchOff(1);
        CM_TwoActorShot(0, a, b);
    }
    bool Position(float position[3]) override {
        CameraView view;
        CM_GetCameraView(0, &view);
        std::memcpy(position, view.position, sizeof view.position);
        return true;
    }
    void WatchKindChanges(void (*hook)()) override { CM_RegisterKindCallback(hook); }
};
DirectorCameras s_directorCameras;

// The overlays' season figures: the league's values of this season (group
// 0) and of the players' careers (group 1) that its game set-up wrote into
// the active executor, by side and slot. Outside a league game the executor
// holds none, so every figure is 0.
class LeagueSeasonStats final : public IOverlaySeasonStats {
public:
    std::int32_t Team(int team, int id) override {
        const CGameExecutor* e = GAMEEXEC_GetManager()->GetActiveExecutor();
        return e ? e->GetContext().GetTeamRecordContext(team, 0, id) : 0;
    }
    std::int32_t Skater(int team, int player, int flag, int id) override {
        const CGameExecutor* e = GAMEEXEC_GetManager()->GetActiveExecutor();
        // The screens' penalty minutes (7) are the league's skater value 6.
        return e && (flag == 0 || flag == 1)
                   ? e->GetContext().GetSkaterContext(team, player, flag, id == 7 ? 6 : id)
                   : 0;
    }
    std::int32_t Goalie(int team, int player, int flag, int id) override {
        const CGameExecutor* e = GAMEEXEC_GetManager()->GetActiveExecutor();
        return e && (flag == 0 || flag == 1)
                   ? e->GetContext().GetGoalieContext(team, player, flag, id)
                   : 0;
    }
};
LeagueSeasonStats s_seasonStats;

UserRecord* ControllerSlots() {
    // The profile records are packed 284-byte records, so the block's bytes
    // can be taken as records in place.
    return reinterpret_cast<UserRecord*>(g_GameData.controllerProfiles);
}

} // namespace

void SHELL_ConnectMatch() {
    CTRL_SetMatch(&s_commands);
    RENDER_SetUpperPasses(&s_scenePasses);
    OVERLAY_SetMenus(&s_overlayMenus);
    GMENU_SetPreferences(&AUTOMATION_MenuPreferences());
    DIR_SetOverlays(&s_directorOverlays);
    DIR_SetCameras(&s_directorCameras);
    OVERLAY_SetSeasonStats(&s_seasonStats);
    USERLOG_setpads(GMENU_UserLogPads());
    USERLOG_setslots(ControllerSlots());
}

void SHELL_DisconnectMatch() {
    USERLOG_setslots(nullptr);
    CTRL_SetMatch(nullptr);
    RENDER_SetUpperPasses(nullptr);
    OVERLAY_SetMenus(nullptr);
    GMENU_SetPreferences(nullptr);
    DIR_SetOverlays(nullptr);
    DIR_SetCameras(nullptr);
    OVERLAY_SetSeasonStats(nullptr);
}
