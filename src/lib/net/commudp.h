// The UDP transport: reliable, ordered packets over datagrams, with a
// connection handshake, cumulative and negative acknowledgements, a send
// budget, batching, redundant resends, keep-alives and an inactivity
// time-out. Connections accepted on one port share one socket.
//
// A listener given its peer's address accepts connect requests from that
// address alone. Beyond that the wire format authenticates nothing, so the
// numbers are checked where it lets us: a data datagram whose sequence
// number, or a gap report whose expected number, lies far from ours is
// dropped unanswered and counts as no sign of life, an acknowledgement of
// what was never sent is ignored, and a connect request under a new identity
// closes an online link only after its peer has been silent for seconds. A
// blind sender spoofing the peer's address and port so neither parts a live
// link nor keeps a dead one open. One who sees the traffic can still inject
// in-window data and push the sequence numbers out of step; a link whose
// waiting data then makes no progress for the inactivity limit fails (status
// COMM_FAILED) and tells the peer. What the game receives over this transport
// is checked by the peer checks above it (the game link and the online
// session), never trusted as coming from the peer.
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
