// The render layer's option holder: the detail switches a match reads.
#pragma once

#include <cstdint>

struct RenderOptionHolder {
    std::int32_t value;    // given at creation
    std::uint32_t details; // one bit per display-detail switch
};

// Creates the one holder; false when it exists already.
bool RENDER_CreateOptionHolder(std::int32_t value);
void RENDER_DestroyOptionHolder();
RenderOptionHolder* RENDER_OptionHolder();
