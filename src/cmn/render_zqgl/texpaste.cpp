/*
 * Blends a small texture into part of a larger one while the larger one keeps its pixel type.
 * TEXTURE_PasteAt turns fractions into pixel positions through TEXTURE_PasteOrigin and hands them
 * to TEXTURE_Paste, which blends on an uncompressed copy of the covered region and writes that
 * copy back. The intermediate textures belong to TEXTURE_Paste and are freed there; destination
 * and source stay the caller's.
 */
#include "cmn/render_zqgl/texpaste.h"

#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/images/shape.h"
#include "lib/platform/images/shapescale.h"
#include "lib/zqgl/device_caps.h"

namespace {

void drop(CTexture* texture, CTexture* keep = nullptr) {
    if (texture != nullptr && texture != keep)
        delete texture;
}

} // namespace

int TEXTURE_PasteOrigin(int destinationSize, int sourceSize, float fraction) {
    int at = int(float(destinationSize) * fraction);
    const int centre = destinationSize / 2 - sourceSize / 2;
    // At most three steps are needed. With sizes 256 and 100 the centre is 78: fraction 0.29 gives
    // 74, which moves up to 76, and fraction 0.34 gives 87, which moves down to 84.
    const int step = at < centre ? 1 : -1;
    while (at % 4 != 0)
        at += step;
    return at;
}

void TEXTURE_PasteAt(CTexture* destination, CTexture* source, float fx, float fy) {
    if (destination == nullptr || source == nullptr)
        return;
    TEXTURE_Paste(destination, source,
                  TEXTURE_PasteOrigin(destination->GetWidth(), source->GetWidth(), fx),
                  TEXTURE_PasteOrigin(destination->GetHeight(), source->GetHeight(), fy));
}

void TEXTURE_Paste(CTexture* destination, CTexture* source, int x, int y) {
    SHAPE* d = destination != nullptr ? destination->GetShape() : nullptr;
    SHAPE* s = source != nullptr ? source->GetShape() : nullptr;
    if (d == nullptr || s == nullptr)
        return;
    if (!ZQGL::D3DCAPS_IsShapeCodeSupported(SHAPE_DXT1)) {
        // Without compressed textures the jerseys are stored at half size.
        CTexture* half = new CTexture;
        if (half == nullptr)
            return;
        half->InitFromShape(SHAPE_halfsize(s), "NAME", true);
        CRender::BlitTexture(destination, half, float(x), float(y), 2);
        delete half;
        return;
    }
    CTexture* region =
        CRender::CropTexture(destination, x, y, source->GetWidth(), source->GetHeight());
    // Blending works on single pixels, which compressed blocks do not offer, so the region is
    // widened first.
    CTexture* wide = region != nullptr ? CRender::CloneTextureAs(region, SHAPE_8888) : nullptr;
    drop(region);
    if (wide == nullptr)
        return;
    CRender::BlitTexture(wide, source, 0, 0, 2);
    CTexture* result = wide;
    const int levels = int(SHAPE_flags(d) >> SHAPE_LEVELSHIFT);
    if (levels > 0)
        if (CTexture* mipped = CRender::CreateMipTexture(result, levels)) {
            drop(result);
            result = mipped;
        }
    // The region goes back in the destination's own pixel type.
    CTexture* back = SHAPE_isdxt(SHAPE_code(d) & 0x7F) ? CRender::CompressTexture(result, 1)
                     : SHAPE_code(result->GetShape()) != SHAPE_code(d)
                         ? CRender::CloneTextureAs(result, SHAPE_code(d))
                         : result;
    // back equals result when the types already match; dropping result then would free the texture
    // that is about to be copied.
    if (back != nullptr && back != result) {
        drop(result);
        result = back;
    }
    CRender::CopyShapeInto(destination, result, x, y);
    drop(result);
}
