#include "cmn/ai/rink.h"

#include "cmn/ai/gameopt.h"

namespace {
RinkDimensions s_rink;

bool WideRinkType() {
    const std::uint32_t type = GAMEOPT_Field(GAMEOPT_GetWord(), 17, 2);
    return type == 1 || type == 2;
}
} // namespace

void AIARENA_SetRinkSize() {
    s_rink = RinkDimensions();
    if (WideRinkType()) {
        s_rink.width = 4800;
        s_rink.widerink = 1;
    }
    s_rink.halfwidth = s_rink.width * 0.5f;
}

bool AIARENA_IsWideRink() {
    return WideRinkType();
}

const RinkDimensions& AIARENA_Get() {
    return s_rink;
}
