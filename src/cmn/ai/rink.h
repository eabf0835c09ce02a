// The rink's lines, in quarter inches, fixed by the rink type of the options.
#pragma once

struct RinkDimensions {
    float redline = 0;       // centre line, z
    float blueline = 1316;   // at z = +-blueline
    float goalline = 4176;   // at z = +-goalline
    float halflength = 4800; // end boards
    float length = 9600;
    float width = 4080;     // 4800 on the wide rinks
    float halfwidth = 2040; // side boards
    int widerink = 0;
};

void AIARENA_SetRinkSize();
bool AIARENA_IsWideRink();
const RinkDimensions& AIARENA_Get();
