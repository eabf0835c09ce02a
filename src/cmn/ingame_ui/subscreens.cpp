/*
 * The page openers here ignore their request and show the pause menu again, handing it a freshly
 * built record that carries the current pause request kind.
 */
#include "cmn/ingame_ui/subscreens.h"

#include "cmn/ingame_ui/pauseflow.h"

namespace {

void backToPause() {
    std::int32_t request[4] = {2, GMENU_PauseRequestKind(), 0, 0};
    GMENU_ShowPauseMenu(request);
}

} // namespace

void STARS_Open(std::int32_t*) {
    backToPause();
}

void STATSMENU_Open(std::int32_t*) {
    backToPause();
}

void SETTINGS_OpenMenu(std::int32_t*) {
    backToPause();
}

void SETTINGS_OpenPage(std::int32_t*) {
    backToPause();
}

void CONSET_Open(std::int32_t*) {
    backToPause();
}
