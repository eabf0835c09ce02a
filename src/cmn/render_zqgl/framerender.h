// One frame of the match: the frame time, the camera marker, the letterbox
// fader, the reflection pass when it is on, the main pass through the
// scene, the front end and the overlays (through the upper passes), the 2D
// layer, and the frame's end. The cameras have handed their view down
// before it runs; it never asks them.
#pragma once

#include "lib/platform/math/matrix.h"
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

// The cameras' camera transform looking from eye at target: rows right, up,
// forward (left-handed, y up; straight down the right is +x) and the eye.
CFMatrix4 RENDER_LookAt(const CFVector3& eye, const CFVector3& target);
// The render camera's transform for such a camera: the device's view looks
// down its -z, so the forward row is negated; what lies to the camera's right
// stays on the screen's right.
CFMatrix4 RENDER_DeviceCameraTransform(const CFMatrix4& camera);
// The camera's view number 0..26, handed down with the view camera; the
// replay marker's colour follows it.
void RENDER_SetCameraViewNumber(int view);
int RENDER_GetCameraViewNumber();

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
