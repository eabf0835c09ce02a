// The replay control panel of the pause menu: a 640 x 85 strip at the bottom
// of the screen over the replay of the match's last moments. Sixteen buttons
// play, step and wind the replay, change its speed (1 to 200 percent), move a
// free camera and change its target and view, scrub a 50-step timeline and
// take a screenshot. It moves only the replay cursor and the cameras;
// leaving puts the replay back into live mode (1) before the pause menu
// returns, so the match resumes where it stood.
#pragma once

#include "cmn/ingame_ui/toolkit.h"

#include <cstdint>

constexpr int GMRP_CONTROLS = 23;
constexpr int GMRP_BUTTONS = 16;
constexpr int GMRP_TARGETS = 49;
constexpr int GMRP_BARS = 50;
constexpr int GMRP_FIRSTVIEW = 16, GMRP_LASTVIEW = 21;

// ---- the panel's rules ----
std::int32_t GMRP_ClampSpeed(std::int32_t percent); // 1..200
// The camera target type of list entry 0..48: 0, 1, 2, then 9..54.
std::int32_t GMRP_TargetType(std::int32_t index);
// The entry one step forward (direction 1) or back (-1) from index, round
// the list, past players who are not in the match.
std::int32_t GMRP_StepTarget(std::int32_t index, std::int32_t direction);
// Views 16..21 as a ring.
std::int32_t GMRP_StepView(std::int32_t view, std::int32_t direction);
// The frame from the window's start a click at x (panel pixels) picks on
// the timeline box at boxX, boxWidth wide, over a replay of length frames.
std::int32_t GMRP_TimelineFrame(std::int32_t x, std::int32_t boxX, std::int32_t boxWidth,
                                std::int32_t length);
// Timeline bars shown for played frames of length.
std::int32_t GMRP_PlayedBars(std::int32_t played, std::int32_t length);

// ---- the panel ----
// Frame task / deferred call of slot 0 (the pause menu's replay entry).
void GMENU_OpenReplayPanel(std::int32_t* request);
int GMENU_ReplayButtonHandler(GmenuControl* control, std::int32_t event);
int GMENU_ControlModeHandler(GmenuControl* control, std::int32_t event);
int GMENU_TimelineHandler(GmenuControl* control, std::int32_t event);
void GMENU_UpdateReplayClock(std::int32_t* request);
void GMENU_CloseReplayPanel();
void GMENU_ReplaySpriteDone(std::int32_t phase);
void GMENU_ShowReplayPanel(std::int32_t on);

// What the open panel shows.
struct GmrpView {
    bool active, hidden;
    std::int32_t speed;       // percent
    std::int32_t targetIndex; // 0..48
    std::int32_t view;        // 16..21
    std::int32_t bars;        // timeline bars shown
    const char* clock;
    const char* target;
    const char* speedText;
};
GmrpView GMRP_View();
