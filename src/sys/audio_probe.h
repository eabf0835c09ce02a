// Whether the machine has an audio output the sound library can open.
#pragma once

namespace sys {

// HOCKEY_AUDIO=null counts as present (the null device on virtual time);
// HOCKEY_AUDIO=none as absent; otherwise SDL's audio layer must start.
bool audio_output_available();

} // namespace sys
