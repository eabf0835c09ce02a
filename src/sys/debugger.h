// What the game asked of the debugger: is one attached, and its output window.
#pragma once

namespace sys {

// True when a tracer (a debugger) is attached to this process.
bool debugger_present();
// The debugger's output window: stderr here.
void debugger_output(const char* text);

} // namespace sys
