// The replay transitions' player: a number on channel 14 starts a transition
// (1..27) that covers the cut with a snapshot of the picture before it,
// either wiped away by an animated model from "ugi/trans.viv" or faded out.
// The snapshot is the scene drawn once into a 256 x 256 texture (the scene's
// second render target); without one, transitions only run their frames.
// Display only: nothing here reads or writes the match.
#pragma once

#include <cstdint>

class CRenderViewPort;

// The camera set-up's part: the snapshot target, the archive, channel 14.
void TRANS_Setup();
// With the camera rows: the loaded data and the snapshot target go.
void TRANS_Teardown();
// Starts transition n (numbers outside 0..27 are ignored).
void TRANS_Start(std::int32_t n);
// Ends the running transition at once.
void TRANS_End();
// Once per render frame: frees data kept for freeing, loads the preload
// hint while none plays, and steps a fade.
void TRANS_Frame();
// The scene pass's share: draws the fade or the wipe over the view port.
void TRANS_Draw(CRenderViewPort* viewPort);
// Channel 14's handler: the first argument is the transition number.
void TRANS_OnMessage(std::int32_t id, void* context, std::int32_t first, std::int32_t second);
