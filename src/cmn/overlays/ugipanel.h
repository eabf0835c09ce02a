// The info panel's description: what the caption shown in slot 3 says. The
// master overlay fills it and the in-game menus draw it; until the master
// overlay is built nothing opens it.
#pragma once

#include <cstdint>

struct UGIPanel {
    std::int32_t kind = 2;    // 0 goal, 2 any other caption
    std::int32_t team = 0;    // 0 or 1
    std::int32_t player = -1; // player index, -1 the team itself
    char header[64] = {};
    char title[64] = {};
    char lines[6][64] = {}; // a line is filled when its first character is not NUL
    void* ownedBuffer = nullptr;
    std::int32_t mode = 2; // 2 team, 1 skater, 0 goalie
    std::uint8_t open = 0;
};

// The description while it is open, else null.
UGIPanel* UGIMAN_GetActiveMenu();
UGIPanel* UGI_GetPanel();
void UGI_SetOpen(bool open);
