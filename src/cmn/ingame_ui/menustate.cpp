#include "cmn/ingame_ui/menustate.h"

#include "cmn/ingame_ui/toolkit.h"

#include <atomic>

namespace {

std::atomic<bool> g_menuactive{false};
bool g_lineopen[2];

bool validside(std::int32_t side) {
    return side == 0 || side == 1;
}

} // namespace

bool GMENU_IsMenuActive() {
    return g_menuactive.load();
}

void GMENU_SetMenuActive(bool active) {
    g_menuactive.store(active);
}

bool GMENU_IsLineMenuOpen(std::int32_t side) {
    return validside(side) && g_lineopen[side];
}

void GMENU_OpenLineMenu(std::int32_t* request) {
    if (!request || !validside(request[0]))
        return;
    GMENU_RemoveFrameTaskFor(request[3], GMENU_OpenLineMenu, request[0]);
    g_lineopen[request[0]] = true;
}

void GMENU_CloseLineMenu(std::int32_t side) {
    if (validside(side))
        g_lineopen[side] = false;
}
