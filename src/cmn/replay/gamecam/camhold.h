// The pause menu's hold of the cameras: its instant replay holds them (hold
// mode 1: the rigs stand still), its free camera moves row 0 by hand (hold
// mode 2). Taking the hold saves what the cameras show (each row's kind, shot
// actors and detail word, the letterbox bars, the screen effect, the five
// arena lights and the emphasised actors); releasing it puts all of that
// back. Display only.
#pragma once

#include <cstdint>

// Hold mode 1: row 1 off, the state saved, no transition loaded ahead.
// Nothing while a hold is active.
void CM_HoldCamera();
// Hold mode 2 (saving the mode before): both rows off, the free camera's
// detail, no bars, flashes or indicators, the lights back on their mounts.
void CM_FreeCamera();
// Back to the mode before the free camera, then the release.
void CM_LeaveFreeCamera();
// Restores the saved state and ends the hold.
void CM_ReleaseCamera();
// Saves the cameras' state (the hold does; the camera set-up once).
void CM_SaveCameraState();
