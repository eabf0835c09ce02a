// The UDP transport: reliable, ordered packets over datagrams, with a
// connection handshake, cumulative and negative acknowledgements, a send
// budget, batching, redundant resends, keep-alives and an inactivity
// time-out. Connections accepted on one port share one socket.
//
// A listener given its peer's address accepts connect requests from that
// address alone. Beyond that the wire format authenticates nothing: an
// off-path sender who can spoof the peer's address and port can inject data
// packets or close the link with one connect request. Injected data can push
// the sequence numbers out of step; a link whose waiting data then makes no
// progress for the inactivity limit fails (status COMM_FAILED) and tells the
// peer. What the game receives over this transport is checked by the peer
// checks above it (the game link and the online session), never trusted as
// coming from the peer.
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
