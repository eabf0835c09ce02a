#include "cmn/ingame_ui/menucues.h"

#include "cmn/ai/events/cues.h"
#include "cmn/ingame_ui/gameinput.h"
#include "cmn/ingame_ui/linemenu.h"
#include "cmn/ingame_ui/menustate.h"
#include "cmn/ingame_ui/pauseflow.h"
#include "cmn/ingame_ui/toolkit.h"

void GMENU_PostSideEvent(std::int32_t side, bool pending) {
    if ((side != 0 && side != 1) || pending)
        return;
    GMENU_PostUiEvent(side == 0 ? 13 : 31);
}

void GMENU_TakeCues(const TickCues& cues) {
    for (const CueLineWindow& c : cues.Of<CueLineWindow>())
        GMENU_PostSideEvent(c.side, c.pending != 0);
    // A manual side's window opens its line-change menu; the window's end
    // (the side event above) takes its selected row.
    for (const CueLineScreen& c : cues.Of<CueLineScreen>())
        GMENU_OpenLineMenuAuto(c.side);
}

void UGIMAN_Init() {
    GMENU_ResetPauseFlow();
    GMENU_ResetLineMenus();
    GMENU_ClearUiEvents();
}
