// The stoppage picker: from a stoppage cue (code, value) it decides which
// caption or statistics screen shows during a stoppage, at a period's end
// and for a penalty shot. The match flow's stoppage items arrive as code 0
// with the item as the value. At the game's end, when the match raises its
// stars, the picker shows the shoot-out's score (after a shoot-out) and the
// three stars one after another, paced by the overlay updates.
#pragma once

#include <cstdint>

void STOPPAGE_OnCue(std::int32_t code, std::int32_t value);
// The end of the game's captions: a step each `kStarTicks` updates.
void STOPPAGE_StartEndCaptions();
// Once per overlay update.
void STOPPAGE_Update();
void STOPPAGE_Reset();
// Subscribes (or drops) the match events the picker reads: the stars and
// each shoot-out attempt.
void STOPPAGE_Subscribe(bool on);

// What the picker's screens ask of the commentary, which sits above the
// overlays: the commentary installs its answer while it runs; the default
// says nothing.
class StoppageAudio {
public:
    virtual ~StoppageAudio() = default;
    // A team's statistics screen shows (line 205 of the team).
    virtual void TeamStatsShown(int team) { (void)team; }
    // A skater's figures show (his once-a-game line).
    virtual void SkaterStatsShown(int team, int player) { (void)team, (void)player; }
};
void STOPPAGE_SetAudio(StoppageAudio* audio); // null: the default

// Shown by the statistics menus too: the goalie's (index 0..1) and the
// skater's figures; both answer 1.
int UGI_ShowGoalieStats(int team, int goalie);
int UGI_ShowSkaterStats(int team, int player);
