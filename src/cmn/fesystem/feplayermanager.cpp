#include "cmn/fesystem/feplayermanager.h"

namespace {
std::uint32_t g_renders = 0;
}

void FEPlayerManager::Render(std::uintptr_t preview) {
    if (preview)
        ++g_renders;
}

std::uint32_t FEPlayerManager::RenderCount() {
    return g_renders;
}
