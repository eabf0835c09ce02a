// The fast-model pool starts here once it exists.
#include "lib/cmn/render_zqgl/render.h"

void CRender::CreateFastModelPool() {}
