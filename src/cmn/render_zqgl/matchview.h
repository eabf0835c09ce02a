// The scene's reader of the match's cues: the loop's drain step hands it
// every tick's cues. What the render interface holds (the puck shown, the
// crowd flash rate, the indicator lights, the doors) goes there; what no
// scene object takes yet (focus, period progress, the fighters' and
// helmets' appearance) is kept here.
#pragma once

#include "cmn/render_zqgl/crowdmood.h"

#include <cstdint>

class TickCues;

struct RenderMatchView {
    std::int32_t shake = 0;                // the crowd flash rate, hundredths
    std::int32_t focusmode = 0;            // 0 cleared, 1 to a side, 2 second mode
    std::int32_t focusside = 0;            // -1 or 1 in mode 1
    float periodprogress = 0;              // elapsed fraction of the period
    std::int32_t periodstart = 0;          // the progress hook's flag
    std::int32_t indicators = 0;           // indicator records since they were last cleared
    std::int32_t fightappearance[46] = {}; // 1 while the actor shows his fight appearance
    std::uint8_t helmetoff[46] = {};       // 1 once the actor's helmet came off
    std::int32_t contacts = 0;             // contact effects asked for
    std::int32_t crowdticks = 0;           // crowd updates since the crowd model started
};

// The scene's reader of each tick's cues. It reads the cues and writes only
// scene state; a cue whose handle is not an actor's is ignored.
void RENDER_TakeCues(const TickCues& cues);
// The crowd's per-tick update, at the end of the match tick: the crowd
// controller's tick when there is one.
void RENDER_CrowdTick();
// The crowd's start counts its ticks from 0.
void RENDER_ResetCrowdTicks();
const RenderMatchView& RENDER_MatchView();
void RENDER_ResetMatchView();
