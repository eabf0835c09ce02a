/*
 * Drives the pause menu's background by turning state and footer values into messages posted to
 * its package. The constructor looks up the title and logo objects once and registers the screen
 * in a file-wide pointer. The PMBG functions reach the screen through that pointer and do nothing
 * while it is null. In the other direction, the package's own message that the appear animation is
 * done comes in through OnOwnPackageMessage and is passed to the callback a menu has installed.
 */
#include "cmn/overlays/pausebg.h"

#include "cmn/feng_support/fegameinterface.h"
#include "lib/cmn/feng/feobject.h"
#include "lib/platform/text/fehash.h"

namespace {

CPauseBackgroundScreen* gPauseBackground = nullptr;

void SetImage(FEObject* object, CTexture* texture) {
    if (object)
        object->resourceHandle = reinterpret_cast<std::uintptr_t>(texture);
}

} // namespace

CPauseBackgroundScreen::CPauseBackgroundScreen(const char* name) : COverlayScreen(name) {
    gPauseBackground = this;
    homeLogo_ = FindObject("PM_HOME_LOGO");
    awayLogo_ = FindObject("PM_AWAY_LOGO");
    modeTitle_ = FindObject("PM_MODE_TITLE");
    screenTitle_ = FindObject("PM_SCREEN_TITLE");
}

CPauseBackgroundScreen::~CPauseBackgroundScreen() {
    // A newer screen may have taken over the pointer; deleting an older one must leave that
    // registration alone.
    if (gPauseBackground == this)
        gPauseBackground = nullptr;
}

CPauseBackgroundScreen* CPauseBackgroundScreen::Get() {
    return gPauseBackground;
}

void CPauseBackgroundScreen::Send(const char* message) {
    // The package sleeps between pauses; a message to it wakes it.
    if (FEPackage* package = Package())
        OVERLAY_SetAsleep(package, false);
    FE_PostMessage(this, FEHashUpper(message), nullptr, 0);
}

void CPauseBackgroundScreen::SetState(std::int32_t state) {
    state_ = state;
    switch (state) {
    case 0:
        Send("PM_HIDE_ALL");
        break;
    case 1:
        Send("PM_LEAVE_BACKGROUND");
        Send("PM_LEAVE_SIDE_BAR");
        break;
    case 2:
        Send("PM_CALL_BACKGROUND");
        Send("PM_CALL_SIDE_BAR");
        break;
    case 3:
        Send("PM_CALL_BACKGROUND");
        Send("PM_HIDE_SIDE_BAR");
        break;
    default:
        break;
    }
}

void CPauseBackgroundScreen::SetFooter(std::int32_t footer) {
    footer_ = footer;
    // The value is stored whatever it is, but only 1 and 0 send a message; with 2, say, the footer
    // stays as it was on screen.
    if (footer == 1)
        Send("PM_CALL_FOOTER");
    else if (footer == 0)
        Send("PM_LEAVE_FOOTER");
}

void CPauseBackgroundScreen::SetModeTitle(const char* text) {
    // Null stands for no title, which is how Close clears both texts.
    OVERLAY_SetText(modeTitle_, text ? text : "");
}

void CPauseBackgroundScreen::SetScreenTitle(const char* text) {
    OVERLAY_SetText(screenTitle_, text ? text : "");
}

void CPauseBackgroundScreen::SetHomeLogo(CTexture* texture) {
    SetImage(homeLogo_, texture);
}

void CPauseBackgroundScreen::SetAwayLogo(CTexture* texture) {
    SetImage(awayLogo_, texture);
}

void CPauseBackgroundScreen::SetAppearCallback(AppearCallback callback) {
    callback_ = callback;
}

// Has the effect of SetState(1) and SetFooter(0), then empties the titles and logos. Dropping the
// callback last means that an appear message arriving afterwards calls nobody.
void CPauseBackgroundScreen::Close() {
    state_ = 1;
    Send("PM_LEAVE_BACKGROUND");
    Send("PM_LEAVE_SIDE_BAR");
    footer_ = 0;
    Send("PM_LEAVE_FOOTER");
    SetModeTitle(nullptr);
    SetScreenTitle(nullptr);
    SetHomeLogo(nullptr);
    SetAwayLogo(nullptr);
    callback_ = nullptr;
}

void CPauseBackgroundScreen::OnOwnPackageMessage(std::uint32_t hash, FEObject* object,
                                                 std::uint32_t mask, FEPackage* package) {
    // The base class goes first because it handles the message that puts the package to sleep.
    COverlayScreen::OnOwnPackageMessage(hash, object, mask, package);
    // The callback stays installed after the call, so each further appear message calls it again
    // until it is replaced or Close clears it.
    if (hash == FEHashUpper("PM_APPEAR_ANIM_DONE") && callback_)
        callback_(1);
}

void PMBG_SetMode(std::int32_t state) {
    if (gPauseBackground)
        gPauseBackground->SetState(state);
}

void PMBG_ShowFooter(std::int32_t footer) {
    if (gPauseBackground)
        gPauseBackground->SetFooter(footer);
}

void PMBG_SetTitle(const char* text) {
    if (gPauseBackground)
        gPauseBackground->SetModeTitle(text);
}

void PMBG_SetSubtitle(const char* text) {
    if (gPauseBackground)
        gPauseBackground->SetScreenTitle(text);
}

void PMBG_SetImages(CTexture* home, CTexture* away) {
    if (!gPauseBackground)
        return;
    gPauseBackground->SetHomeLogo(home);
    gPauseBackground->SetAwayLogo(away);
}

bool PMBG_SetAppearCallback(CPauseBackgroundScreen::AppearCallback callback) {
    // The result tells the caller whether a screen exists to hold the callback, not whether the
    // animation has started.
    if (!gPauseBackground)
        return false;
    gPauseBackground->SetAppearCallback(callback);
    return true;
}

void PMBG_SendMessage(const char* message) {
    // Posts directly instead of through Send, so it neither wakes the package nor changes the
    // stored state and footer.
    if (gPauseBackground && message)
        FE_PostMessage(gPauseBackground, FEHashUpper(message), nullptr, 0);
}

// Only the messages go out here: titles, logos, callback and stored state keep their values,
// unlike after Close.
void PMBG_Leave() {
    PMBG_SendMessage("PM_LEAVE_BACKGROUND");
    PMBG_SendMessage("PM_LEAVE_SIDE_BAR");
    PMBG_SendMessage("PM_LEAVE_FOOTER");
}
