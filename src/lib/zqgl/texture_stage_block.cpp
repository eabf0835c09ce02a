/*
 * Keeps the device's fixed-function texture stages in step with whole blocks of settings. Every
 * stage state goes out through Send, which also stores it in gSent, the record of what the device
 * was last given. Apply compares a block with that record and sends only the differences, while
 * Force sends without comparing. The comparison holds only while record and device agree, so
 * ResetTextureStages loads the defaults into both.
 */
#include "lib/zqgl/texture_stage_block.h"

#include "lib/zqgl/device.h"
#include "lib/zqgl/state_cache.h"

#include <algorithm>

namespace ZQGL {

using namespace sys::gfx;

// Indexed by TextureStageBlock::Row, so the entries must keep the order of that enum; a swapped
// pair would send one state's value under another state's number.
const uint32_t kTextureStageStateOfRow[kTextureStageStates] = {TSS_COLOROP,
                                                               TSS_COLORARG0,
                                                               TSS_COLORARG1,
                                                               TSS_COLORARG2,
                                                               TSS_ALPHAOP,
                                                               TSS_ALPHAARG0,
                                                               TSS_ALPHAARG1,
                                                               TSS_ALPHAARG2,
                                                               TSS_RESULTARG,
                                                               TSS_BUMPENVMAT00,
                                                               TSS_BUMPENVMAT01,
                                                               TSS_BUMPENVMAT10,
                                                               TSS_BUMPENVMAT11,
                                                               TSS_TEXCOORDINDEX,
                                                               TSS_BUMPENVLSCALE,
                                                               TSS_BUMPENVLOFFSET,
                                                               TSS_TEXTURETRANSFORMFLAGS};

namespace {

TextureStageBlock gSent;

void Send(sys::GfxDevice* device, uint32_t stage, int row, uint32_t value) {
    device->SetTextureStageState(stage, kTextureStageStateOfRow[row], value);
    gSent.values[row][stage] = value;
}

} // namespace

// Stage 0 multiplies the texture colour by the current colour, which Direct3D reads as the diffuse
// colour at the first stage, and takes alpha from the texture alone. Later stages are disabled but
// still get full arguments and their own coordinate index.
void TextureStageBlock::SetDefaults() {
    for (uint32_t s = 0; s < kTextureStages; ++s) {
        values[COLOROP][s] = s == 0 ? TOP_MODULATE : TOP_DISABLE;
        values[ALPHAOP][s] = s == 0 ? TOP_SELECTARG1 : TOP_DISABLE;
        values[COLORARG0][s] = values[COLORARG2][s] = TA_CURRENT;
        values[ALPHAARG0][s] = values[ALPHAARG2][s] = TA_CURRENT;
        values[RESULTARG][s] = TA_CURRENT;
        values[COLORARG1][s] = values[ALPHAARG1][s] = TA_TEXTURE;
        for (int row : {BUMPENVMAT00, BUMPENVMAT01, BUMPENVMAT10, BUMPENVMAT11, BUMPENVLSCALE,
                        BUMPENVLOFFSET, TEXTURETRANSFORMFLAGS})
            values[row][s] = 0;
        values[TEXCOORDINDEX][s] = s;
    }
    lastStage = 0;
}

void TextureStageBlock::Apply(const TextureStageBlock& block) {
    sys::GfxDevice* device = GetD3DDevice();
    if (!device || GetPixelShader() != 0)
        return;
    // A lastStage past the table is held to the last entry: with 8 stages, 9 becomes 7.
    uint32_t last = std::min<uint32_t>(block.lastStage, kTextureStages - 1);
    for (uint32_t s = 0; s <= last; ++s)
        for (int row = 0; row < kTextureStageStates; ++row) {
            uint32_t value = block.values[row][s];
            if (value == gSent.values[row][s])
                continue;
            // A stage that only passes the vertex colour on must not keep
            // sampling its texture.
            if (row == COLOROP &&
                ((value == TOP_SELECTARG1 && block.values[COLORARG1][s] == TA_DIFFUSE) ||
                 (value == TOP_SELECTARG2 && block.values[COLORARG2][s] == TA_DIFFUSE)))
                device->SetTexture(s, nullptr);
            Send(device, s, row, value);
        }
    // Disabling the colour operation ends the stage chain, so the other rows of unused stages are
    // left alone; the record keeps their values for the next comparison.
    for (uint32_t s = last + 1; s < kTextureStages; ++s)
        if (gSent.values[COLOROP][s] != TOP_DISABLE)
            Send(device, s, COLOROP, TOP_DISABLE);
}

void TextureStageBlock::Force(const TextureStageBlock& block) {
    sys::GfxDevice* device = GetD3DDevice();
    if (!device)
        return;
    sys::GfxCaps caps{};
    // A failed caps query counts as no supported stages, so each stage then takes the disabling
    // branch.
    uint32_t supported = device->GetDeviceCaps(&caps) >= 0 ? caps.MaxTextureBlendStages : 0;
    supported = std::min<uint32_t>(supported, kTextureStages);
    for (uint32_t s = 0; s < kTextureStages; ++s) {
        if (s < supported) {
            for (int row = 0; row < kTextureStageStates; ++row)
                Send(device, s, row, block.values[row][s]);
        } else {
            Send(device, s, COLOROP, TOP_DISABLE);
            Send(device, s, ALPHAOP, TOP_DISABLE);
            Send(device, s, TEXCOORDINDEX, block.values[TEXCOORDINDEX][s]);
        }
    }
    gSent.lastStage = block.lastStage;
}

void ResetTextureStages() {
    TextureStageBlock defaults;
    defaults.SetDefaults();
    // Filled before Force because Force skips most rows of unsupported stages, and sends nothing
    // without a device; those rows would otherwise keep older values.
    gSent = defaults;
    TextureStageBlock::Force(defaults);
}

void ResetTexCoordIndexes() {
    sys::GfxDevice* device = GetD3DDevice();
    if (!device)
        return;
    // Sent without comparing, so the indexes reach the device even where the record already holds
    // them.
    for (uint32_t s = 0; s < kTextureStages; ++s)
        Send(device, s, TextureStageBlock::TEXCOORDINDEX, s);
}

const TextureStageBlock& GetSentTextureStages() {
    return gSent;
}

} // namespace ZQGL
