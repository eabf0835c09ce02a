// The 2D text and sprite layer's start and end: it draws through the
// screen camera in the safe-area mode.
#pragma once

class CRenderViewPort;

void R2D_Init(CRenderViewPort* viewPort);
void R2D_Shutdown();
