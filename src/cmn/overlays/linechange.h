// The line-change chyron and the fatigue warning of each side (0 home, 1
// away): when a team changes lines, its chyron names the line now on the ice
// and shows its energy; when its line is tired, a warning with the same
// figures appears and leaves by itself after 1.5 s. The overlay manager
// shows them on its events 14 to 17 and hides them through its slots.
#pragma once

#include "cmn/overlays/overlayscreen.h"

#include <cstdint>

// A bar whose width shows a value 0..1, its left end fixed; with the colour
// switch on it runs "SET 01" above 0.75, "SET 02" from 0.4, else "SET 03".
struct EnergyBar {
    FEObject* bar = nullptr;
    float fullWidth = 0;
    float left = 0; // the bar's centre x at full width
    float value = 1.0f;
    bool switchColours = true;

    void Bind(FEObject* object);
    void SetValue(float v);
};

// The name of a team's line: "line > 3" string 985; at uneven strength the
// power-play (121 first line, 122 others) or short-handed (123, 124) names;
// else string 114 + line.
const char* LINE_Name(int team, int line);
// The string number LINE_Name takes (-1 outside the teams).
int LINE_NameString(int team, int line);

class CLineChangeScreen : public COverlayScreen {
public:
    CLineChangeScreen(const char* name, int side);
    ~CLineChangeScreen() override;
    static CLineChangeScreen* Get(int side);
    void Show();
    void Hide();
    bool IsUp() const;

    EnergyBar selectedBar;

private:
    int side_;
    FEObject* group_;
    FEObject* top_;
    FEObject* title_;
    FEObject* selected_;
    FEObject* logo_;
    EnergyBar bars_[4];
};

class CFatigueScreen : public COverlayScreen {
public:
    CFatigueScreen(const char* name, int side);
    ~CFatigueScreen() override;
    static CFatigueScreen* Get(int side);
    void Show();
    void Leave();
    void Hide();
    void Update(float seconds) override;

    bool shown = false;
    float timer = 0;
    EnergyBar bar;

private:
    int side_;
    FEObject* group_;
    FEObject* logo_;
    FEObject* title_;
    FEObject* line_;
};

void LINECHANGE_Show(int side);
void LINECHANGE_Hide(int side);
// True when the side's chyron or its package does not exist or is asleep.
bool LINECHANGE_IsAsleep(int side);
void FATIGUE_Show(int side);
void FATIGUE_Hide(int side);
