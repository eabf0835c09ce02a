#include "cmn/ingame_ui/menucues.h"

#include "cmn/ai/events/cues.h"
#include "cmn/ingame_ui/gameinput.h"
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
    // A manual side's window opens its line-change screen at the next frame
    // task pass, as the line-change key does.
    for (const CueLineScreen& c : cues.Of<CueLineScreen>())
        if (c.side == 0 || c.side == 1)
            GMENU_AddFrameTask(GMENU_OpenLineMenu, c.side, 1, 0, c.side);
}

void UGIMAN_Init() {
    GMENU_ResetPauseFlow();
    GMENU_CloseLineMenu(0);
    GMENU_CloseLineMenu(1);
    GMENU_ClearUiEvents();
}
