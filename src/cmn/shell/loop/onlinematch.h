// An online match in the frame loop: the input peer starts at the last step
// of the initialisation and its agreed packets become the ticks; after each
// tick the state is sampled for the peers' desynchronisation check; at game
// end the peer, the host's lockstep server and the session go.
#pragma once

#include <cstdint>

// "_InitLoop_Comms": starts the session's input peer and the host's reporter.
void ENGINE_InitComms();
// After every tick of an online match: every tenth tick the state hash (the
// hash stream's) and the gameplay generator's call count go to the sync ring.
void ENGINE_OnlineSample();
// Game end of an online match.
void ENGINE_EndComms();

// A headless run's side of an online match: the host waits for one joiner,
// the joiner connects; both then play through the host's lockstep server, the
// joiner's side driven by a controller script from the seed. False (with a
// message) when the two could not meet.
bool ENGINE_ConnectHeadless(bool host, const char* address, int port, std::uint32_t waitms,
                            std::uint32_t seed);
// The step the last ENGINE_ConnectHeadless stopped at, in words.
const char* ENGINE_ConnectFailure();
