// The 13 player indicator lights of the scene: which are shown and whom
// each follows. The one instance exists from the render start-up on; the
// model load gives it its texture file and hangs it just before the ice-above
// group. Their drawing comes with the indicators' renderer.
#pragma once

#include "lib/zqgl/render_obj.h"

#include <cstdint>

class CTextureFile;

class CHRIndicator {
public:
    // Sets the light up for an actor: its source record, the bars and their values.
    void Set(const void* source, int actor, int bars, int barMode, float bar1, float bar2);

    std::uint8_t enabled = 0;
    const void* source = nullptr;
    std::int32_t actor = -1;
    std::int32_t bars = 0;
    std::int32_t barMode = 0;
    float bar1 = 0, bar2 = 0;
};

class CHRIndicators : public CRenderObj {
public:
    static constexpr int kCount = 13;
    static constexpr int kPriority = 1024; // its order key inside a render group
    CHRIndicator entries[kCount];
    CTextureFile* textures = nullptr; // "plyrind" (set up by the model load)

    void Setup(CTextureFile* file) { textures = file; }

    // The scene's indicators; they exist from the render start-up on.
    static CHRIndicators& Get();
    // Every light off and unset, no texture file.
    static void Reset();
};
