#include "cmn/ingame_ui/pauseflow.h"

#include "cmn/ingame_ui/gameinput.h"
#include "cmn/ingame_ui/menustate.h"
#include "cmn/ingame_ui/toolkit.h"

namespace {

char g_hints[4][43];

} // namespace

void GMENU_ClosePauseMenu() {
    GMENU_ClearCloseFunction(0);
    GMENU_HideSlot(0);
    GMENU_ClearDispatcher(GMENU_Dispatch);
    GMENU_DisablePointer();
    GMENU_SetMenuMode(3, GMMODE_PLAY);
    GMENU_SetMenuActive(false);
}

void GMENU_PrePause(std::int32_t) {
    GMENU_SetMenuMode(3, GMMODE_HOMEMENU);
    GMENU_ClearUiEvents();
}

void GMENU_ShowPauseMenu(std::int32_t*) {
    // Until the pause pages exist nothing opens (so nothing is left frozen
    // without a way out); the task runs once.
    GMENU_RemoveFrameTask(0, GMENU_ShowPauseMenu);
}

void GMUTIL_ResetHints() {
    for (auto& line : g_hints)
        line[0] = '\0';
}

const char* GMUTIL_HintLine(int line) {
    return line >= 0 && line < 4 ? g_hints[line] : "";
}
