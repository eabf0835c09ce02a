// The toolkit's menu block (this folder only): the two slots with their
// levels, frame tasks, close and deferred calls, the dispatcher and the
// pointer state.
#pragma once

#include "cmn/ingame_ui/toolkit.h"

#include <cstdint>

struct GmenuSlot {
    GmenuControl* current; // slot 0: under the pointer or last activated; slot 1: the focus
    GmenuControl* focus;   // slot 0 only: where keys act
    GmenuControl levels[GMENU_LEVELS + 1]; // 0 the root; 1..5 pushed on slot 0
    std::int16_t depth;
    std::uint8_t closeRequest, deferredRequest;
    GmenuTask tasks[GMENU_TASKS];
    std::int32_t taskArgs[GMENU_TASKS][4];
    GmenuTask closeFn;
    std::int32_t closeArgs[4];
    GmenuTask deferredFn;
    std::int32_t deferredArgs[4]; // a, b, c, slot
    std::int32_t sprite;          // the 2D sprite drawing the slot, -1 none
};

struct GmenuPointerState {
    std::uint8_t enabled, pointerMode, relative, hidden;
    std::uint32_t hideDelay; // timer ticks, 0 never
    std::uint32_t lastActivity;
    std::int32_t lastX, lastY;   // the mouse, window pixels
    std::int32_t eventX, eventY; // of the event being handled
    std::int32_t warpX, warpY;
    std::int32_t accX, accY; // relative movement not yet taken
    GmenuPointerCallback callback;
    GmenuCursorRecord cursor;
};

struct GmenuBlock {
    GmenuSlot slot[GMENU_SLOTS];
    GmenuDispatcher dispatcher;
    GmenuPointerState pointer;
    std::int32_t hitOriginX, hitOriginY; // the last hit's parent origin
};

GmenuBlock& GMENU_Block();
void GMENU_ResetBlock();
// Kind handler, then (unless it took the event) user handler; marks the
// control changed when neither took an event that shows.
std::int32_t GMENU_Deliver(GmenuControl* control, std::int32_t event);
// column: 0 focus gained, 1 pressed, 2 activated.
void GMENU_PlaySound(const GmenuControl* control, int column);
