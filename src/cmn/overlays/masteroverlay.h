// The master overlay: the caption box of "Master_Overlay.fng" that a goal, a
// penalty, a featured player or an injury report fills (headline, the player
// with number, portrait and team logo, up to three lines, a goal time and a
// totals line). It leaves 5 s after it appeared; the overlay manager's slot
// clean-ups and a starting automatic replay hide it. It also carries the
// replay label that shows while an automatic replay plays.
#pragma once

#include "cmn/overlays/overlayscreen.h"

#include <cstdint>

class CMasterOverlayScreen : public COverlayScreen {
public:
    explicit CMasterOverlayScreen(const char* name);
    ~CMasterOverlayScreen() override;
    // Null while "Master_Overlay.fng" has no screen.
    static CMasterOverlayScreen* Get();

    void Show();
    void ShowLong();
    // offence -1: a featured player (leaves 4 s after it appeared).
    void ShowPlayerInfo(int team, int player, int offence, int reason);
    void FillPlayer(int team, int player);
    void Leave();
    void Hide();
    void ShowReplayLabel();
    void HideReplayLabel();

    void SetHeadline(const char* text);
    // Lines 1 to 3 ("LINE 1" ...).
    void SetLine(int line, const char* text);
    void SetTotals(const char* text);
    void SetNumber(int number);
    void SetGoalTime(std::int32_t clockSeconds);
    void SetLogo(int team);
    void SetPortrait(int team, int player);

    void Update(float seconds) override;

    bool shown = false;
    bool replayShown = false;
    float timer = 0;
    std::int32_t appearCount = 0;

private:
    void SetCaptionHidden(bool hidden);
    FEObject* group_;
    FEObject* headline_;
    FEObject* number_;
    FEObject* line_[3];
    FEObject* goalTime_;
    FEObject* totals_;
    FEObject* portrait_;
    FEObject* logo_;
    FEObject* replay_;
    bool replayWasPlaying_ = false;
};
