// The pause menu's background: a permanent overlay package, asleep until
// the pause menu calls it, with a mode title, a screen title, two logos, a
// side bar and a footer. The menus drive it by messages to its package; the
// package tells the screen when its appear animation has played
// ("PM_APPEAR_ANIM_DONE"), and only then does the menu take input.
#pragma once

#include "cmn/overlays/overlayscreen.h"

#include <cstdint>

class CTexture;

class CPauseBackgroundScreen : public COverlayScreen {
public:
    using AppearCallback = void (*)(std::int32_t);

    explicit CPauseBackgroundScreen(const char* name);
    ~CPauseBackgroundScreen() override;
    // Null when the package has no screen.
    static CPauseBackgroundScreen* Get();

    // 0 hide all, 1 leave, 2 background and side bar, 3 background alone;
    // other values are stored and send nothing.
    void SetState(std::int32_t state);
    void SetFooter(std::int32_t footer);
    void SetModeTitle(const char* text);
    void SetScreenTitle(const char* text);
    void SetHomeLogo(CTexture* texture);
    void SetAwayLogo(CTexture* texture);
    void SetAppearCallback(AppearCallback callback);
    void Close();
    void OnOwnPackageMessage(std::uint32_t hash, FEObject* object, std::uint32_t mask,
                             FEPackage* package) override;

    std::int32_t State() const { return state_; }
    std::int32_t Footer() const { return footer_; }

private:
    void Send(const char* message);

    std::int32_t state_ = 1;
    std::int32_t footer_ = 0;
    AppearCallback callback_ = nullptr;
    FEObject* homeLogo_ = nullptr;
    FEObject* awayLogo_ = nullptr;
    FEObject* modeTitle_ = nullptr;
    FEObject* screenTitle_ = nullptr;
};

// The in-game menus' calls; each does nothing without the screen.
void PMBG_SetMode(std::int32_t state);
void PMBG_ShowFooter(std::int32_t footer);
void PMBG_SetTitle(const char* text);
void PMBG_SetSubtitle(const char* text);
void PMBG_SetImages(CTexture* home, CTexture* away);
// False without the screen: the caller then has no appear message to wait for.
bool PMBG_SetAppearCallback(CPauseBackgroundScreen::AppearCallback callback);
void PMBG_SendMessage(const char* message);
// Background, side bar and footer leave.
void PMBG_Leave();
