/*
 * Builds and edits a ten-term polynomial in the surface normal that stands for diffuse light, with
 * separate coefficients for each colour channel. Lights and other sets are added onto what the set
 * already holds, so it has to be cleared or filled with Set first. Scaling and rotation then work
 * on the sum, however many lights went into it.
 */
#include "lib/zqgl/irradiance.h"

#include <cstring>

namespace ZQGL {

namespace {

constexpr float kByteScale = 0.003921569f; // 1 / 255

// (red, green, blue, alpha) of an 0xAARRGGBB word, each / 255.
void Channels(std::uint32_t argb, float out[4]) {
    // The word holds alpha in its top byte, but the output puts it last: 0x80FF0000 gives about
    // (1, 0, 0, 0.502).
    out[0] = float((argb >> 16) & 0xFF) * kByteScale;
    out[1] = float((argb >> 8) & 0xFF) * kByteScale;
    out[2] = float(argb & 0xFF) * kByteScale;
    out[3] = float(argb >> 24) * kByteScale;
}

} // namespace

void IrradianceSet::Set(const float f[30]) {
    for (int k = 0; k < 10; ++k) {
        c[k][0] = f[3 * k];
        c[k][1] = f[3 * k + 1];
        c[k][2] = f[3 * k + 2];
        c[k][3] = 0;
    }
}

void SH_Clear(IrradianceSet* set) {
    std::memset(set->c, 0, sizeof set->c);
}

void IrradianceClear(IrradianceSet* set) {
    SH_Clear(set);
}

void SH_AddDirectionalLight(IrradianceSet* set, float r, float g, float b, float a, float intensity,
                            float x, float y, float z) {
    const float colour[4] = {r, g, b, a};
    // The direction has to have length 1, as nothing here normalises it, and it points to the side
    // that is lit. For (0, 0, 1) and sc = 1, c0 is 0.094, c3 is 0.469 and c9 is 0.5, so a normal
    // along z receives 1.0625 and one against it 0.0625.
    const float y20 = (3 * z * z - 1) * 0.315392f;
    for (int ch = 0; ch < 4; ++ch) {
        const float sc = intensity * colour[ch];
        float(*c)[4] = set->c;
        const float rr = sc * y20;
        c[0][ch] += sc * 0.282095f * 0.886227f - rr * 0.247708f;
        const float w = sc * (x * x - y * y) * 0.546274f * 0.429043f;
        c[1][ch] += w;
        c[2][ch] -= w;
        c[3][ch] += rr * 0.743125f;
        c[4][ch] += sc * (x * y * 1.092548f) * 0.858086f;
        c[5][ch] += sc * (x * z * 1.092548f) * 0.858086f;
        c[6][ch] += sc * (y * z * 1.092548f) * 0.858086f;
        c[7][ch] += sc * (x * 0.488603f) * 1.023328f;
        c[8][ch] += sc * (y * 0.488603f) * 1.023328f;
        c[9][ch] += sc * (z * 0.488603f) * 1.023328f;
    }
}

void SH_AddLightWithBounce(IrradianceSet* set, float x, float y, float z, float r, float g, float b,
                           float a) {
    SH_AddDirectionalLight(set, r, g, b, a, 1, x, y, z);
    // Turning the direction round flips only the linear terms, so the negative colour strengthens
    // c7 to c9 by a twentieth and weakens the others by as much. For a light along z the far side
    // falls from 0.0625 to 0.0094.
    SH_AddDirectionalLight(set, r * -0.05f, g * -0.05f, b * -0.05f, a * -0.05f, 1, -x, -y, -z);
}

void SH_AddScaled(IrradianceSet* set, const IrradianceSet* other, float intensity,
                  std::uint32_t argb) {
    float colour[4];
    Channels(argb, colour);
    for (int k = 0; k < 10; ++k)
        for (int ch = 0; ch < 4; ++ch)
            set->c[k][ch] += other->c[k][ch] * intensity * colour[ch];
}

void SH_Scale(IrradianceSet* set, float intensity, std::uint32_t argb) {
    float colour[4];
    Channels(argb, colour);
    for (int k = 0; k < 10; ++k)
        for (int ch = 0; ch < 4; ++ch)
            set->c[k][ch] *= intensity * colour[ch];
}

void SH_Rotate(IrradianceSet* set, const float r0[3], const float r1[3], const float r2[3]) {
    const float* rows[3] = {r0, r1, r2};
    for (int ch = 0; ch < 4; ++ch) {
        float(*c)[4] = set->c;
        // The quadratic part as a symmetric matrix A; the new one is R A R^T.
        const float a[3][3] = {{c[1][ch], c[4][ch] / 2, c[5][ch] / 2},
                               {c[4][ch] / 2, c[2][ch], c[6][ch] / 2},
                               {c[5][ch] / 2, c[6][ch] / 2, c[3][ch]}};
        float ra[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                ra[i][j] = rows[i][0] * a[0][j] + rows[i][1] * a[1][j] + rows[i][2] * a[2][j];
        float b[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                b[i][j] = ra[i][0] * rows[j][0] + ra[i][1] * rows[j][1] + ra[i][2] * rows[j][2];
        // Copied before c7 to c9 are written, since each new value needs all three old ones.
        const float l[3] = {c[7][ch], c[8][ch], c[9][ch]};
        c[1][ch] = b[0][0];
        c[2][ch] = b[1][1];
        c[3][ch] = b[2][2];
        // A holds each cross term twice, as halves, so it is doubled on the way back. With r0 =
        // (0, 1, 0), r1 = (-1, 0, 0) and r2 = (0, 0, 1), c1 and c2 change places and c4 changes
        // sign.
        c[4][ch] = 2 * b[0][1];
        c[5][ch] = 2 * b[0][2];
        c[6][ch] = 2 * b[1][2];
        for (int i = 0; i < 3; ++i)
            c[7 + i][ch] = l[0] * rows[i][0] + l[1] * rows[i][1] + l[2] * rows[i][2];
    }
}

} // namespace ZQGL
