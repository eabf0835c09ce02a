// The per-frame queue of markers, lines and texts drawn after the
// transparent group; emptied at the start of every frame.
#pragma once

#include "lib/zqgl/render_obj.h"

#include <cstdint>

class CHRDelayedPrim : public CRenderObj {
public:
    static constexpr int kEntries = 60;

    // Makes the one instance (null stored when the allocation fails).
    static void Create();
    static void Destroy();
    static CHRDelayedPrim* Get();
    // Empties the three queues.
    static void Clear();

    std::int32_t texts = 0;
    std::int32_t lines = 0;
    std::int32_t markers = 0;
};
