#include "lib/cmn/render_zqgl/render_scene.h"

void CRenderScene::Render() {}
