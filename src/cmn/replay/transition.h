// Replay transitions until they are built: none is ever running, so ending
// one does nothing.
#pragma once

// The camera set-up's hand-over of the scene.
void TRANS_Setup();
bool TRANS_IsRunning();
void TRANS_End();
