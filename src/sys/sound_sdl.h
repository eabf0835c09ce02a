// The SDL audio backend: the stream buffer is a ring that SDL's audio callback
// reads at the play cursor. The callback only copies and moves atomics; it
// never waits on anything the mixer holds.
#pragma once

#include "sys/sound_device.h"

namespace sys::sound {

// Opens SDL's audio subsystem; ERR_NODRIVER when it cannot start.
int create_sdl_device(Device** out);

} // namespace sys::sound
