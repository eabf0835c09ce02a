// Match sounds placed around the listener: a source's rink position becomes
// a distance level and a pan angle, an impact's magnitude a strength level;
// and the crowd's "oh", played at once or after a delay.
#pragma once

#include <cstdint>

// The listening point in rink units (quarter inches, y up) and its heading in
// radians; the origin until the frame sets it.
void AUDIO_SetListener(const float position[3], float heading);
// The listener from a camera's world transform (rows: x, y, z axes and the
// eye; the camera looks along its z axis): sounds straight ahead pan to 0.
void AUDIO_SetListenerFromCamera(const float world[4][4]);
// The camera mode that halves distances while play is live (0: none yet).
void AUDIO_SetCameraMode(int mode, bool playLive);

// Distance 0..1000 (0 at the listener) and pan 0..65535 relative to the heading.
void AUDIO_Calc3DPan(float x, float y, float z, int* distance, int* pan);
// Strength 0..1000 by the kind letter's rule; 0 while audio is not started.
int AUDIO_ImpactVolume(int magnitude, char kind);

// Kind 0 low, 1 high; intensity 0..1000; a non-zero delay (ms) defers it to
// the first crowd update after the delay.
void AUDIO_PlayCrowdOh(int kind, int intensity, std::int32_t delay);
void AUDIO_ServiceCrowdOh();
// Forgets a pending "oh" and restarts its timer (manager start).
void AUDIO_ResetCrowdOh();
