/*
 * Keeps one heap-allocated option holder behind a file-private pointer; it is null before creation
 * and again after destruction.
 */
#include "cmn/render_zqgl/options.h"

namespace {
RenderOptionHolder* gHolder = nullptr;
}

bool RENDER_CreateOptionHolder(std::int32_t value) {
    if (gHolder)
        return false;
    gHolder = new RenderOptionHolder{value, {}};
    return true;
}

void RENDER_DestroyOptionHolder() {
    delete gHolder;
    gHolder = nullptr;
}

RenderOptionHolder* RENDER_OptionHolder() {
    return gHolder;
}
