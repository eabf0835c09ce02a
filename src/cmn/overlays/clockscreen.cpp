/*
 * Runs the score box from one file-wide state record that outlives the box itself. Update is the
 * hub: it compares the goals with those last written, then hides the box outside play or in a
 * shoot-out, refreshes its texts, or lets Timers decide whether it should come or go. Visibility
 * changes go through Apply, which refuses an appearance that MayAppear forbids and restarts the
 * period-clock count. The render pass only notes in FadeCheck whether the puck lies under the box;
 * the next shown Update plays the fade.
 */
#include "cmn/overlays/clockscreen.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/clockstate.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/flowstate.h"
#include "cmn/ai/match/clock.h"
#include "cmn/ai/match/penalty.h"
#include "cmn/ai/matchstate.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/overlays/overlaymgr.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "lib/cmn/feng/feobject.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "lib/platform/math/matrix.h"
#include "lib/platform/text/wordapi.h"

#include <cstdio>
#include <cstring>

std::int32_t gClockBlocked = 0;

namespace {

CClockScreen* gClock = nullptr;
ClockScreenState gState;
std::int32_t gScoreShown[2] = {}; // the goals the box's texts hold

const FEColor kYellow = FEColor::FromPacked(0xFFFFFF00);
const FEColor kWhite = FEColor::FromPacked(0xFFFFFFFF);

int Strength(int team) {
    const Coach* c = COACH_Get(team);
    return c ? c->skatersAllowed : 0;
}

std::int32_t Goals(int team) {
    const Coach* c = COACH_Get(team);
    return c ? c->goals : 0;
}

// The team's short name (team text 1): the full name (text 0) is too long
// for the box.
void TeamName(int team, char* out, std::size_t size) {
    const char* name = g_GameData.team[team].text1;
    // The length is bounded by the array, so a name that fills it without a terminating zero is
    // still read correctly through the precision below.
    const std::size_t n = strnlen(name, sizeof g_GameData.team[team].text1);
    std::snprintf(out, size, "%.*s", int(n), name);
}

} // namespace

const char* OVERLAY_String(int n) {
    return WORDAPI_get() ? WORDAPI_getstring(0, n) : WORDAPI_UNLOADED;
}

bool OVERLAY_NormalMatchView() {
    return !CHRInterface::IsReplayActive();
}

void CLOCK_FormatTime(char* buffer, std::size_t size) {
    if (!buffer || size == 0)
        return;
    buffer[0] = 0;
    if (CLOCK_IsElapsedDisplay()) {
        if (!COverlayManager::Exists())
            return;
        const std::int32_t elapsed = CLOCK_GetPeriodLength() - CLOCK_GetSecondsLeft();
        std::snprintf(buffer, size, "%d:%02d", elapsed / 60, elapsed % 60);
        return;
    }
    std::int32_t minutes = CLOCK_GetDisplayMinutes();
    std::int32_t seconds = CLOCK_GetDisplaySeconds();
    std::int32_t tenths = CLOCK_GetTenths();
    // A second still ticking shows as the next tenth up, so the display never
    // reads a time the clock has already passed.
    if (CLOCK_GetTicks() != 0 && ++tenths >= 10) {
        // Carries run from tenths through seconds into minutes: 59.9 seconds with ticks left
        // becomes 1:00, which also moves the text from the s.t form to the m:ss one.
        tenths -= 10;
        if (++seconds >= 60) {
            seconds -= 60;
            ++minutes;
        }
    }
    if (minutes > 0)
        std::snprintf(buffer, size, "%d:%.2d", minutes, seconds);
    else
        std::snprintf(buffer, size, "%d.%.1d", seconds, tenths);
}

int CLOCK_FormatPowerPlay(char* buffer, std::size_t size) {
    if (!buffer || size == 0)
        return -1;
    buffer[0] = 0;
    const int a = Strength(0), b = Strength(1);
    if (a == b)
        return -1;
    const int team = a > b ? 0 : 1;
    const int larger = team == 0 ? a : b, smaller = team == 0 ? b : a;
    const int label = CLOCK_PowerPlayLabel(larger, smaller);
    const std::int32_t s = AI_GetPowerPlayTimeLeft();
    std::snprintf(buffer, size, "%s %d:%02d", OVERLAY_String(label), s / 60, s % 60);
    return team;
}

int CLOCK_PowerPlayLabel(int larger, int smaller) {
    // 5 against 4 gives 142, 5 against any other number gives 1106, and a larger side that is not
    // 5, such as 4 against 3, gives 1107.
    return larger == 5 ? (smaller == 4 ? 142 : 1106) : 1107;
}

const char* CLOCK_MessageLabel(int n) {
    static const int kStrings[] = {152, 147, 148, 149, 13, 150, 151};
    // Numbers outside 1 to 6 fall back to string 152; HideMessage relies on this with its message
    // 8.
    return OVERLAY_String(n >= 1 && n <= 6 ? kStrings[n] : 152);
}

CClockScreen::CClockScreen(const char* name) : COverlayScreen(name) {
    gClock = this;
    gState = ClockScreenState{};
    gClockBlocked = 0;
    text_ = FindObject("TEXT");
    time_ = FindObject("TIME");
    period_ = FindObject("PERIOD");
    homeTeam_ = FindObject("HOME TEAM");
    homeScore_ = FindObject("HOME SCORE");
    awayTeam_ = FindObject("AWAY TEAM");
    awayScore_ = FindObject("AWAY SCORE");
    pp_ = FindObject("PP");
    powerPlay_ = FindObject("POWER PLAY");
    ppText_ = FindObject("PP TEXT");
    faceoffGroup_ = FindObject("FACEOFF GROUP");
    faceoff_ = FindObject("FACEOFF");
    faceoffPositioner_ = FindObject("FACEOFF POSITIONER");
    underlay_ = FindObject("UNDERLAY");
    stick_ = FindObject("ZQ_STICK");
    masterFade_ = FindObject("MASTER FADE");
    OVERLAY_RunScript(faceoffGroup_, "HIDE");
    // Starting from the current goals keeps the first Update from taking a score that already
    // stands for a new goal and popping the box up.
    for (int team = 0; team < 2; ++team)
        gScoreShown[team] = Goals(team);
}

CClockScreen::~CClockScreen() {
    if (gClock == this)
        gClock = nullptr;
}

CClockScreen* CClockScreen::Get() {
    return gClock;
}

const ClockScreenState& CClockScreen::State() {
    return gState;
}

void CClockScreen::SetState(int state) {
    if (gClock)
        gClock->Apply(state);
}

bool CClockScreen::MayAppear() const {
    const FEPackage* awayChyron = OVERLAY_FindPackage("LINE_CHANGE_AWAY_temp.fng");
    // An absent away line-change package does not stand in the way, but a loaded one must be
    // asleep. Testing shown here makes a second appear request do nothing, so it cannot restart
    // the timers.
    return !gState.shown && !gClockBlocked && !OVERLAY_SongScreenExists() &&
           !OVERLAY_ScreenUp(OverlayScreenId::QuickPlayHome) &&
           !OVERLAY_ScreenUp(OverlayScreenId::QuickPlayAway) &&
           (!awayChyron || OVERLAY_IsAsleep(awayChyron)) &&
           OVERLAY_Lazy(LAZY_FATIGUE_AWAY).IsAsleep() &&
           !OVERLAY_ScreenUp(OverlayScreenId::FightHome);
}

void CClockScreen::Apply(int state) {
    if (state == kAppear) {
        if (!MayAppear())
            return;
        OVERLAY_RunScript(stick_, "APPEAR");
        gState.shown = 1;
        OVERLAY_SetAsleep(Package(), false);
        gState.secondsAtChange = CLOCK_GetSecondsLeft();
        gState.hiddenFor = gState.shownFor = 0;
        FillTexts();
        return;
    }
    // A leave or hide of a box already down is ignored; otherwise repeated requests would keep
    // moving secondsAtChange and the hidden count might never pass its limit.
    if ((state != kLeave && state != kHide) || !gState.shown)
        return;
    if (state == kLeave) {
        OVERLAY_RunScript(stick_, "LEAVE");
    } else {
        for (FEObject* o : {text_, underlay_, stick_, faceoffGroup_, ppText_, pp_})
            OVERLAY_RunScript(o, "HIDE");
    }
    gState.shown = 0;
    gState.secondsAtChange = CLOCK_GetSecondsLeft();
    gState.hiddenFor = gState.shownFor = 0;
    gState.messageShown = 0;
}

void CClockScreen::ShowMessage(int n) {
    if (!gClock)
        return;
    // A message calls up a hidden box and then holds it, because Timers does not let the box leave
    // while messageShown is set.
    if (!gState.shown)
        SetState(kAppear);
    OVERLAY_SetText(gClock->faceoff_, CLOCK_MessageLabel(n));
    OVERLAY_RunScript(gClock->faceoffGroup_, "SHOW");
    gState.messageShown = 1;
    gState.message = n;
}

void CClockScreen::HideMessage() {
    if (!gClock)
        return;
    OVERLAY_RunScript(gClock->faceoffGroup_, "HIDE");
    gState.messageShown = 0;
    // While either team has a player in the penalty box, message 8 takes over the line. As it goes
    // through ShowMessage, this can also bring up a hidden box.
    if (AI_CountInPenaltyBox(0) > 0 || AI_CountInPenaltyBox(1) > 0)
        ShowMessage(8);
}

void CClockScreen::FillTexts() {
    char buffer[64];
    OVERLAY_SetText(pp_, OVERLAY_String(142));
    // The shoot-out's period word (255) reads as overtime, as the snapshot
    // keeps it; only later overtimes carry a number.
    std::int32_t period = CLOCK_GetPeriod();
    // Must come before the range tests, or 255 would reach the last branch and print the number
    // 253.
    if (period == 255)
        period = 3;
    // Periods 0 to 2 take strings 134 to 136, period 3 takes 137 alone, and later ones add a
    // number: period 4 gives 2, period 5 gives 3.
    if (period >= 0 && period <= 2)
        std::snprintf(buffer, sizeof buffer, "%s", OVERLAY_String(134 + period));
    else if (period == 3)
        std::snprintf(buffer, sizeof buffer, "%s", OVERLAY_String(137));
    else
        std::snprintf(buffer, sizeof buffer, "%s%d", OVERLAY_String(137), period - 2);
    OVERLAY_SetText(period_, buffer);
    FEObject* names[2] = {homeTeam_, awayTeam_};
    FEObject* scores[2] = {homeScore_, awayScore_};
    for (int team = 0; team < 2; ++team) {
        TeamName(team, buffer, sizeof buffer);
        OVERLAY_SetText(names[team], buffer);
        gScoreShown[team] = Goals(team);
        std::snprintf(buffer, sizeof buffer, "%d", int(gScoreShown[team]));
        OVERLAY_SetText(scores[team], buffer);
    }
}

void CClockScreen::Update(float) {
    // A goal shows at once: the texts only change when the box appears, so
    // a box up keeps the old score and a hidden one would wait for the next
    // face-off, seconds later.
    if (Goals(0) != gScoreShown[0] || Goals(1) != gScoreShown[1]) {
        // Only FillTexts records the new goals. If Apply refuses the appearance, the mismatch
        // therefore remains and the request is made again on later Updates.
        if (gState.shown)
            FillTexts();
        else if (!GAMESTATE_IsOutsidePlay() && !GAME_IsShootout() && OVERLAY_NormalMatchView() &&
                 !gClockBlocked)
            Apply(kAppear);
    }
    if (gState.shown) {
        if (GAMESTATE_IsOutsidePlay() || GAME_IsShootout())
            Apply(kHide);
        else
            UpdateShown();
    } else if (OVERLAY_NormalMatchView() && !gClockBlocked) {
        Timers();
    }
}

void CClockScreen::UpdateShown() {
    char buffer[128];
    CLOCK_FormatTime(buffer, sizeof buffer);
    OVERLAY_SetText(time_, buffer);
    gState.powerPlayLeft = AI_GetPowerPlayTimeLeft();
    // The warning starts at 29 seconds here but at 44 in Timers while the box is hidden. A box
    // called up at 44 loses the flag for a while, yet with both clocks running together shownFor
    // is only 15 when it returns at 29, well short of the 45 that must be passed to leave.
    gState.powerPlayWarn = gState.powerPlayLeft > 0 && gState.powerPlayLeft < 30;
    const int team = CLOCK_FormatPowerPlay(buffer, sizeof buffer);
    if (team >= 0) {
        OVERLAY_RunScript(pp_, team == 0 ? "POS 2" : "POS 1");
        OVERLAY_SetText(powerPlay_, buffer);
        OVERLAY_RunScript(ppText_, "SHOW");
        OVERLAY_RunScript(faceoffPositioner_, "POS 2");
    } else {
        OVERLAY_RunScript(pp_, "HIDE");
        OVERLAY_RunScript(ppText_, "HIDE");
        OVERLAY_RunScript(faceoffPositioner_, "POS 1");
    }
    const int a = Strength(0), b = Strength(1);
    if (homeTeam_)
        homeTeam_->SetColor(a > b ? kYellow : kWhite, false);
    if (awayTeam_)
        awayTeam_->SetColor(b > a ? kYellow : kWhite, false);
    if (!OVERLAY_NormalMatchView() || gClockBlocked)
        return;
    Timers();
    if (!gState.shown)
        return;
    // faded remembers the last script played, so a fade starts once when the wish changes rather
    // than again on every Update.
    if (gState.fadeWish && !gState.faded) {
        OVERLAY_RunScript(masterFade_, "FADE OUT");
        gState.faded = 1;
    } else if (!gState.fadeWish && gState.faded) {
        OVERLAY_RunScript(masterFade_, "FADE IN");
        gState.faded = 0;
    }
}

void CClockScreen::Timers() {
    const std::int32_t left = CLOCK_GetSecondsLeft();
    if (!gState.shown) {
        gState.powerPlayLeft = AI_GetPowerPlayTimeLeft();
        gState.powerPlayWarn = gState.powerPlayLeft > 0 && gState.powerPlayLeft < 45;
        gState.hiddenFor = gState.secondsAtChange - left;
        if (gState.hiddenFor > 120 || gState.powerPlayWarn)
            Apply(kAppear);
        // The last minute calls the box up and marks it to stay. A box already up carries no new
        // mark: it may leave once its 45 seconds are over and is then brought back here with the
        // mark set.
        if (left > 0 && left <= 60) {
            Apply(kAppear);
            gState.lastMinute = 1;
        } else {
            gState.lastMinute = 0;
        }
        return;
    }
    if (gState.lastMinute || gState.powerPlayWarn)
        return;
    gState.shownFor = gState.secondsAtChange - left;
    if (gState.shownFor > 45 && !gState.messageShown)
        Apply(kLeave);
}

void CClockScreen::FadeCheckAt(float x, float y, float width, float height) {
    if (!gClock || !gState.shown)
        return;
    // On a 640 by 480 view port the corner ends at x 288 and y 124.8, so a puck at 200, 100 asks
    // for the fade and one at 300, 100 does not.
    gState.fadeWish = x < 0.45f * width && y < 0.26f * height;
}

void CClockScreen::FadeCheck(CRenderViewPort* viewPort) {
    if (!gClock || !gState.shown || !viewPort)
        return;
    const CFMatrix4* puck = CHRInterface::GetActorTransform(AI_HANDLE_PUCK);
    // The view port's own projection of this frame: the helper it keeps is
    // brought up to date only on asking, and nothing else need have asked.
    const RenderVPHelper* helper = viewPort->GetVPHelper();
    // Without a puck transform or a projection the previous fade wish stands.
    if (!puck || !helper)
        return;
    const CFVector4 at{puck->m[3][0], puck->m[3][1], puck->m[3][2], 1.0f};
    CFVector4 screen{};
    helper->ProjectPoints(1, &at, &screen, nullptr, 1, false);
    FadeCheckAt(screen.x, screen.y, viewPort->GetWidth(), viewPort->GetHeight());
}
