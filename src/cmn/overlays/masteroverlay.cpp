/*
 * Shows one caption at a time in a shared package and times its departure, with a replay label
 * that comes and goes independently of it. Show, ShowLong and ShowPlayerInfo raise the caption,
 * and the setters only write into its objects without touching its state. The flag shown, the
 * timer and the update count at the last appearance decide what Leave, Hide and Update may do.
 * Update also watches the automatic replay and swaps the caption for the label when one starts.
 * Neither Leave nor Hide puts the package to sleep, since the label may still need it.
 */
#include "cmn/overlays/masteroverlay.h"

#include "cmn/overlays/clockscreen.h"
#include "cmn/overlays/overlayart.h"
#include "cmn/overlays/overlaymgr.h"
#include "cmn/overlays/overlaytext.h"
#include "cmn/replay/autoreplay.h"

namespace {

CMasterOverlayScreen* gMaster = nullptr;

constexpr float kLeaveAfter = 5.0f;

// Keeps a caption up through the update it appeared in and the next one: one that appeared at
// count 100 can be hidden from 102 on.
bool MayHide(std::int32_t appearCount) {
    return gOverlayUpdateCount - appearCount >= 2;
}

} // namespace

// The caption and the replay label share the package: while no caption is
// up its objects draw nothing, so the package may stay awake for the label.
void CMasterOverlayScreen::SetCaptionHidden(bool hidden) {
    for (FEObject* o : {group_, headline_, number_, line_[0], line_[1], line_[2], goalTime_,
                        totals_, portrait_, logo_})
        OVERLAY_SetHidden(o, hidden);
}

CMasterOverlayScreen::CMasterOverlayScreen(const char* name) : COverlayScreen(name) {
    gMaster = this;
    group_ = FindObject("MENU GROUP");
    headline_ = FindObject("ARENA_NAME");
    number_ = FindObject("PLAYER NUMBER");
    line_[0] = FindObject("LINE 1");
    line_[1] = FindObject("LINE 2");
    line_[2] = FindObject("LINE 3");
    goalTime_ = FindObject("GOAL TIME");
    totals_ = FindObject("GOALS AND ASSISTS");
    portrait_ = FindObject("PORTRAIT");
    logo_ = FindObject("LOGO");
    replay_ = FindObject("REPLAY");
    // Places the last appearance far in the past, so that MayHide holds from the start.
    appearCount = gOverlayUpdateCount - 1000;
    SetCaptionHidden(true);
    OVERLAY_RunScript(replay_, "HIDE");
    OVERLAY_SetHidden(replay_, true);
    // Optional: a package without it simply has none.
    OVERLAY_RunScript(FE_FindObject(name, "TURTLE"), "HIDE");
}

CMasterOverlayScreen::~CMasterOverlayScreen() {
    if (gMaster == this)
        gMaster = nullptr;
}

CMasterOverlayScreen* CMasterOverlayScreen::Get() {
    return gMaster;
}

// A caption already up is hidden first, but Hide refuses one that is under two updates old. The
// lines below set the whole state again in either case, and the timer restarts.
void CMasterOverlayScreen::Show() {
    if (shown)
        Hide();
    shown = true;
    SetCaptionHidden(false);
    OVERLAY_RunScript(group_, "APPEAR");
    OVERLAY_SetAsleep(Package(), false);
    timer = 0;
    appearCount = gOverlayUpdateCount;
    OVERLAY_RunScript(line_[1], "SHORT POSITION");
    OVERLAY_RunScript(line_[2], "SHORT POSITION");
    OVERLAY_RunScript(portrait_, "Init");
}

void CMasterOverlayScreen::ShowLong() {
    OVERLAY_HideScreen(OverlayScreenId::PlayerStats);
    OVERLAY_HideScreen(OverlayScreenId::TeamStats);
    Show();
    // These scripts must follow Show, which puts both lines in the short position and starts the
    // portrait's "Init" script.
    OVERLAY_RunScript(line_[1], "LONG POSITION");
    OVERLAY_RunScript(line_[2], "LONG POSITION");
    OVERLAY_RunScript(portrait_, "HIDE");
}

// Unlike Show, this gives way to a caption that is already up instead of replacing it.
void CMasterOverlayScreen::ShowPlayerInfo(int team, int player, int offence, int reason) {
    if (shown)
        return;
    OVERLAY_SetAsleep(Package(), false);
    shown = true;
    SetCaptionHidden(false);
    OVERLAY_RunScript(group_, "APPEAR");
    SetHeadline(OVERLAY_String(529));
    SetLine(2, OVERLAY_String(781));
    SetLine(3, "");
    OVERLAY_RunScript(line_[1], "LONG POSITION");
    OVERLAY_RunScript(line_[2], "LONG POSITION");
    if (offence == -1) {
        // Starting at 1 uses up one of the five seconds, which leaves about four.
        timer = 1.0f;
    } else {
        // The texts are formats that take no values.
        SetHeadline(OVERLAY_String(802));
        char text[kOverlayTextSize];
        // Reason and offence are offsets into two runs of strings: reason 2 takes string 783 and
        // offence 0 takes 784.
        STR_format(text, sizeof text, OVERLAY_CheckedString(781 + reason), nullptr, 0);
        SetLine(2, text);
        STR_format(text, sizeof text, OVERLAY_CheckedString(784 + offence), nullptr, 0);
        SetLine(3, text);
        timer = 0;
    }
    OVERLAY_RunScript(portrait_, "HIDE");
    FillPlayer(team, player);
    appearCount = gOverlayUpdateCount;
}

void CMasterOverlayScreen::FillPlayer(int team, int player) {
    SetLogo(team);
    char name[kOverlayTextSize];
    OVERLAY_LastName(team, player, name, sizeof name);
    SetLine(1, name);
    SetNumber(OVERLAY_PlayerNumber(team, player));
    SetPortrait(team, player);
}

// Does not ask MayHide, so a caption can leave at any age.
void CMasterOverlayScreen::Leave() {
    if (!shown)
        return;
    shown = false;
    OVERLAY_RunScript(group_, "LEAVE");
    SetCaptionHidden(true);
    timer = 0;
}

// A refused call changes nothing: the caption stays shown and its timer runs on, so Leave still
// ends it later.
void CMasterOverlayScreen::Hide() {
    if (!shown || !MayHide(appearCount))
        return;
    shown = false;
    OVERLAY_RunScript(group_, "HIDE");
    SetCaptionHidden(true);
    timer = 0;
}

// The label has its own flag, so it can show with or without a caption. It wakes the package
// itself, because no caption may have done so.
void CMasterOverlayScreen::ShowReplayLabel() {
    if (replayShown)
        return;
    OVERLAY_SetText(replay_, OVERLAY_String(370));
    replayShown = true;
    OVERLAY_SetHidden(replay_, false);
    OVERLAY_RunScript(replay_, "SHOW");
    OVERLAY_SetAsleep(Package(), false);
}

void CMasterOverlayScreen::HideReplayLabel() {
    if (!replayShown)
        return;
    replayShown = false;
    OVERLAY_RunScript(replay_, "HIDE");
    OVERLAY_SetHidden(replay_, true);
}

void CMasterOverlayScreen::SetHeadline(const char* text) {
    OVERLAY_SetText(headline_, text);
}

void CMasterOverlayScreen::SetLine(int line, const char* text) {
    // Lines count from 1 while the array counts from 0; any other number is ignored.
    if (line >= 1 && line <= 3)
        OVERLAY_SetText(line_[line - 1], text);
}

void CMasterOverlayScreen::SetTotals(const char* text) {
    OVERLAY_SetText(totals_, text);
}

void CMasterOverlayScreen::SetNumber(int number) {
    char text[16];
    OVERLAY_NumberText(number, text, sizeof text);
    OVERLAY_SetText(number_, text);
}

void CMasterOverlayScreen::SetGoalTime(std::int32_t clockSeconds) {
    char text[16];
    OVERLAY_GoalTimeText(clockSeconds, text, sizeof text);
    OVERLAY_SetText(goalTime_, text);
}

void CMasterOverlayScreen::SetLogo(int team) {
    OVERLAY_SetImage(logo_, OVERLAY_TeamLogo(team));
}

void CMasterOverlayScreen::SetPortrait(int team, int player) {
    // Without a portrait object the call is skipped, because PORTRAIT_Set would release the
    // current portrait texture even with no object to receive a new one.
    if (portrait_)
        PORTRAIT_Set(team, player, portrait_);
}

void CMasterOverlayScreen::Update(float seconds) {
    // The automatic replay's start hides the caption and shows the label; its
    // end takes the label away.
    const bool playing = CAutoReplayManager::Get().playing != 0;
    // Acts only when the playing state changes, not on every update of a replay. This stands
    // before the test of shown because the label must follow the replay even when no caption is
    // up.
    if (playing && !replayWasPlaying_) {
        Hide();
        ShowReplayLabel();
    } else if (!playing && replayWasPlaying_) {
        HideReplayLabel();
    }
    replayWasPlaying_ = playing;
    if (!shown)
        return;
    timer += seconds;
    if (timer > kLeaveAfter)
        Leave();
}
