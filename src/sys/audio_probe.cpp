/*
 * Decides from an environment override or, failing that, a trial start of SDL's audio.
 */
#include "sys/audio_probe.h"

#include <SDL.h>
#include <cstdlib>
#include <cstring>

namespace sys {

bool audio_output_available() {
    const char* choice = std::getenv("HOCKEY_AUDIO");
    if (choice && std::strcmp(choice, "null") == 0)
        return true;
    if (choice && std::strcmp(choice, "none") == 0)
        return false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    // SDL counts subsystem starts, so this undoes only the trial's own.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return true;
}

} // namespace sys
