// The audio manager: the game-side owner of everything audible.
#pragma once

// Audio modes: 0 in a match, 1 the front end.
bool AUDIO_InitManager(int mode);
void AUDIO_ShutdownManager();
// The mode of the running manager, -1 when it is not started.
int AUDIO_GetMode();
