// The layer's immediate quads keep the states they last sent to the device;
// a new device or mode makes them send everything again.
#pragma once

void RENDER_ForgetSentStates();
