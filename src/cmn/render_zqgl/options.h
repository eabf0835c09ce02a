// The render layer's option holder: the detail switches a match reads.
#pragma once

#include <cstdint>

// The display-detail switches, in the order a match start copies them.
enum RenderDetail : int {
    RENDER_DETAIL_REFLECTIONS,
    RENDER_DETAIL_ICETEXTURE,
    RENDER_DETAIL_PUCKSHADOW,
    RENDER_DETAIL_OFFPLAYARENA, // 0..255
    RENDER_DETAIL_OFFPLAYPLAYER,
    RENDER_DETAIL_ONPLAYARENA,
    RENDER_DETAIL_ONPLAYPLAYER,
    RENDER_DETAIL_LIGHTING,
    RENDER_DETAIL_COUNT
};

struct RenderOptionHolder {
    std::int32_t value; // given at creation
    std::uint32_t detail[RENDER_DETAIL_COUNT];
};

// Creates the one holder; false when it exists already.
bool RENDER_CreateOptionHolder(std::int32_t value);
void RENDER_DestroyOptionHolder();
RenderOptionHolder* RENDER_OptionHolder();
