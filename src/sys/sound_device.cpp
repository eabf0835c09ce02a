/*
 * Chooses the backend for each new output device: an installed factory wins, then the environment
 * variable, read again on every call, and SDL when that is unset or holds another word.
 */
#include "sys/sound_device.h"

#include "sys/sound_null.h"
#include "sys/sound_sdl.h"

#include <cstdlib>
#include <cstring>

namespace sys::sound {

namespace {

DeviceFactory* gFactory = nullptr;

} // namespace

int create_device(Device** out) {
    if (!out)
        return ERR_INVALIDPARAM;
    *out = nullptr;
    if (gFactory)
        return gFactory->create(out);
    const char* choice = std::getenv("HOCKEY_AUDIO");
    if (choice && std::strcmp(choice, "null") == 0)
        return null_device_factory().create(out);
    if (choice && std::strcmp(choice, "none") == 0)
        return ERR_NODRIVER;
    return create_sdl_device(out);
}

bool device_heard() {
    const char* choice = std::getenv("HOCKEY_AUDIO");
    // With "none" this is true as well, though create_device then makes no device.
    return gFactory || !choice || std::strcmp(choice, "null") != 0;
}

DeviceFactory* set_device_factory(DeviceFactory* factory) {
    DeviceFactory* previous = gFactory;
    gFactory = factory;
    return previous;
}

} // namespace sys::sound
