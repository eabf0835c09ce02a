// Replay transitions until they are built: none is ever running, so ending
// one does nothing.
#pragma once

// The camera set-up's hand-over of the scene.
void TRANS_Setup();
bool TRANS_IsRunning();
void TRANS_End();
// The transition the draw step should load ahead while none plays (0 none);
// kept for the day transitions draw.
void TRANS_SetPreloadHint(int transition);
int TRANS_PreloadHint();
