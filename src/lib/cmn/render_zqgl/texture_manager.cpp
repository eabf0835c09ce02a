#include "lib/cmn/render_zqgl/texture_manager.h"

void CTextureManager::ReleaseOwned() {}
