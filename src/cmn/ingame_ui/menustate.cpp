/*
 * Keeps one atomic flag, so threads can read and set it unlocked.
 */
#include "cmn/ingame_ui/menustate.h"

#include <atomic>

namespace {

std::atomic<bool> g_menuactive{false};
} // namespace

bool GMENU_IsMenuActive() {
    return g_menuactive.load();
}

void GMENU_SetMenuActive(bool active) {
    g_menuactive.store(active);
}
