// Arithmetic on 0xAARRGGBB byte colours and on float colours.
#include "lib/cmn/render_zqgl/render.h"
#include "lib/platform/math/vector.h"

namespace {

std::uint32_t clampByte(float f) {
    // Written as a negated test so that NaN also gives 0; converting NaN or a negative float to an
    // unsigned integer is undefined.
    if (!(f > 0.0f))
        return 0;
    return f >= 255.0f ? 255u : std::uint32_t(f);
}

std::uint32_t channel(std::uint32_t colour, int shift) {
    return (colour >> shift) & 0xFF;
}

float towards(float value, float f, float top) {
    // Up to 1 this scales towards zero, above 1 it moves towards top: 100 with f 1.5 and top 255
    // gives 100 + 0.5 * 155 = 177.5.
    return f <= 1.0f ? value * f : value + (f - 1.0f) * (top - value);
}

} // namespace

void CRender::ScaleColourBytes(std::uint32_t& colour, float f) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= clampByte(float(channel(colour, shift)) * f) << shift;
    colour = out;
}

void CRender::ModulateColour(std::uint32_t& colour, std::uint32_t other) {
    std::uint32_t out = 0;
    // Adding 255 before the shift keeps white neutral: 128 * 255 + 255 = 32895, which shifts down
    // to 128.
    for (int shift = 0; shift < 32; shift += 8)
        out |= (((channel(colour, shift) * channel(other, shift) + 255) >> 8) & 0xFF) << shift;
    colour = out;
}

void CRender::ScaleColourRGB(std::uint32_t& colour, float f) {
    std::uint32_t out = colour & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
        out |= clampByte(towards(float(channel(colour, shift)), f, 255.0f)) << shift;
    colour = out;
}

void CRender::ScaleColour(CFVector3& colour, float f) {
    colour.x = towards(colour.x, f, 1.0f);
    colour.y = towards(colour.y, f, 1.0f);
    colour.z = towards(colour.z, f, 1.0f);
}

void CRender::AddColours(CFVector4& out, const CFVector4& a, const CFVector4& b) {
    out.x = a.x + b.x;
    out.y = a.y + b.y;
    out.z = a.z + b.z;
    // Alpha is averaged, so two opaque colours stay at 1, while the other sums are not clamped.
    out.w = (a.w + b.w) * 0.5f;
}
