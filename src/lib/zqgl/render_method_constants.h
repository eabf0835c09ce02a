// Constants that render methods read by name: published in the symbol pool at
// start-up, withdrawn at shut-down.
#pragma once

namespace ZQGL {
namespace RenderMethodConstants {

struct Block {
    float gReflectionConstants[4];
    float gSkinningConstants[4];
    float gZeroOneTwoThree[4];
    float gShadowColour[4];
    float gShadowProjectionMatrix[16];
    float gEnvMapConstants[4];
    float gScreenInfo[4];    // written by the view-port code
    float gFogParameters[4]; // written by the fog set-up
};

// The live block, null outside start-up and shut-down.
Block* Get();
// Allocates the block in the arena with its initial values and adds the eight
// symbols; false (nothing published) when the memory is not in the arena.
bool Publish();
void Withdraw();

} // namespace RenderMethodConstants
} // namespace ZQGL
