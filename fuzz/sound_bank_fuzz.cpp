// Registers a sample bank from the input on the null audio device and plays
// each of its programs once, mixing a few blocks after every start.
#include "lib/sound/region.h"
#include "lib/sound/snd.h"
#include "lib/sound/sndout.h"
#include "sys/sound_null.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Starts the sound library once for the whole process. The library is handed the addresses of the
// factory and the memory block, so this object has to outlive all use of it, which is why the fuzz
// function keeps it static.
struct Library {
    sys::sound::NullDeviceFactory null;
    std::vector<std::uint8_t> block = std::vector<std::uint8_t>(0x5f000);
    Library() {
        sys::sound::set_device_factory(&null);
        null.state().follow_clock = false;
        SND_setservicethread(false);
        SND_setmemory(0, block.data(), std::uint32_t(block.size()));
        SND_setmode(1);
        SND_start(0x80303);
        if (!SND_started())
            std::abort();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Library library;
    // Registering takes a writable pointer, while the fuzzer's input must not be changed, so the
    // bank works on a copy.
    std::vector<std::uint8_t> image(data, data + size);
    int slot = -1;
    const int r = BANK_register(&slot, image.data(), std::uint32_t(image.size()));
    if (r != 8) {
        if (r != SND_ERR_HANDLE && r != SND_ERR_NOSLOT)
            std::abort();
        return 0;
    }
    // The first two bytes are the program count, little-endian: 0x03, 0x00 gives 3.
    const int programs = image.size() >= 2 ? image[0] | image[1] << 8 : 0;
    std::vector<std::int16_t> out(2 * 512);
    for (int p = 0; p < programs && p < 64; ++p) {
        SndPlayParams params = SND_defaultplayparams();
        // Spreads the keys while keeping them below 128: programs 0 to 4 get 0, 37, 74, 111 and
        // 20.
        params.key = std::uint8_t(p * 37 % 128);
        SND_playprogram(slot, p, params);
        SND_lock();
        for (int k = 0; k < 3; ++k)
            SND_render(out.data(), 512);
        SND_unlock();
    }
    // No program is stopped first, so unregistering must succeed even if some are still sounding.
    if (BANK_unregister(slot) != 0)
        std::abort();
    return 0;
}
