#include "cmn/render_zqgl/r2d.h"

#include "cmn/render_zqgl/screencam.h"

void R2D_Init(CRenderViewPort* viewPort) {
    SCREENCAM_Begin(1);
    SCREENCAM_Apply(viewPort);
}

void R2D_Shutdown() {
    SCREENCAM_End();
}
