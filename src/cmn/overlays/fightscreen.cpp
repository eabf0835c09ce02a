/*
 * Shows the fight prompt and the quick-play panel, each with a home and an away half that are
 * shown separately. The static shown arrays hold which halves are up, and both classes set them
 * along with the scripts they play, so showing a half twice does nothing. Bringing up a half of
 * either screen hides the score box. Quick plays win over fights: the fight screen's Update reads
 * the other class's flags and takes down its own half on that side. A quick-play half leaves by
 * itself when no new level arrives for a short time.
 */
#include "cmn/overlays/fightscreen.h"

#include "cmn/feng_support/artgroup.h"
#include "cmn/overlays/clockscreen.h"
#include "cmn/overlays/overlaytext.h"
#include "lib/platform/text/fehash.h"
#include "lib/platform/text/wordapi.h"

namespace {

CFightScreen* gFight = nullptr;
CQuickPlaysScreen* gQuick = nullptr;

constexpr float kQuickPlayShown = 1.5f;

const char* Side(int side) {
    return side == 0 ? "HOME" : "AWAY";
}

// Side 0 with "LOGO" looks for "HOME LOGO". With own set, the search goes through FE_FindObject
// under this screen's name instead of the screen's FindObject.
FEObject* FindSided(const COverlayScreen& s, int side, const char* rest, bool own) {
    char name[48];
    std::snprintf(name, sizeof name, "%s %s", Side(side), rest);
    return own ? FE_FindObject(s.GetName(), name) : s.FindObject(name);
}

CTexture* Picture(const char* name) {
    CArtGroupTable* table = ARTGROUPTABLE_Get();
    return table ? table->GetTextureByHash(4, FEHashUpper(name)) : nullptr;
}

} // namespace

bool CFightScreen::shown[2] = {};
bool CQuickPlaysScreen::shown[2] = {};

const char* FIGHT_PictureName(int language, bool confirmed) {
    static const char* const kAsk[5] = {"FIGHT_ENG", "FIGHT_SWE", "FIGHT_GER", "FIGHT_FIN",
                                        "FIGHT_FRE"};
    static const char* const kConfirmed[5] = {"FIGHT_CONFIRM_ENG", "FIGHT_CONFIRM_SWE",
                                              "FIGHT_CONFIRM_GER", "FIGHT_CONFIRM_FIN",
                                              "FIGHT_CONFIRM_FRE"};
    // Language 3 gives FIGHT_FIN, or FIGHT_CONFIRM_FIN once confirmed; 0 and anything else outside
    // 1 to 4 use the first entry.
    const int i = language >= 1 && language <= 4 ? language : 0;
    return confirmed ? kConfirmed[i] : kAsk[i];
}

CFightScreen::CFightScreen(const char* name) : COverlayScreen(name) {
    gFight = this;
    for (int side = 0; side < 2; ++side) {
        group_[side] = FindSided(*this, side, "FIGHT GROUP", false);
        logo_[side] = FindSided(*this, side, "LOGO", false);
        button_[side] = FindSided(*this, side, "BUTTON", false);
        picture_[side] = FindSided(*this, side, "FIGHT TEXT", true);
        fighter_[side] = FindSided(*this, side, "FIGHTER", true);
        OVERLAY_RunScript(button_[side], "HIDE");
        shown[side] = false;
        confirmed[side] = false;
        OVERLAY_RunScript(group_[side], "HIDE");
    }
}

CFightScreen::~CFightScreen() {
    if (gFight == this)
        gFight = nullptr;
    shown[0] = shown[1] = false;
}

CFightScreen* CFightScreen::Get() {
    return gFight;
}

void CFightScreen::SetPictures(int side) {
    OVERLAY_SetImage(logo_[0], OVERLAY_TeamLogo(0));
    OVERLAY_SetImage(logo_[1], OVERLAY_TeamLogo(1));
    OVERLAY_SetImage(picture_[side & 1], Picture(FIGHT_PictureName(WORDAPI_getlanguage(), false)));
}

void CFightScreen::SetFighter(int side, int player) {
    char name[kOverlayTextSize];
    OVERLAY_LastName(side, player, name, sizeof name);
    OVERLAY_SetText(fighter_[side & 1], name);
}

void CFightScreen::ShowSide(int side) {
    side &= 1;
    // Returning early also keeps a confirmed picture, which SetPictures would replace with the
    // asking one.
    if (shown[side])
        return;
    OVERLAY_SetAsleep(Package(), false);
    SetPictures(side);
    OVERLAY_RunScript(group_[side], "SHOW");
    shown[side] = true;
    CClockScreen::SetState(CClockScreen::kHide);
}

void CFightScreen::HideSide(int side) {
    side &= 1;
    if (!shown[side])
        return;
    // The package stays awake here, as the other side may still be up; HideAll puts it to sleep
    // after both are down.
    OVERLAY_RunScript(group_[side], "HIDE");
    shown[side] = false;
    confirmed[side] = false;
}

void CFightScreen::HideAll() {
    HideSide(0);
    HideSide(1);
    OVERLAY_SetAsleep(Package(), true);
}

void CFightScreen::Confirm(int side) {
    side &= 1;
    if (confirmed[side])
        return;
    if (!shown[side])
        ShowSide(side);
    SetPictures(side);
    // Replaces the asking picture that SetPictures has just set; in the other order the
    // confirmation would be lost.
    OVERLAY_SetImage(picture_[side], Picture(FIGHT_PictureName(WORDAPI_getlanguage(), true)));
    confirmed[side] = true;
}

void CFightScreen::Update(float) {
    for (int side = 0; side < 2; ++side)
        if (CQuickPlaysScreen::shown[side] && shown[side]) {
            // The fight half does not come back when the quick play leaves; it takes a new
            // ShowSide or Confirm. Clearing confirmed lets a later Confirm act again.
            OVERLAY_RunScript(group_[side], "HIDE");
            shown[side] = false;
            confirmed[side] = false;
        }
}

CQuickPlaysScreen::CQuickPlaysScreen(const char* name) : COverlayScreen(name) {
    gQuick = this;
    // ShowLevel picks arrows by their place in this list: 0 left, 1 right, 2 top, 3 bottom.
    static const char* const kArrows[4] = {"ARROW LEFT", "ARROW RIGHT", "ARROW TOP",
                                           "ARROW BOTTOM"};
    for (int side = 0; side < 2; ++side) {
        group_[side] = FindSided(*this, side, "OFFENCE PLAY", true);
        logo_[side] = FindSided(*this, side, "LOGO", true);
        char circle[16];
        for (int i = 0; i < 5; ++i) {
            std::snprintf(circle, sizeof circle, "CIRCLE %02d", i + 1);
            circles_[side][i] = FindSided(*this, side, circle, true);
        }
        for (int i = 0; i < 4; ++i)
            arrows_[side][i] = FindSided(*this, side, kArrows[i], true);
        title_[side] = FindSided(*this, side, "QUICK PLAY TITLE", true);
        level_[side] = FindSided(*this, side, "PLAY", true);
        underlay_[side] = FindSided(*this, side, "UNDERLAY", true);
        OVERLAY_SetText(title_[side], "");
        OVERLAY_RunScript(group_[side], "HIDE");
        shown[side] = false;
    }
}

CQuickPlaysScreen::~CQuickPlaysScreen() {
    if (gQuick == this)
        gQuick = nullptr;
    // The fight screen's Update reads these static flags whether or not this screen exists, so one
    // left set would keep taking fights down.
    shown[0] = shown[1] = false;
}

CQuickPlaysScreen* CQuickPlaysScreen::Get() {
    return gQuick;
}

void CQuickPlaysScreen::Show(int side) {
    side &= 1;
    if (shown[side])
        return;
    OVERLAY_SetAsleep(Package(), false);
    OVERLAY_SetImage(logo_[0], OVERLAY_TeamLogo(0));
    OVERLAY_SetImage(logo_[1], OVERLAY_TeamLogo(1));
    OVERLAY_RunScript(group_[side], "APPEAR");
    shown[side] = true;
    timer[side] = 0;
    CClockScreen::SetState(CClockScreen::kHide);
}

void CQuickPlaysScreen::Leave(int side) {
    side &= 1;
    if (!shown[side])
        return;
    OVERLAY_RunScript(group_[side], "LEAVE");
    shown[side] = false;
    timer[side] = 0;
}

void CQuickPlaysScreen::Hide(int side) {
    side &= 1;
    if (!shown[side])
        return;
    OVERLAY_RunScript(group_[side], "HIDE");
    shown[side] = false;
    timer[side] = 0;
    OVERLAY_SetAsleep(Package(), true);
}

void CQuickPlaysScreen::ShowLevel(int side, int level, bool isDefence) {
    side &= 1;
    // A level outside 0 to 4 changes nothing and does not even bring up the panel.
    if (level < 0 || level > 4)
        return;
    if (!shown[side])
        Show(side);
    defence[side] = isDefence ? 1 : 0;
    // Defence steps left and right, offence down and up.
    FEObject* decrease = arrows_[side][isDefence ? 0 : 3];
    FEObject* increase = arrows_[side][isDefence ? 1 : 2];
    // Level 0 has nothing below it and level 4 nothing above, so the arrow for that step is
    // hidden.
    OVERLAY_RunScript(decrease, level < 1 ? "HIDE" : "ACTIVE");
    OVERLAY_RunScript(increase, level > 3 ? "HIDE" : "ACTIVE");
    OVERLAY_RunScript(arrows_[side][isDefence ? 2 : 0], "INACTIVE");
    OVERLAY_RunScript(arrows_[side][isDefence ? 3 : 1], "INACTIVE");
    OVERLAY_RunScript(underlay_[side], isDefence ? "DEFENSE" : "OFFENSE");
    // Level 2 plays "DEF" or "OFF" on circles 1 to 3 and hides 4 and 5; even level 0 keeps one
    // circle.
    for (int i = 1; i <= 5; ++i)
        OVERLAY_RunScript(circles_[side][i - 1],
                          i <= level + 1 ? (isDefence ? "DEF" : "OFF") : "HIDE");
    OVERLAY_SetText(title_[side], OVERLAY_String(isDefence ? 1125 : 1126));
    // The string numbers run downwards: defence levels 0 to 4 use 1124 to 1120 and offence 1119 to
    // 1115, so level 2 is 1122 or 1117.
    OVERLAY_SetText(level_[side], OVERLAY_String((isDefence ? 1124 : 1119) - level));
    // Each accepted level starts the 1.5 seconds again, so the panel stays up while the level
    // keeps being changed.
    timer[side] = 0;
}

void CQuickPlaysScreen::ShowDefense(int side, int level) {
    ShowLevel(side, level, true);
}

void CQuickPlaysScreen::ShowOffense(int side, int level) {
    ShowLevel(side, level, false);
}

void CQuickPlaysScreen::Update(float seconds) {
    for (int side = 0; side < 2; ++side) {
        if (!shown[side])
            continue;
        timer[side] += seconds;
        // Leave clears shown, so this happens once for each showing.
        if (timer[side] > kQuickPlayShown)
            Leave(side);
    }
}
