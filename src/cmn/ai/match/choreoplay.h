// The choreography's replay side: two recorded records drive the figures,
// the nets and the puck while a replay plays, and the replay's start and end
// keep and give back what the live match needs to go on where it stopped.
#pragma once

#include <cstdint>

// Playback of two consecutive records A and B, `percent` of the way from A
// to B (t = percent / 100): each figure's mode, place and facing, the nets'
// places and the puck's place, turn and visibility are driven from them
// instead of from the simulation. A figure in neither record is hidden
// (mode 0); one in only one of them, or the same in both, is taken from that
// one. False, with nothing driven, when either record is damaged.
bool CHOREO_Play(const std::uint8_t* a, std::int32_t aSize, const std::uint8_t* b,
                 std::int32_t bSize, std::int32_t percent);

// The replay's mode changes: 4 or 5 a replay starts, 1 it ends. At the start
// the figures' live animation state (controllers, requests, modes, poses,
// places) and the puck's visibility are kept, every request is flushed, the
// field players' figures seated; at the end all of it comes back as it was,
// so that the match goes on exactly where it stopped. Other modes, a second
// start or an end without a start change nothing.
void CHOREO_ModeChange(std::int32_t mode);
bool CHOREO_IsReplaying();
// The choreography's release with the control records: what a replay still
// running kept is dropped (the match is reset after it).
void CHOREO_Release();
