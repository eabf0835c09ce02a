#include "cmn/ingame_ui/menustate.h"

#include <atomic>

namespace {

struct FrameTask {
    GmenuFrameTask task = nullptr;
    std::int32_t a = 0, b = 0, c = 0, d = 0;
};

std::atomic<bool> g_menuactive{false};
FrameTask g_tasks[2];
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

bool GMENU_AddFrameTask(std::int32_t slot, GmenuFrameTask task, std::int32_t a, std::int32_t b,
                        std::int32_t c, std::int32_t d) {
    if (!validside(slot) || !task || g_tasks[slot].task)
        return false;
    g_tasks[slot] = {task, a, b, c, d};
    return true;
}

void GMENU_RunFrameTasks(std::int32_t slot) {
    if (!validside(slot) || !g_tasks[slot].task)
        return;
    const FrameTask t = g_tasks[slot];
    g_tasks[slot] = {};
    t.task(t.a, t.b, t.c, t.d);
}

void GMENU_ClearFrameTasks() {
    g_tasks[0] = {};
    g_tasks[1] = {};
}

bool GMENU_IsLineMenuOpen(std::int32_t side) {
    return validside(side) && g_lineopen[side];
}

void GMENU_OpenLineMenu(std::int32_t side, std::int32_t, std::int32_t, std::int32_t) {
    if (validside(side))
        g_lineopen[side] = true;
}

void GMENU_CloseLineMenu(std::int32_t side) {
    if (validside(side))
        g_lineopen[side] = false;
}
