// The create-player screen's live figure. The pages live in a browser, so no
// window of theirs can be drawn into: the preview opens the render layer on a
// hidden window of its own, draws the front end's player model there on the
// cooperative task list and hands each frame to the page's picture object as
// a PNG data URL (its "Show" member), then fires "RenderedPlayerReady".
#pragma once

#include "sys/automation.h"

#include <cstdint>

class FEPlayerManager;

enum PreviewState : std::int32_t {
    PREVIEW_STARTING = 0,
    PREVIEW_RUNNING = 1,
    PREVIEW_STOPPING = 2,
    PREVIEW_STOPPED = 3,
};

// The picture's size in pixels (the projection's aspect, 0.74).
constexpr int PREVIEW_WIDTH = 222;
constexpr int PREVIEW_HEIGHT = 300;

// Starts the preview for the page's picture object; S_FALSE (nothing
// started) when it offers no "Show". A preview already running is stopped
// and torn down first.
sys::HRESULT PREVIEW_Start(sys::IDispatch* picture);
// A running preview stops on its next run.
void PREVIEW_Stop();
// Tears a preview down at once, whatever its state (the editor's close).
void PREVIEW_Shutdown();
PreviewState PREVIEW_GetState();
// Whether the last stop (or failed start) left the model to its owner.
bool PREVIEW_OwnsModel();
// The model being drawn; null while none exists.
FEPlayerManager* PREVIEW_Model();
// Frames drawn and pictures handed to the page since start.
std::uint32_t PREVIEW_Frames();
