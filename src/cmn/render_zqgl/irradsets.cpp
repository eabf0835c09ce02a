/*
 * Holds four fixed irradiance sets and turns one of them into 40 floats for the caller.
 * IRRADIANCE_LoadSet copies the chosen rows into a working ZQGL set, rotates and scales that copy,
 * then writes it out with the tint applied. The table itself is constant, so calls share no
 * changing state.
 */
#include "cmn/render_zqgl/irradsets.h"

#include "lib/platform/math/matrix.h"
#include "lib/zqgl/irradiance.h"

namespace {

// Ten rows by three channels; the divisor applies to the whole set, the tint to each channel
// separately.
struct StoredSet {
    float rows[10][3];
    float divisor;
    float tint[3];
};

// Our own sets: an overhead arena light, a warmer one, a bright tinted one
// and a flat fill; small coefficients brought to scale by the divisor.
constexpr StoredSet kSets[kStoredIrradianceSets] = {
    {{{0.023f, 0.022f, 0.021f},
      {-0.0012f, -0.0011f, -0.0010f},
      {0.0012f, 0.0011f, 0.0010f},
      {-0.0008f, -0.0009f, -0.0008f},
      {0.0001f, 0.0001f, 0.0001f},
      {0.0002f, 0.0002f, 0.0002f},
      {-0.0001f, 0.0000f, -0.0001f},
      {-0.0003f, -0.0004f, -0.0003f},
      {0.0061f, 0.0059f, 0.0056f},
      {-0.0002f, -0.0002f, 0.0001f}},
     0.030f,
     {1, 1, 1}},
    {{{0.025f, 0.022f, 0.019f},
      {-0.0010f, -0.0009f, -0.0008f},
      {0.0010f, 0.0009f, 0.0008f},
      {-0.0007f, -0.0007f, -0.0006f},
      {0.0001f, 0.0000f, 0.0001f},
      {0.0003f, 0.0002f, 0.0002f},
      {-0.0001f, -0.0001f, 0.0000f},
      {-0.0002f, -0.0002f, -0.0002f},
      {0.0058f, 0.0052f, 0.0046f},
      {-0.0001f, -0.0001f, 0.0000f}},
     0.029f,
     {1, 1, 1}},
    {{{0.024f, 0.024f, 0.023f},
      {-0.0014f, -0.0014f, -0.0013f},
      {0.0014f, 0.0014f, 0.0013f},
      {-0.0010f, -0.0010f, -0.0009f},
      {0.0000f, 0.0001f, 0.0000f},
      {0.0001f, 0.0002f, 0.0002f},
      {-0.0002f, -0.0001f, -0.0001f},
      {-0.0002f, -0.0003f, -0.0002f},
      {0.0066f, 0.0066f, 0.0062f},
      {-0.0001f, -0.0001f, 0.0000f}},
     0.031f,
     {1.1f, 1.06f, 1.0f}},
    {{{0.022f, 0.022f, 0.022f},
      {-0.0004f, -0.0004f, -0.0004f},
      {0.0004f, 0.0004f, 0.0004f},
      {-0.0003f, -0.0003f, -0.0003f},
      {0.0000f, 0.0000f, 0.0000f},
      {0.0000f, 0.0000f, 0.0000f},
      {0.0000f, 0.0000f, 0.0000f},
      {0.0000f, 0.0000f, 0.0000f},
      {0.0030f, 0.0030f, 0.0030f},
      {0.0000f, 0.0000f, 0.0000f}},
     0.030f,
     {1, 1, 1}},
};

} // namespace

void IRRADIANCE_LoadSet(int index, float* out) {
    if (out == nullptr)
        return;
    // An index out of range falls back to set 0 instead of failing. The caller's array must have
    // room for all 40 floats.
    const StoredSet& s = kSets[index >= 0 && index < kStoredIrradianceSets ? index : 0];
    ZQGL::IrradianceSet set;
    for (int i = 0; i < 10; ++i) {
        for (int ch = 0; ch < 3; ++ch)
            set.c[i][ch] = s.rows[i][ch];
        // The stored rows have three values, so the fourth is filled here to hand the helpers a
        // fully initialised set.
        set.c[i][3] = 0;
    }
    // The helper takes degrees: this is the value the lighting has always
    // handed it, a slight turn rather than a quarter turn.
    CFMatrix4 turn;
    CFMatrix4::FromAxisAngle(turn, -1.5707964f, 1, 0, 0);
    ZQGL::SH_Rotate(&set, turn.m[0], turn.m[1], turn.m[2]);
    // Brings the small coefficients up to size: a divisor of 0.030 would take 0.023 to about
    // 0.767.
    ZQGL::SH_Scale(&set, 1.0f / s.divisor, ~0u);
    // The tint comes last and per channel: the third set raises the first channel by 1.1 and the
    // second by 1.06 and leaves the third as it is. The fourth value has no tint.
    for (int i = 0; i < 10; ++i) {
        for (int ch = 0; ch < 3; ++ch)
            out[4 * i + ch] = set.c[i][ch] * s.tint[ch];
        out[4 * i + 3] = set.c[i][3];
    }
}
