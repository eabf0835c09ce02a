// The rink's lines, in quarter inches, fixed by the rink type of the options.
#pragma once

// The lines every rink type shares, the one home of their values.
constexpr float RINK_BLUELINE = 1316.0f; // at z = +-RINK_BLUELINE
constexpr float RINK_GOALLINE = 4176.0f; // at z = +-RINK_GOALLINE

struct RinkDimensions {
    float redline = 0;              // centre line, z
    float blueline = RINK_BLUELINE; // at z = +-blueline
    float goalline = RINK_GOALLINE; // at z = +-goalline
    float halflength = 4800;        // end boards
    float length = 9600;
    float width = 4080;     // 4800 on the wide rinks
    float halfwidth = 2040; // side boards
    float extent = 2200;    // beyond the side boards: the bench figures' line; 2560 wide
    int widerink = 0;
};

void AIARENA_SetRinkSize();
bool AIARENA_IsWideRink();
const RinkDimensions& AIARENA_Get();
