// Texture-stage settings as one fixed block: 17 states for each of 8 stages and
// the last stage in use. Blocks are applied against the values last sent
// (only differences go to the device) or forced.
#pragma once

#include <cstdint>

namespace ZQGL {

constexpr int kTextureStages = 8;
constexpr int kTextureStageStates = 17;

struct TextureStageBlock {
    // Rows in this order, one value per stage.
    enum Row {
        COLOROP,
        COLORARG0,
        COLORARG1,
        COLORARG2,
        ALPHAOP,
        ALPHAARG0,
        ALPHAARG1,
        ALPHAARG2,
        RESULTARG,
        BUMPENVMAT00,
        BUMPENVMAT01,
        BUMPENVMAT10,
        BUMPENVMAT11,
        TEXCOORDINDEX,
        BUMPENVLSCALE,
        BUMPENVLOFFSET,
        TEXTURETRANSFORMFLAGS,
    };

    uint32_t values[kTextureStageStates][kTextureStages];
    uint32_t lastStage; // index of the last stage in use

    void SetDefaults();
    // Nothing while a pixel shader is set.
    static void Apply(const TextureStageBlock& block);
    static void Force(const TextureStageBlock& block);
};
static_assert(sizeof(TextureStageBlock) == 137 * 4);

// The device texture-stage state number of each row.
extern const uint32_t kTextureStageStateOfRow[kTextureStageStates];

// Loads the defaults into the record of sent values and forces them.
void ResetTextureStages();
// Sends each stage's own number as its coordinate index (and records it).
void ResetTexCoordIndexes();
// The record of values last sent.
const TextureStageBlock& GetSentTextureStages();

} // namespace ZQGL
