// The UDP transport: reliable, ordered packets over datagrams, with a
// connection handshake, cumulative and negative acknowledgements, a send
// budget, batching, redundant resends, keep-alives and an inactivity
// time-out. Connections accepted on one port share one socket.
#pragma once

#include "lib/net/commmodule.h"

#include <cstdint>

CommModule* COMMUDP_create(int maxlength, int inslots, int outslots);
// One processing pass of every UDP module (the sockets' periodic callback);
// skipped and counted when another thread is processing.
void COMMUDP_idle();
// Reads and handles one datagram and runs every module's timers; 1 when a
// datagram was read. Callers hold the UDP list lock (COMMUDP_idle does).
int COMMUDP_process(std::uint32_t now);
