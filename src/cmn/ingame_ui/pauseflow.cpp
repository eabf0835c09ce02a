/*
 * Runs the in-game pause menu from the request to the step that follows its closing. A request
 * stops play, builds the panel and entry list in slot 0 and waits for the background before taking
 * input. An entry then either opens a page, which is deferred until the slot has closed, or
 * resumes, restarts or quits. Each way out stores a leave action in gPause, and
 * GMENU_RunLeaveAction carries it out once the sprite has ended. In a networked game resuming is
 * first proposed to the other player, and the menu waits for the answer.
 */
#include "cmn/ingame_ui/pauseflow.h"

#include "cmn/ai/match/matchend.h"
#include "cmn/ai/match/quit.h"
#include "cmn/audio/audiomgr.h"
#include "cmn/audio/ditty.h"
#include "cmn/audio/pbphandlers.h"
#include "cmn/audio/soundevent.h"
#include "cmn/audio/streamchan.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/ingame_ui/conset.h"
#include "cmn/ingame_ui/controllers.h"
#include "cmn/ingame_ui/controls.h"
#include "cmn/ingame_ui/gameinput.h"
#include "cmn/ingame_ui/gmpage.h"
#include "cmn/ingame_ui/linemenu.h"
#include "cmn/ingame_ui/menustate.h"
#include "cmn/ingame_ui/msound.h"
#include "cmn/ingame_ui/pausepanel.h"
#include "cmn/ingame_ui/pauseprefs.h"
#include "cmn/ingame_ui/pausestate.h"
#include "cmn/ingame_ui/popup.h"
#include "cmn/ingame_ui/replaypanel.h"
#include "cmn/ingame_ui/settingspages.h"
#include "cmn/ingame_ui/stars.h"
#include "cmn/ingame_ui/statsmenu.h"
#include "cmn/ingame_ui/teamopt.h"
#include "cmn/overlays/clockscreen.h"
#include "cmn/overlays/overlaymgr.h"
#include "cmn/overlays/pausebg.h"
#include "cmn/render_zqgl/r2d.h"
#include "cmn/replay/autoreplay.h"
#include "cmn/replay/gamecam/camera.h"
#include "cmn/replay/replay.h"
#include "cmn/shell/ctrlqueue.h"
#include "cmn/shell/settings.h"
#include "lib/platform/math/numeric.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/text/str.h"
#include "lib/platform/text/wordapi.h"
#include "lib/platform/threads/timer.h"

#include <cstdio>
#include <cstring>

namespace {

// The list holds at most nine entries at once, since the stars entry and the two team options
// exclude each other. Raise this before adding more: the builder does not check the bound.
constexpr int kEntries = 11;
constexpr std::size_t kOptionText = 64;

// open and idle differ on purpose: resuming clears open at once, while idle stays 0 until the
// leave step has run. Leaving for a page does the reverse, with idle back at 1 and open still 1.
struct PauseMenu {
    std::uint8_t open = 0;      // PauseMenuOpen
    std::int32_t kind = 0;      // PauseRequestKind
    std::uint8_t idle = 1;      // MenuIdle
    std::int32_t leave = 1;     // PauseLeaveAction
    std::uint8_t endOfGame = 0; // PauseEndOfGame
    std::uint8_t awaiting = 0;  // PauseAwaitingPeer
    GmenuControl* first = nullptr;
    GmenuControl* root = nullptr; // panel and entry list
    GmenuControl* entries = nullptr;
    std::int32_t entryCount = 0;
    struct {
        std::int32_t active = 0, side = 0;
        GmenuTask open = nullptr;
    } request; // PauseMenuRequest
    // Stays -1 until a quit stores 0 or 3.
    std::int32_t quitStatus = -1;
    bool spriteShown = false;
    bool panelShown = false; // the menu takes input
};
PauseMenu gPause;
// The team options' entry texts ("AWAY_TMOPT", "HOME_TMOPT"): the buttons
// point at them while the menu is up.
char gOptionTexts[2][kOptionText];

// Has to follow every change of open or idle, or the input would act on an outdated flag. The menu
// counts as active while it is open and also while it is still closing.
void syncActive() {
    GMENU_SetMenuActive(gPause.open == 1 || gPause.idle == 0);
}

// An empty string stands in when no word table is loaded, so callers need no null check.
const char* text(std::int32_t id) {
    return WORDAPI_get() ? WORDAPI_getstring(0, id) : "";
}

bool autoReplayPlaying() {
    return CAutoReplayManager::Get().playing != 0;
}

bool stillConnected() {
    return !GMENU_Online().OpponentLeft();
}

bool decided() {
    return GAMEFLOW_CheckPeriodEnd(0) == 0;
}

// The match may be restarted from its start: no restart is built, so the
// restart entry is never offered (game over offers quit).
bool canRestart() {
    return false;
}

// Input back to the game and the slot closed with the leave action.
void closeWith(std::int32_t action) {
    GMENU_ClearDispatcher(GMENU_Dispatch);
    GMENU_DisablePointer();
    GMENU_SetMenuMode(3, GMMODE_PLAY);
    // Stored before the slot closes, because closing leads to GMENU_RunLeaveAction, which reads
    // it.
    gPause.leave = action;
    GMENU_CloseSlot(0);
}

// Slot 0's close function: the sprite's end runs the leave step; a menu
// that has no sprite (no free 2D slot) runs it here.
void closeSlot(std::int32_t*) {
    // The copy is taken before the flag is cleared, and the choice below rests on it: with a
    // sprite the stop callback calls GMENU_OnPauseSpriteDone, without one this function does.
    const bool sprite = gPause.spriteShown;
    gPause.spriteShown = false;
    GMENU_HideSlot(0);
    if (!sprite)
        GMENU_OnPauseSpriteDone(1);
}

// Stopping the sprite is what ends the menu; every other operation just draws the slot.
int spriteCallback(int op, int slot, std::intptr_t) {
    if (op == R2D_OP_STOP) {
        gPause.spriteShown = false;
        GMENU_OnPauseSpriteDone(1);
        return 0;
    }
    return GMENU_DrawSlot(op, slot, 0);
}

// The background says when it has appeared; one that is not drawn (a run
// that skips drawing) never does, so a second after opening the menu takes
// input whatever the background says.
void appearTimeout(std::int32_t* request) {
    // The signed difference survives a wrap of the counter: with a deadline of 0x10 and a count of
    // 0xFFFFFFF0 it is -32, so still too early.
    if (std::int32_t(std::uint32_t(TIMER_getcount()) - std::uint32_t(request[0])) < 0)
        return;
    GMENU_RemoveFrameTask(0, appearTimeout);
    PM_OnPanelShown(1);
}

// The entry's page opens once the slot has closed. The controllers stay in
// menu mode: the page takes the same keys and pads (put back to game mode,
// its arrows and select never reached it).
void openPage(GmenuTask page, std::int32_t a, std::int32_t b, std::int32_t c) {
    // The call is only stored here; the subscreen leave action requests it later. open stays 1 and
    // the freeze is not released, so the match keeps standing while the page is up.
    GMENU_SetDeferredCall(page, a, b, c, 0);
    GMENU_ClearDispatcher(GMENU_Dispatch);
    gPause.leave = PM_LEAVE_SUBSCREEN;
    GMENU_CloseSlot(0);
}

// What every entry ignores: everything while an online menu request is
// pending, activation while the other player is asked.
bool ignored(std::int32_t event) {
    if (GMENU_Online().MenuRequestPending())
        return true;
    return event == GMEV_ACTIVATE && gPause.awaiting;
}

// What every entry but resume and restart does with an event: -1 when it
// is the activation the entry acts on, else the handler's answer (back
// resumes).
int entryEvent(std::int32_t event) {
    if (ignored(event))
        return 1;
    if (event == GMEV_BACK) {
        GMENU_RequestResume(1);
        return 1;
    }
    return event == GMEV_ACTIVATE ? -1 : 0;
}

int pageEntry(std::int32_t event, GmenuTask page) {
    if (const int answer = entryEvent(event); answer >= 0)
        return answer;
    openPage(page, 0, gPause.kind, 0);
    return 1;
}

int PM_OnResumeEntry(GmenuControl*, std::int32_t event) {
    if (GMENU_Online().MenuRequestPending())
        return 1;
    // Also while the other player is asked: that repeats the proposal.
    if (event == GMEV_ACTIVATE || event == GMEV_BACK) {
        GMENU_RequestResume(1);
        return 1;
    }
    return 0;
}

int PM_OnRestartDialog(GmenuControl* control, std::int32_t event) {
    if (event != GMEV_ACTIVATE)
        return 0;
    GMENU_ClosePopup();
    if ((control->flags & GMFLAG_ID) == 0)
        GMENU_RequestResume(2);
    return 1;
}

// Item 0 confirms and item 1 only closes the popup; both dialog handlers tell them apart by the id
// bits.
void question(std::int32_t title, GmenuHandler handler) {
    GMENU_BeginPopup(0, 39, 363, 270, text(title), 0, 2, handler);
    GMENU_AddPopupItem(0, text(380), 0, 0);
    GMENU_AddPopupItem(1, text(381), 0, 1);
    GMENU_EndPopup();
}

int PM_OnRestartEntry(GmenuControl*, std::int32_t event) {
    if (GMENU_Online().MenuRequestPending() || event == GMEV_BACK)
        return 1; // back is ignored
    if (event != GMEV_ACTIVATE)
        return 0;
    // Already proposed, so the proposal is repeated without asking the player again.
    if (gPause.awaiting)
        GMENU_RequestResume(2);
    else
        question(1071, PM_OnRestartDialog);
    return 1;
}

int PM_OnReplayEntry(GmenuControl*, std::int32_t event) {
    return pageEntry(event, GMENU_OpenReplayPanel);
}

int PM_OnStarsEntry(GmenuControl*, std::int32_t event) {
    return pageEntry(event, STARS_Open);
}
int PM_OnSettingsEntry(GmenuControl*, std::int32_t event) {
    return pageEntry(event, SETTINGS_OpenMenu);
}
int PM_OnStatsEntry(GmenuControl*, std::int32_t event) {
    return pageEntry(event, STATSMENU_Open);
}
int PM_OnCameraEntry(GmenuControl*, std::int32_t event) {
    return pageEntry(event, SETTINGS_OpenPage);
}

// result 0 opens the page read-only for the side.
void PM_RunPendingRequest(std::int32_t result) {
    if (result == 0)
        gPause.request.active = 0;
    openPage(gPause.request.open, gPause.request.side, gPause.request.active, result);
}

int PM_OnTeamOptionsEntry(GmenuControl* control, std::int32_t event) {
    if (const int answer = entryEvent(event); answer >= 0)
        return answer;
    // Side 1 is away and 0 is home, the same index as for the controller counts, the team data and
    // the option texts.
    const std::int32_t side = (control->flags & GMFLAG_ID) == PM_ENTRY_AWAYOPTIONS ? 1 : 0;
    std::int16_t counts[2] = {};
    GMENU_GetSideControllers(counts);
    gPause.request.side = side;
    gPause.request.open = TEAMOPT_Open;
    std::int32_t result = 0;
    // A side without controllers sends no request; result stays 0 and the page opens read-only.
    if (counts[side] == 0) {
        gPause.request.active = 0;
    } else {
        gPause.request.active = 1;
        result = GMENU_Online().CanSendMenuRequest(2, side);
    }
    PM_RunPendingRequest(result);
    return 1;
}

int PM_OnControllersEntry(GmenuControl*, std::int32_t event) {
    if (const int answer = entryEvent(event); answer >= 0)
        return answer;
    gPause.request = {1, 0, CONSET_Open};
    PM_RunPendingRequest(GMENU_Online().CanSendMenuRequest(1, 0));
    return 1;
}

int PM_OnQuitDialog(GmenuControl* control, std::int32_t event) {
    if (event != GMEV_ACTIVATE)
        return 0;
    if ((control->flags & GMFLAG_ID) == 0) {
        // GMENU_LeavePauseMenu acts only while open is 1, so it is set first to make sure the quit
        // goes through.
        gPause.open = 1;
        GMENU_LeavePauseMenu(PM_LEAVE_QUIT);
    }
    GMENU_ClosePopup();
    return 1;
}

int PM_OnQuitEntry(GmenuControl*, std::int32_t event) {
    if (const int answer = entryEvent(event); answer >= 0)
        return answer;
    question(379, PM_OnQuitDialog);
    return 1;
}

void teamOptionText(int side) {
    // One byte longer than the team text, which is copied at its full size; the extra zero ends
    // the string.
    char name[sizeof g_GameData.team[0].text1 + 1] = {};
    std::memcpy(name, g_GameData.team[side].text1, sizeof g_GameData.team[side].text1);
    const char* names[1] = {name};
    STR_formatnames(gOptionTexts[side], kOptionText, text(1074), names, 1);
}

// The entry list inside list (a container at the layout's place).
void PM_BuildEntries(GmenuControl* list) {
    GMENU_InitControl(list, MainNavListX, MainNavListY, 0, nullptr);
    GmenuControl* e = GMENU_AllocControls(kEntries, 0, 0);
    if (!list || !e)
        return;
    const bool replayView = GMENU_IsReplayView();
    const bool connected = stillConnected();
    const bool networked = GMENU_IsNetworked();
    const std::int32_t width = 403 - 2 * MainNavListX;
    const std::int32_t narrow = 295 - MainNavListX;
    std::int32_t n = 0;
    // Appends one row: rows are 22 apart and 20 high, so the third entry sits at 44. The id goes
    // into the flag bits, where shared handlers such as the team options' read it back.
    auto add = [&](std::uint8_t id, const char* label, GmenuHandler handler, std::int32_t limit) {
        GmenuControl& c = e[n];
        GMENU_InitTextButton(&c, 0, 22 * n, 0, width, 20, label, handler, limit);
        c.flags = (c.flags & ~GMFLAG_ID) | id;
        ++n;
    };
    gPause.first = nullptr;
    // first is the button that shows the waiting text during a proposal. It stays null at the end
    // of a game, in a replay view or after the opponent has left.
    if (connected && !replayView && !gPause.endOfGame) {
        add(PM_ENTRY_RESUME, text(377), PM_OnResumeEntry, 0);
        gPause.first = &e[0];
    } else if (connected && !replayView && gPause.endOfGame && g_GameData.gameType == 0 &&
               canRestart() && !networked) {
        add(PM_ENTRY_RESTART, text(46), PM_OnRestartEntry, 0);
        gPause.first = &e[0];
    }
    GmenuControl* stars = nullptr;
    if (!autoReplayPlaying() && CReplay::GetMode() == 1 && connected)
        add(PM_ENTRY_REPLAY, text(370), PM_OnReplayEntry, 0);
    if (decided() && !replayView) {
        stars = &e[n];
        add(PM_ENTRY_STARS, text(814), PM_OnStarsEntry, 0);
    }
    if (!replayView) {
        add(PM_ENTRY_SETTINGS, text(772), PM_OnSettingsEntry, narrow);
        add(PM_ENTRY_STATS, text(71), PM_OnStatsEntry, 0);
    }
    if (!gPause.endOfGame && !replayView)
        add(PM_ENTRY_CAMERA, text(419), PM_OnCameraEntry, 0);
    if (!decided() && !replayView && connected) {
        // The texts are formatted before the buttons that point at them are made.
        teamOptionText(1);
        teamOptionText(0);
        add(PM_ENTRY_AWAYOPTIONS, gOptionTexts[1], PM_OnTeamOptionsEntry, narrow);
        add(PM_ENTRY_HOMEOPTIONS, gOptionTexts[0], PM_OnTeamOptionsEntry, narrow);
    }
    if (!replayView && connected)
        add(PM_ENTRY_CONTROLLERS, text(372), PM_OnControllersEntry, 0);
    GmenuControl* quit = &e[n];
    // Quit is added unconditionally, so the list is never empty and there is something left to
    // focus.
    add(PM_ENTRY_QUIT, text(378), PM_OnQuitEntry, 0);
    // The unused records stay empty.
    for (std::int32_t i = n; i < kEntries; ++i) {
        GMENU_InitControl(&e[i], 0, 0, 0, nullptr);
        e[i].flags &= ~(GMFLAG_VISIBLE | GMFLAG_ENABLED);
    }
    // Only the used entries are linked, so moving up and down cannot land on an empty record,
    // although the list owns all eleven as children.
    GMENU_LinkVertical(e, n, 1);
    list->kind = DITEM_Tag("PML");
    list->children = e;
    list->childCount = kEntries;
    GMENU_SetParents(e, kEntries, list);
    gPause.entries = e;
    gPause.entryCount = n;
    GMENU_SetFocus(gPause.first ? gPause.first : stars ? stars : quit, 0);
}

// Covers the panel's children 1 to 3 and the entry list in the second root control. Child 0 is
// left alone.
void setPanelChildrenVisible(bool on) {
    GmenuControl* panel = gPause.root;
    if (!panel || !panel->children)
        return;
    for (int i = 1; i <= 3; ++i)
        GMENU_SetVisible(&panel->children[i], on ? 1 : 0);
    GMENU_SetVisible(&gPause.root[1], on ? 1 : 0);
}

// The in-game mix after the pause, from the audio settings. Both rows of
// the factor table (by the speaker setting) hold the same factors.
void restoreMix() {
    AUDIO_Resume();
    const ShellSettings& s = *SHELL_Settings();
    constexpr float kMusic = 0.35f, kCrowd = 1.27f, kCommentary = 0.8f, kAnnouncer = 0.75f;
    const int surround = s.speakerMode > 1 ? 1 : 0;
    // A music setting of 80 gives 28 here, or 36 while cue 43 or 31 plays. Fight music is tested
    // first and follows the crowd setting instead.
    float music = float(s.musicVolume) * kMusic;
    if (DITTY_IsFightMusic())
        music = float(s.crowdVolume) * kMusic;
    else if (DITTY_IsCue43Playing() || DITTY_IsCue31Playing())
        music = float(s.musicVolume) * 0.45f;
    AUDIO_SetStreamVolume(2, DUCK_Level(MATH_roundtoint(music), 2, surround));
    const std::int32_t crowd =
        MATH_roundtoint(kCrowd * float(std::int32_t(s.crowdVolume) * 32767 / 100));
    AUDIO_SetVolumeSetting(0, crowd);
    AUDIO_SetVolumeSetting(1, crowd);
    AUDIO_SetStreamVolume(0, MATH_roundtoint(kCommentary * float(s.pbpVolume)));
    AUDIO_SetStreamVolume(
        1, DUCK_Level(MATH_roundtoint(kAnnouncer * float(s.rinkSpeechVolume)), 3, surround));
}

// After a restart the settings' volumes straight.
void restartMix() {
    AUDIO_Resume();
    const ShellSettings& s = *SHELL_Settings();
    AUDIO_SetStreamVolume(0, int(s.pbpVolume));
    AUDIO_SetStreamVolume(2, int(s.musicVolume));
    AUDIO_SetStreamVolume(1, int(s.rinkSpeechVolume));
    const std::int32_t crowd = std::int32_t(s.crowdVolume) * 127 / 100;
    AUDIO_SetVolumeSetting(0, crowd);
    AUDIO_SetVolumeSetting(1, crowd);
}

// Lets the control queue drive the menu through the CtrlMenus interface: ResumeA is the resume and
// ResumeB the restart.
class PauseMenus final : public CtrlMenus {
public:
    void PauseOpen(std::int32_t level) override { GMENU_OnPauseRequested(level); }
    void ResumeA() override { GMENU_OnResume(); }
    void ResumeB() override { GMENU_OnRestart(); }
    void PauseAction(std::int32_t value) override { GMENU_OnPeerPauseReply(value); }
    void RequestPause(std::int32_t level) override { GMENU_RequestPause(level); }
};
PauseMenus gMenus;

} // namespace

CtrlMenus& GMENU_PauseMenus() {
    return gMenus;
}

void GMENU_OnPauseRequested(std::int32_t kind) {
    // A request is dropped while the menu is open, while it is still closing and during an
    // automatic replay.
    if (gPause.open || !gPause.idle || autoReplayPlaying())
        return;
    GMENU_PrePause(kind);
    // Mode 0 in the first word asks for a fresh menu, the second word carries the kind.
    std::int32_t request[4] = {0, kind, 0, 0};
    GMENU_ShowPauseMenu(request);
}

void GMENU_PrePause(std::int32_t kind) {
    // Only kind 1 silences the audio; for the other kinds it keeps running.
    if (kind == 1)
        AUDIO_Pause();
    AUDIO_PlaySoundEvent(71);
    if (COverlayManager::Exists())
        COverlayManager::Get().HideAll();
    // Stays set while pages are open; the leave step clears it on resume and restart.
    gClockBlocked = 1;
    CClockScreen::SetState(CClockScreen::kHide);
    GMENU_CloseLineMenus();
    GMENU_SetMenuMode(3, GMMODE_HOMEMENU);
    // Comes after the mode switch, so that presses queued during play do not act on the menu.
    GMENU_ClearUiEvents();
    GMUTIL_RefreshHint();
    GMENU_ReadProfilesFromSetup();
}

// Runs either directly or as a frame task, hence the removal of itself at the start. Mode 0 opens
// a fresh menu and mode 1 reopens it after a page, when open is still 1; both need the previous
// menu to have finished closing.
void GMENU_ShowPauseMenu(std::int32_t* request) {
    GMENU_RemoveFrameTask(0, GMENU_ShowPauseMenu);
    if (!request || CReplay::GetMode() == 4 || autoReplayPlaying())
        return;
    const std::int32_t mode = request[0];
    if (mode == 1 && !gPause.idle)
        return;
    if (mode == 0 && (gPause.open || !gPause.idle))
        return;
    gPause.kind = request[1];
    gPause.awaiting = 0;
    gPause.open = 1;
    CM_FreezeForMenu();
    gPause.idle = 0;
    gPause.leave = PM_LEAVE_SUBSCREEN;
    // Only ever set here, so the menu keeps its end-of-game form when it is reopened after a page.
    // Restart, quit and GMENU_ResetPauseFlow clear it.
    if (gPause.kind == 3)
        gPause.endOfGame = 1;
    syncActive();
    PAUSEPREFS_Load();
    GmenuControl* root = GMENU_AllocControls(2, 0, 0);
    if (!root) {
        // Without memory there is no menu: the match goes on.
        GMENU_SetMenuMode(3, GMMODE_PLAY);
        gPause.open = 0;
        gPause.idle = 1;
        CM_ReleaseMenuFreeze();
        syncActive();
        // The same command as a local resume.
        GMENU_PostCommand(0, 15, nullptr, 0);
        return;
    }
    gPause.root = root;
    // Text 369 normally and 370 in a replay view; a departed opponent replaces either with 554.
    std::int32_t title = 369 + (GMENU_IsReplayView() ? 1 : 0);
    if (GMENU_Online().OpponentLeft()) {
        title = 554;
        GMENU_Online().OpponentLeftShown();
    }
    char* subtitle = GMUTIL_title(nullptr);
    GMENU_BuildPanel(&root[0], 320, 220, 550, 400, text(title), subtitle, 0, 0, 0, 0,
                     PM_OnPanelShown, -0.5f);
    // The subtitle buffer is this function's to free once the panel has been built.
    MEM_freebuffer(subtitle);
    PM_BuildEntries(&root[1]);
    GMENU_SetParents(root, 2, nullptr);
    // PM_BuildEntries chose this focus. It is remembered here and set again once the slot is open.
    GmenuControl* focus = GMENU_GetFocus(0);
    // Entries stay hidden and without a dispatcher until PM_OnPanelShown.
    setPanelChildrenVisible(false);
    const std::int32_t close[4] = {0, 0, 0, 0};
    GMENU_SetCloseFunction(closeSlot, close);
    GMENU_OpenSlot(root, 2, 0);
    GMENU_ClearDispatcher(GMENU_Dispatch);
    GMENU_SetFocus(focus, 0);
    const int sprite = R2D_AddSprite(30, 35, 550, 400, nullptr, spriteCallback, -1, 0, 2, 0);
    // A negative result means no sprite, which makes closeSlot run the leave step itself.
    gPause.spriteShown = sprite >= 0;
    GMENU_SetSlotSprite(0, sprite);
    gPause.panelShown = false;
    // Without the background nothing will say it has appeared.
    if (!CPauseBackgroundScreen::Get())
        PM_OnPanelShown(1);
    else
        GMENU_AddFrameTask(appearTimeout, TIMER_getcount() + TIMER_getfrequency(), 0, 0, 0);
}

// Reached from the background, from the timeout or directly when there is no background. The first
// call wins: later ones find panelShown set, and one arriving after the menu has gone finds no
// root.
void PM_OnPanelShown(std::int32_t) {
    if (!gPause.root || gPause.panelShown)
        return;
    gPause.panelShown = true;
    GMENU_RemoveFrameTask(0, appearTimeout);
    setPanelChildrenVisible(true);
    GMENU_SetDispatcher(GMENU_Dispatch);
    // Presses made while the panel was appearing are thrown away before input starts to count.
    GMENU_ClearUiEvents();
    GMENU_EnablePointer();
}

// 1 asks to resume and 2 to restart; any other value is taken as a leave action and closes the
// menu directly. After the opponent has left, or in a replay view, nothing happens beyond the
// overlays coming back.
void GMENU_RequestResume(std::int32_t which) {
    if (COverlayManager::Exists())
        COverlayManager::Get().ResumeAll();
    if (!stillConnected() || GMENU_IsReplayView())
        return;
    const bool networked = GMENU_IsNetworked();
    if (which == 1 || which == 2) {
        // A finished game cannot be resumed.
        if (which == 1 && gPause.endOfGame)
            return;
        if (!networked) {
            // Without a network nobody has to agree: the command is posted, 15 to resume or 17 to
            // restart, and the menu is not closed here.
            GMENU_PostCommand(0, which == 1 ? 15 : 17, nullptr, 0);
            return;
        }
        GmenuOnline& online = GMENU_Online();
        // A second request while waiting repeats the proposal instead of starting another.
        if (gPause.awaiting) {
            online.ProposeAgain(which);
            return;
        }
        gPause.awaiting = 1;
        char line[160];
        std::snprintf(line, sizeof line, "%s %s", online.LocalName(),
                      text(which == 1 ? 769 : 1049));
        online.SendChat(line);
        online.Propose(which);
        // While waiting, the first button shows the pause title and the others are disabled.
        // GMENU_OnPeerPauseReply undoes both.
        if (gPause.first)
            GMENU_SetButtonText(gPause.first, text(369));
        for (std::int32_t i = 0; i < gPause.entryCount; ++i)
            if (&gPause.entries[i] != gPause.first)
                GMENU_DisableTextButton(&gPause.entries[i]);
        return;
    }
    GMENU_LeavePauseMenu(which);
}

void GMENU_RetryPendingResume() {
    if (!gPause.awaiting)
        return;
    // RequestResume(1) refuses at the end of a game, so there the first entry's own handler is
    // used. Otherwise, with awaiting set, the call ends in ProposeAgain.
    if (gPause.endOfGame) {
        if (gPause.first && gPause.first->userHandler)
            gPause.first->userHandler(gPause.first, GMEV_ACTIVATE);
    } else if (!GMENU_Online().MenuRequestPending()) {
        GMENU_RequestResume(1);
    }
}

void GMENU_OnPeerPauseReply(std::int32_t terminal) {
    GmenuOnline& online = GMENU_Online();
    // During a session only a reply for the local terminal counts, and without a pending proposal
    // there is nothing to undo.
    if ((online.SessionActive() && !online.IsLocalTerminal(terminal)) || !gPause.awaiting)
        return;
    char line[160];
    std::snprintf(line, sizeof line, "%s %s", online.LocalName(), text(1048));
    online.SendChat(line);
    gPause.awaiting = 0;
    if (gPause.first)
        GMENU_SetButtonText(gPause.first, text(gPause.endOfGame ? 46 : 377));
    for (std::int32_t i = 0; i < gPause.entryCount; ++i)
        GMENU_EnableTextButton(&gPause.entries[i]);
}

void GMENU_OnResume() {
    CTRL_StartGame();
    if (gPause.open)
        closeWith(PM_LEAVE_RESUME);
    restoreMix();
    // The intermission's commentary; a goalie pulled during the pause is the
    // queue's to announce.
    if (gPause.kind == 2)
        PBP_SayResumeLine();
    // idle may still be 0 here while the sprite ends, in which case the menu stays active until
    // the leave step.
    gPause.open = 0;
    CM_ReleaseMenuFreeze();
    syncActive();
}

void GMENU_OnRestart() {
    if (gPause.open)
        closeWith(PM_LEAVE_RESTART);
    restartMix();
    gPause.open = 0;
    CM_ReleaseMenuFreeze();
    // Left set, the next pause would again be built without its resume entry.
    gPause.endOfGame = 0;
    CTRL_StartGame();
    syncActive();
}

void GMENU_LeavePauseMenu(std::int32_t action) {
    if (gPause.open == 1)
        closeWith(action);
}

void GMENU_OnPauseSpriteDone(std::int32_t reason) {
    if (reason != 1)
        return;
    PMBG_Leave();
    PMBG_SetTitle(nullptr);
    PMBG_SetSubtitle(nullptr);
    GMENU_FreeHomeSlotOn(1);
    // The pointers are dropped before the leave step, so a late PM_OnPanelShown or a call to
    // GMENU_PauseEntries finds no menu.
    gPause.root = nullptr;
    gPause.first = nullptr;
    gPause.entries = nullptr;
    gPause.entryCount = 0;
    GMENU_RunLeaveAction();
}

void GMENU_RunLeaveAction() {
    switch (gPause.leave) {
    case PM_LEAVE_SUBSCREEN:
        // Starts the page that openPage stored.
        GMENU_RequestDeferredCall(0);
        break;
    case PM_LEAVE_RESUME:
    case PM_LEAVE_RESTART:
        gClockBlocked = 0;
        break;
    case PM_LEAVE_QUIT: {
        // 0 when the game is decided, otherwise 3. The same value goes into the game data and to
        // GMENU_QuitStatus.
        const std::int32_t status = decided() ? 0 : 3;
        g_GameData.savedGameMode = std::uint8_t(status);
        gPause.quitStatus = status;
        GAMEFLOW_SetQuit(2);
        gPause.endOfGame = 0;
        gPause.open = 0;
        CM_ReleaseMenuFreeze();
        break;
    }
    default:
        break;
    }
    gPause.leave = PM_LEAVE_SUBSCREEN;
    // From here on a new menu is accepted. After leaving for a page open is still 1, so mode 1 can
    // reopen the menu while a fresh request is refused.
    gPause.idle = 1;
    syncActive();
    // Event 71 in the match's table; the front end's has no sound at this index.
    MSOUND_Play(21);
}

void GMENU_ClosePauseMenu() {
    // With closeSlot taken off the slot, this way out does not go through its leave step.
    GMENU_ClearCloseFunction(0);
    GMENU_HideSlot(0);
    GmenuOnline& online = GMENU_Online();
    online.ResetSlotTable();
    online.ResetMenuRequest();
    const std::uint8_t network = g_GameData.connectionMode;
    if (network >= 1 && network <= 4)
        online.MenuClosed();
    GMENU_ClearDispatcher(GMENU_Dispatch);
    GMENU_DisablePointer();
    GMENU_SetMenuMode(3, GMMODE_PLAY);
    gPause.open = 0;
    gPause.idle = 1;
    syncActive();
}

void GMENU_EnterMenuInput() {
    GMENU_SetMenuMode(3, GMMODE_HOMEMENU);
    GMENU_ClearUiEvents();
}

bool GMENU_IsPauseMenuOpen() {
    return gPause.open != 0;
}

std::int32_t GMENU_PauseRequestKind() {
    return gPause.kind;
}

bool GMENU_IsPauseAwaitingPeer() {
    return gPause.awaiting != 0;
}

// The count covers the entries in use, not the empty records behind them. Null and 0 once the menu
// has closed.
GmenuControl* GMENU_PauseEntries(std::int32_t* count) {
    if (count)
        *count = gPause.entryCount;
    return gPause.entries;
}

std::int32_t GMENU_QuitStatus() {
    return gPause.quitStatus;
}

void GMENU_ResetPauseFlow() {
    // Also puts the quit status back to -1.
    gPause = PauseMenu{};
    GMPAGE_ResetPending();
    syncActive();
}

// ---- the world the pages ask ----

namespace {
// Stands in whenever no online object is set, so GMENU_Online has something to return and its
// callers need no null check.
GmenuOnline gOffline;
GmenuOnline* gOnline = &gOffline;
} // namespace

// Only the pointer is kept: the object must outlive its use here, and null switches back to the
// offline one.
void GMENU_SetOnline(GmenuOnline* online) {
    gOnline = online ? online : &gOffline;
}

GmenuOnline& GMENU_Online() {
    return *gOnline;
}

bool GMENU_IsNetworked() {
    return g_GameData.connectionMode != 0;
}

bool GMENU_IsReplayView() {
    const std::int32_t mode = CReplay::GetMode();
    // The menu refuses to open in mode 4; in mode 3 it offers nothing but quit.
    return mode == 3 || mode == 4;
}
