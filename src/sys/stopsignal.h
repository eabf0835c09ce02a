// The stop signals (SIGTERM, SIGINT, SIGHUP) as a request to quit: their
// handler only sets a flag, and the program's loops read it and quit as the
// front end's quit does.
#pragma once

namespace sys {

// Installs the handler for the three signals and keeps SDL from installing
// its own. Call before SDL starts.
void stop_signals_install();
// True once a stop signal came (or stop_request was called).
bool stop_requested();
// What the handler does; for callers and tests outside a signal.
void stop_request();
// Forgets a request (tests).
void stop_clear();

} // namespace sys
