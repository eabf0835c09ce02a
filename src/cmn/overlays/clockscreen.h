// The score box in the top-left corner: game clock, period, the teams' names
// and scores, a power-play box with its own countdown and a message line. A
// screen of "Clock.fng", loaded for the whole match. The overlay manager
// shows and hides it; the box also decides by itself, from the period clock
// (all its timers are period-clock seconds, not real time), when to pop up and
// when to leave, and fades while the puck lies underneath it.
#pragma once

#include "cmn/overlays/overlayscreen.h"

#include <cstddef>
#include <cstdint>

class CRenderViewPort;

// Set by the in-game menus while the pause menu is open: the box cannot
// appear.
extern std::int32_t gClockBlocked;

// The unit's screen state.
struct ClockScreenState {
    std::int32_t shown = 0;
    std::int32_t faded = 0;        // "FADE OUT" was last played
    std::int32_t fadeWish = 0;     // the puck lies under the box
    std::int32_t messageShown = 0; // the message line is up
    std::int32_t message = 0;      // the message line's last message number
    std::int32_t lastMinute = 0;   // the last minute started while hidden
    std::int32_t powerPlayWarn = 0;
    std::int32_t powerPlayLeft = 0;   // seconds
    std::int32_t secondsAtChange = 0; // seconds left when the box last appeared or left
    std::int32_t hiddenFor = 0, shownFor = 0;
};

class CClockScreen : public COverlayScreen {
public:
    enum : int { kAppear = 0, kLeave = 1, kHide = 2 };

    explicit CClockScreen(const char* name);
    ~CClockScreen() override;

    // Null when "Clock.fng" has no screen; every static call below then
    // does nothing.
    static CClockScreen* Get();
    static const ClockScreenState& State();

    static void SetState(int state);
    static void ShowMessage(int n);
    static void HideMessage();
    // The scene's main pass: projects the puck into the view port.
    static void FadeCheck(CRenderViewPort* viewPort);
    // The corner test on a projected point (the top-left 45 % x 26 %).
    static void FadeCheckAt(float x, float y, float width, float height);

    void Update(float seconds) override;

private:
    void Apply(int state);
    void FillTexts();
    void UpdateShown();
    void Timers();
    bool MayAppear() const;

    FEObject* text_;
    FEObject* time_;
    FEObject* period_;
    FEObject* homeTeam_;
    FEObject* homeScore_;
    FEObject* awayTeam_;
    FEObject* awayScore_;
    FEObject* pp_;
    FEObject* powerPlay_;
    FEObject* ppText_;
    FEObject* faceoffGroup_;
    FEObject* faceoff_;
    FEObject* faceoffPositioner_;
    FEObject* underlay_;
    FEObject* stick_;
    FEObject* masterFade_;
};

// The clock text: elapsed time ("%d:%02d") with the elapsed-time clock, else
// the time left, rounded up a tenth while ticks of the second remain, as
// "m:ss" or, in the last minute, "s.t". `size` bounds the buffer.
void CLOCK_FormatTime(char* buffer, std::size_t size);
// The power-play text ("label m:ss"); returns the stronger team, -1 at even
// strength (and the text empty).
int CLOCK_FormatPowerPlay(char* buffer, std::size_t size);
// The number of the power play's label string in string set 0.
int CLOCK_PowerPlayLabel(int larger, int smaller);
// The message line's text for message n.
const char* CLOCK_MessageLabel(int n);
// String n of string set 0.
const char* OVERLAY_String(int n);
// Whether the render shows the normal match view (not a replay).
bool OVERLAY_NormalMatchView();
