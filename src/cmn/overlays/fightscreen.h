// Two permanent panels with one side each (0 home, 1 away): the fight prompt
// of "Fight_InitiationNEW.fng", which asks a side whether to accept a fight
// and then shows that it accepted, and the quick-play panel of
// "Quick_Plays.fng", which shows a side's new offensive or defensive
// pressure and leaves by itself after 1.5 s. A side's quick-play panel takes
// the place of its fight prompt.
#pragma once

#include "cmn/overlays/overlayscreen.h"

#include <cstdint>

class CFightScreen : public COverlayScreen {
public:
    explicit CFightScreen(const char* name);
    ~CFightScreen() override;
    static CFightScreen* Get();
    void SetPictures(int side);
    void SetFighter(int side, int player);
    void ShowSide(int side);
    void HideSide(int side);
    void HideAll();
    void Confirm(int side);
    void Update(float seconds) override;

    static bool shown[2];
    bool confirmed[2] = {};

private:
    FEObject* group_[2];
    FEObject* logo_[2];
    FEObject* button_[2];
    FEObject* picture_[2];
    FEObject* fighter_[2];
};

// The art-group-4 picture of the prompt (or its confirmation) in the
// language: English for any language outside 1..4.
const char* FIGHT_PictureName(int language, bool confirmed);

class CQuickPlaysScreen : public COverlayScreen {
public:
    explicit CQuickPlaysScreen(const char* name);
    ~CQuickPlaysScreen() override;
    static CQuickPlaysScreen* Get();
    void Show(int side);
    void Leave(int side);
    void Hide(int side);
    // level 0..4.
    void ShowDefense(int side, int level);
    void ShowOffense(int side, int level);
    void Update(float seconds) override;

    static bool shown[2];
    float timer[2] = {};
    std::uint8_t defence[2] = {};

private:
    void ShowLevel(int side, int level, bool defence);
    FEObject* group_[2];
    FEObject* logo_[2];
    FEObject* circles_[2][5];
    FEObject* arrows_[2][4]; // left, right, top, bottom
    FEObject* title_[2];
    FEObject* level_[2];
    FEObject* underlay_[2];
};
