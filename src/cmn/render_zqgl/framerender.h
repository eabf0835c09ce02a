// One frame of the match: the frame time, the camera marker, the letterbox
// fader, the reflection pass when it is on, the main pass through the
// scene, the front end and the overlays (through the upper passes), the 2D
// layer, and the frame's end. The cameras have handed their view down
// before it runs; it never asks them.
#pragma once

#include "lib/platform/math/vector.h"

class CTimeSource;

void RENDER_Frame();

// The clock the frame time is read from (its raw count over its rate, in
// seconds); nullptr restores the game timer's real-time count.
void RENDER_SetFrameClock(CTimeSource* clock);
// The last frame's time step in seconds, within [1/120, 0.1].
float RENDER_FrameTime();
// Forgets the previous frame's time: the next frame's step starts from 0.
void RENDER_ResetFrameTime();

// The control-mode camera marker: a point on the ice (its height is taken
// as 0.1) marked each frame while on.
void RENDER_SetCameraMarker(const CFVector3& point);
void RENDER_ClearCameraMarker();
// Queues the marker for this frame (from RENDER_Frame).
void RENDER_CameraMarker();

// Shows the first hidden one of the 16 spot lights at roof spot `spot`
// (0..15), small (48) for a negative actor else 192; nothing when all are
// shown or the spot is out of range.
void RENDER_ShowIndicator(int actor, int spot);
