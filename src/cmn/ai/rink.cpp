/*
 * Keeps the shared rink dimensions, which AIARENA_SetRinkSize derives from the game data.
 */
#include "cmn/ai/rink.h"

#include "cmn/gameinterface/gamedata.h"

namespace {
RinkDimensions s_rink;
} // namespace

void AIARENA_SetRinkSize() {
    // Starting from the defaults drops wide values left by an earlier call.
    s_rink = RinkDimensions();
    if (GAMEDATA_IsWideRink(g_GameData)) {
        s_rink.width = 4800;
        s_rink.extent = 2560;
        s_rink.widerink = 1;
    }
    s_rink.halfwidth = s_rink.width * 0.5f;
}

bool AIARENA_IsWideRink() {
    return GAMEDATA_IsWideRink(g_GameData);
}

const RinkDimensions& AIARENA_Get() {
    return s_rink;
}
