// The layer's modules that come with the drawing: immediate buffers, fonts
// and the fast-model pool start and stop here once they exist.
#include "lib/cmn/render_zqgl/render.h"

void CRender::InitImmediate() {}

void CRender::ShutdownImmediate() {}

void CRender::CreateFastModelPool() {}
