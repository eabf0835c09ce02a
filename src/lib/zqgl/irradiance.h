// Irradiance sets: the ten colour coefficients of an order-2 spherical-harmonic
// lighting polynomial in the surface normal, built from directional lights and
// handed to render methods as shader constants.
#pragma once

#include <cstdint>

namespace ZQGL {

// Vector k holds, per channel (red, green, blue, alpha), the coefficient of term k of
// E(n) = c0 + c1 x^2 + c2 y^2 + c3 z^2 + c4 xy + c5 xz + c6 yz + c7 x + c8 y + c9 z.
struct IrradianceSet {
    float c[10][4];

    // Vector k = (f[3k], f[3k + 1], f[3k + 2], 0).
    void Set(const float f[30]);
};
static_assert(sizeof(IrradianceSet) == 160);

void SH_Clear(IrradianceSet* set);
void IrradianceClear(IrradianceSet* set);
void SH_AddDirectionalLight(IrradianceSet* set, float r, float g, float b, float a, float intensity,
                            float x, float y, float z);
// The light with intensity 1, then its bounce: colour x -0.05 from the opposite side.
void SH_AddLightWithBounce(IrradianceSet* set, float x, float y, float z, float r, float g, float b,
                           float a);
// set += other x intensity x channel / 255, per channel of the 0xAARRGGBB colour.
void SH_AddScaled(IrradianceSet* set, const IrradianceSet* other, float intensity,
                  std::uint32_t argb);
void SH_Scale(IrradianceSet* set, float intensity, std::uint32_t argb);
// Replaces c1..c9 by those of E'(n) = E(x r0 + y r1 + z r2); c0 stays.
void SH_Rotate(IrradianceSet* set, const float r0[3], const float r1[3], const float r2[3]);

} // namespace ZQGL
