// The serial transport: reliable, ordered packets over a serial line (a
// cable between two machines, or a modem's data port), framed with a sync
// marker, a length, a checksum and a line end, with all port input and
// output on the module's own worker thread.
#pragma once

#include "lib/net/commmodule.h"

CommModule* COMMSER_create(int maxlength, int inslots, int outslots);
// Opens the module's port: "COMn" or a /dev/ path, or "TAPIn" for the
// descriptor n of a port the modem layer already opened (the module keeps
// its own copy), each optionally followed by ":" and options. Null name on
// an online module detaches the port and keeps the link's state (a dropped
// call); opening a port again then resumes the link online. 0, -4 when the
// port cannot be opened, -8 in a state that does not allow it.
int COMMSER_open(CommModule* module, const char* name);
// The worker's port state (1 closed .. 9 shutting down), for the modem.
int COMMSER_state(CommModule* module);
// Whether a modem's "NO CARRIER" came between frames since the last ask.
bool COMMSER_carrierlost(CommModule* module);
