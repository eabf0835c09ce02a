// Start and stop of the network layer, and its once-per-call service.
#pragma once

void NIL_Startup();
void NIL_Shutdown();
bool NIL_IsStarted();
// Gives the layer's pending work one pass; nothing while stopped.
void NIL_ServiceOnce();
